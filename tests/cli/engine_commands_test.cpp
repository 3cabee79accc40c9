/*
 * Exercises the commands that evaluate answers, add sessions and write raw store values, each run
 * in-process over the test's own data folder. State passes from one command to the next through
 * that folder, so the order of calls within a test matters: seeding comes before a choice can be
 * evaluated, and a list after a refused write shows that nothing was saved. The exit codes are
 * part of what is checked: 1 when a batch has a bad line but the rest is answered, 2 when a
 * request is refused outright.
 */
#include "cli_fixture.h"
#include "host/cli/cli.h"

#include "common/json.h"
#include "records/local_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace nomeva::cli {
namespace {

class EngineCommands : public CliTest {
protected:
    // The stream is a temporary, destroyed at the end of its statement, so the text is flushed and
    // the file closed before the path is handed to a command. Binary mode keeps each line feed as
    // one byte on every platform.
    std::filesystem::path write(const std::string& name, const std::string& text)
    {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(EngineCommands, EvaluateBatchAnswersEveryLineInOrder)
{
    // Six lines, of which the fifth is not JSON. The fourth and sixth leave out fields that the
    // others have, and must still be accepted.
    const auto input = write("batch.jsonl",
                             R"({"kind":"naming","target":"cane","acceptedVariants":["il cane"],"answer":"il gatto","inputMode":"manual"})"
                             "\n"
                             R"({"kind":"naming","target":"gatto","acceptedVariants":[],"answer":"katto","inputMode":"voice"})"
                             "\n"
                             R"({"kind":"written","target":"finestra","acceptedVariants":[],"answer":"fin"})"
                             "\n"
                             R"({"kind":"written","target":"cane","answer":"  "})"
                             "\n"
                             "non json\n"
                             R"({"kind":"naming","target":"caffè","answer":"CAFFE"})"
                             "\n");
    const auto result = run({"evaluate", "--batch", input.string()});
    EXPECT_EQ(result.code, 1) << "a bad line is reported";
    EXPECT_NE(result.err.find("Riga 5"), std::string::npos) << result.err;
    const auto out = lines(result.out);
    // The bad line keeps its place in the output as an error object, so output line n answers
    // input line n: the sixth input is still found at index 5.
    ASSERT_EQ(out.size(), 6u);
    // Comparing the dumped text also fixes the key order: the input fields come back first, then
    // the three results. A near match counts as correct here.
    EXPECT_EQ(dumpJson(out[0]),
              R"({"kind":"naming","target":"cane","acceptedVariants":["il cane"],"answer":"il gatto","inputMode":"manual","outcome":"near","isCorrect":true,"nearMatch":true})");
    EXPECT_EQ(out[1]["outcome"], "near");
    EXPECT_EQ(out[2]["outcome"], "partial");
    EXPECT_EQ(out[2]["isCorrect"], false);
    EXPECT_EQ(out[3]["outcome"], nullptr) << "an empty answer is not evaluated";
    EXPECT_TRUE(out[4].contains("error"));
    // "CAFFE" for "caffè" is fully correct, so neither letter case nor the accent lowers the
    // outcome.
    EXPECT_EQ(out[5]["outcome"], "correct");
}

TEST_F(EngineCommands, EvaluateChoiceNeedsTheCorpusAndNamesThePattern)
{
    // Nothing has been seeded yet, so the message must point to the command that fills the store.
    const auto missing = run({"evaluate", "choice", "--target-id", "1", "--chosen-id", "4"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("seed"), std::string::npos) << missing.err;

    ASSERT_EQ(run({"seed"}).code, 0);
    const auto first = run({"evaluate", "choice", "--target-id", "1", "--chosen-id", "4"});
    ASSERT_EQ(first.code, 0) << first.err;
    const Json result = Json::parse(first.out);
    EXPECT_EQ(result["errorPattern"]["primary"], "stesso campo semantico");
    EXPECT_EQ(result["message"], "Non è la scelta giusta: sei finito su uno stimolo della stessa area semantica.");
    // The same choice with two attempts keeps the named pattern and changes just the opening of
    // the message.
    const auto later = run({"evaluate", "choice", "--target-id", "1", "--chosen-id", "4", "--attempts", "2"});
    EXPECT_EQ(Json::parse(later.out)["message"], "Riprova con calma: sei finito su uno stimolo della stessa area semantica.");

    // The first request names an id that the corpus does not have; the second has valid ids but a
    // word where a number is needed.
    for (const auto& args : {std::vector<std::string>{"evaluate", "choice", "--target-id", "1", "--chosen-id", "9999"},
                             std::vector<std::string>{"evaluate", "choice", "--target-id", "1", "--chosen-id", "4",
                                                      "--attempts", "due"}}) {
        const auto refused = run(args);
        EXPECT_EQ(refused.code, 2);
        EXPECT_FALSE(refused.err.empty());
    }
}

TEST_F(EngineCommands, SessionsAddValidatesEverythingBeforeWriting)
{
    // One bad record in the list: nothing is written.
    const auto refused = run({"sessions", "add", R"([{"type":"naming"},{"type":"writing","responses":"tante"}])"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("Sessione 2"), std::string::npos) << refused.err;
    EXPECT_EQ(Json::parse(run({"sessions", "list"}).out), Json::array());

    // The first two records have no id and the third brings its own, which must be kept.
    const auto file = write("sessions.json", R"([{"type":"naming","responses":[]},{"type":"writing"},{"id":"a","type":"sfa"}])");
    const auto added = run({"--now", "2026-03-02T09:30:00Z", "sessions", "add", "@" + file.string()});
    ASSERT_EQ(added.code, 0) << added.err;
    const Json saved = Json::parse(added.out);
    ASSERT_EQ(saved.size(), 3u);
    // The generated id is the fixed time in milliseconds since 1970: 2026-03-02T09:30:00Z is
    // 1772443800 seconds, times 1000. The second record shares that instant and so needs a
    // different id.
    EXPECT_EQ(saved[0]["id"], "1772443800000");
    EXPECT_NE(saved[0]["id"], saved[1]["id"]) << "id-less records saved at the same instant get distinct ids";
    EXPECT_EQ(saved[2]["id"], "a");

    // A single object is accepted as well as a list. Its id is already stored, so it is refused
    // and the count stays at three.
    const auto duplicate = run({"sessions", "add", R"({"id":"a"})"});
    EXPECT_EQ(duplicate.code, 2);
    EXPECT_EQ(Json::parse(run({"sessions", "list"}).out).size(), 3u);
}

TEST_F(EngineCommands, StorePutWritesRawValues)
{
    ASSERT_EQ(run({"store", "put", "pending_session", R"({"type":"naming","responses":[]})"}).code, 0);
    EXPECT_EQ(Json::parse(run({"store", "get", "pending_session"}).out)["type"], "naming");
    const auto bad = run({"store", "put", "sessions", "{rotto"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("non è JSON valido"), std::string::npos);
    const auto missingFile = run({"store", "put", "sessions", "@" + (dir_ / "assente.json").string()});
    EXPECT_EQ(missingFile.code, 2);
    // Both failed writes aimed at this key, so null shows that neither left a value behind.
    EXPECT_EQ(Json::parse(run({"store", "get", "sessions"}).out), nullptr);
}

} // namespace
} // namespace nomeva::cli
