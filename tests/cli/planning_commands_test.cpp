/*
 * Runs the plan and priorities commands and checks both what they print and what they leave alone.
 * Each call to the inherited run hands back an exit code, standard output and standard error;
 * successful output is parsed as JSON, where the order of members counts as well as their values.
 * The tests share a fixed clock and the Rome zone, chosen so that the local day differs from the
 * UTC day.
 */
#include "cli_fixture.h"
#include "host/cli/cli.h"

#include "common/json.h"
#include "common/time_zone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace nomeva::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class PlanningCommands : public CliTest {
protected:
    // As a member it is built before SetUp runs and destroyed after TearDown, so the whole test
    // sees one zone. Rome is two hours ahead of UTC in June.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    void SetUp() override
    {
        CliTest::SetUp();
        // Assigned after the base SetUp, so nothing done there can replace these options.
        globalOptions_ = {"--now", "2026-06-15T22:30:00Z"};
    }
    void TearDown() override
    {
        CliTest::TearDown();
    }

    // Names come back in the order the object yields them, so ElementsAre fails on a moved member
    // as well as on a missing or extra one.
    static std::vector<std::string> keysOf(const Json& object)
    {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items())
            keys.push_back(key);
        return keys;
    }
};

TEST_F(PlanningCommands, PlanShowsWhatAStartWouldFixWithoutWriting)
{
    ASSERT_EQ(run({"seed"}).code, 0);
    const auto saved = run({"profile", "save", R"({"practiceProfile":"casa-bisogni"})"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    // Taken after seed and the profile save, so that keys written by those two are not blamed on
    // plan.
    const std::string storeBefore = run({"store", "keys"}).out;

    const auto planned = run({"plan", "naming"});
    ASSERT_EQ(planned.code, 0) << planned.err;
    const Json plan = Json::parse(planned.out);
    EXPECT_THAT(keysOf(plan), ElementsAre("now", "localDay", "words", "suggestedLevel", "curriculum", "supportConfig", "thematicTrack"));
    EXPECT_EQ(plan["now"], "2026-06-15T22:30:00.000Z");
    EXPECT_EQ(plan["localDay"], "2026-06-16"); // already past midnight in Rome
    std::vector<std::string> words;
    for (const auto& word : plan["words"])
        words.push_back(word["word"]);
    EXPECT_THAT(words, ElementsAre("pane", "casa", "chiave", "letto", "tazza"));
    EXPECT_TRUE(plan["words"][0].contains("cues")); // whole records
    EXPECT_TRUE(plan["words"][0].contains("image_path"));
    EXPECT_EQ(plan["supportConfig"]["supportLabel"], "carico guidato · accesso standard");
    EXPECT_EQ(plan["thematicTrack"]["pathId"], "daily-essentials-track");

    EXPECT_EQ(run({"store", "keys"}).out, storeBefore);
    // An absent key reads as null, so this also shows that planning opened no session.
    EXPECT_EQ(Json::parse(run({"store", "get", "pending_session"}).out), nullptr);
}

TEST_F(PlanningCommands, AnUnknownTypeIsAnItalianError)
{
    const auto result = run({"plan", "dettato"});
    EXPECT_NE(result.code, 0);
    EXPECT_THAT(result.err, HasSubstr("Tipo di esercizio sconosciuto: dettato"));
    EXPECT_TRUE(result.out.empty());
}

TEST_F(PlanningCommands, PrioritiesListTheirResultsInOrder)
{
    const auto result = run({"priorities"});
    ASSERT_EQ(result.code, 0) << result.err;
    const Json priorities = Json::parse(result.out);
    EXPECT_THAT(keysOf(priorities), ElementsAre("typeSummaries", "severityProfile", "rankedSummaries", "recommendation",
                                                "microPath", "recommendedModule"));
    // ASSERT stops the test here on a wrong size, because the next check indexes the first
    // element.
    ASSERT_EQ(priorities["typeSummaries"].size(), 6u);
    EXPECT_THAT(keysOf(priorities["typeSummaries"][0]),
                ElementsAre("type", "totalSessions", "totalResponses", "recentAccuracy", "averageCues", "skipRate", "totalNear",
                            "lastPracticedAt", "daysSinceLastPractice", "weakField", "weakModule", "priorityScore", "reason"));
    EXPECT_EQ(priorities["severityProfile"], nullptr); // no profile, no sessions
    EXPECT_EQ(priorities["rankedSummaries"][0]["type"], "naming");
    EXPECT_EQ(priorities["rankedSummaries"][0]["severityBand"], "medio");
}

} // namespace
} // namespace nomeva::cli
