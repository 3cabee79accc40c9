/*
 * Checks the dashboard figures that getDashboardStats derives from the stored profile and
 * sessions, first for a profile without sessions and then after each of two saves. Dates are read
 * in a fixed Rome time zone and against the fixture's clock, so week and streak counts don't
 * depend on the machine. Nothing is kept between calls on the test's side: every reading is
 * computed again through the data service, and a stale figure after a save would show.
 */
#include "store_fixture.h"

#include "common/time.h"
#include "common/time_zone.h"
#include "records/dashboard_stats.h"

#include <cstdlib>
#include <ctime>

namespace nomeva {
namespace {

class DashboardStatsTest : public testing::StoreTest {
protected:
    // Installed for the life of the fixture, with a base offset of 60 minutes, because days and
    // weeks are cut in local time.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
};

TEST_F(DashboardStatsTest, FreshProfileGetsTheStartRecommendationAndEmptyReadings)
{
    // An empty profile is enough: the readings below are the starting values for a store without
    // sessions.
    data.saveUserProfile(Json::object());
    const Json stats = getDashboardStats(data);
    EXPECT_EQ(stats["totalSessions"], 0);
    EXPECT_EQ(stats["recommendation"]["type"], "functional");
    EXPECT_EQ(stats["recommendation"]["title"], "Parti da Routine Quotidiana");
    EXPECT_EQ(stats["recommendation"]["pathLabel"], "Denominazione → Routine Quotidiana → Comprensione");
    ASSERT_EQ(stats["typeSummaries"].size(), 6u);
    EXPECT_EQ(stats["typeSummaries"][0]["priorityScore"], 36);
    EXPECT_EQ(stats["severityProfile"]["headline"], "Profilo di accesso osservato: supporto medio.");
    EXPECT_EQ(stats["insights"]["naming"]["stageIndex"], 0);
    // The baseline headline names naming, the type with the highest priority score.
    EXPECT_EQ(stats["baselineProfile"]["headline"],
              "Profilo di accesso su casa e bisogni di base, ma i dati locali stanno richiamando recupero di parola.");
    EXPECT_EQ(stats["caregiver"]["headline"], "Supporto caregiver orientato su Denominazione.");
    EXPECT_EQ(stats["patterns"]["headline"], "Nessun pattern locale disponibile.");
    EXPECT_EQ(stats["dosageInsight"]["weeksActive"], 0);
    EXPECT_EQ(stats["milestones"]["total"], 0);
}

TEST_F(DashboardStatsTest, FiguresFollowEverySaveAndTheCommunicationSignalJoinsThePatterns)
{
    // Puts "now" on the evening of the session's day, so that session counts for the current week
    // and starts a streak of one.
    clock.set(*parseIsoTime("2026-06-14T18:00:00Z"));
    const auto stats = [&] { return getDashboardStats(data); };
    EXPECT_EQ(stats()["weeklyProgress"]["sessionsCompleted"], 0);

    Json session = {{"type", "naming"},
                    {"startedAt", "2026-06-14T08:00:00.000Z"},
                    {"quickPhraseEvents", Json::array({Json{{"phraseId", "help"}, {"label", "Aiutami"},
                                                            {"contextType", "naming"}}})},
                    {"responses", Json::array({Json{{"isCorrect", false}, {"skipped", true}, {"semanticField", "cibo"},
                                                    {"exerciseType", "naming"},
                                                    {"diaryTags", {"blocco o nessuna risposta"}}}})},
                    {"endedAt", "2026-06-14T08:10:00.000Z"},
                    {"durationSeconds", 600}};
    data.saveSession(session);
    const Json after = stats();
    EXPECT_EQ(after["totalSessions"], 1);
    EXPECT_EQ(after["weeklyProgress"]["sessionsCompleted"], 1);
    EXPECT_EQ(after["continuity"]["currentStreakDays"], 1);
    EXPECT_EQ(after["patterns"]["topField"], "cibo");
    EXPECT_EQ(after["patterns"]["headline"], "Segnale principale: elementi saltati nell'area cibo.");
    const std::string detail = after["patterns"]["detail"];
    // Compares just the tail that the quick phrase adds. If that text were absent, find would give
    // npos and substr would throw, which fails the test as well.
    EXPECT_EQ(detail.substr(detail.find(" Segnale rapido")),
              " Segnale rapido più usato: Aiutami (1 volte nelle sessioni recenti).");
    // The diary's block outranks the quick phrase for the third tip.
    EXPECT_EQ(after["caregiver"]["tips"][2], "Quando compare un blocco, fermati, riduci il carico e prova a riaprire "
                                             "la risposta con supporto visivo o domanda chiusa.");

    // Without an id the copy is saved as a further session. Ending on the 13th, it joins the one
    // on the 14th, so the streak grows from 1 to 2 days.
    session.erase("id");
    session["endedAt"] = "2026-06-13T08:10:00.000Z";
    data.saveSession(session);
    EXPECT_EQ(stats()["continuity"]["currentStreakDays"], 2);
    EXPECT_EQ(stats()["totalSessions"], 2);
}

} // namespace
} // namespace nomeva
