/*
 * Checks that dashboard figures worked out from short stored summaries equal those worked out from
 * the full session documents. An irregular history is put into a store, then the same statistics
 * are computed through fresh connections: once after loading every document, once as a new start
 * would, from summaries and the newest documents. Raw SQL counts the summaries in the file.
 * Further tests change the file from outside the fixture's own connection or begin with older
 * layouts, and expect both results to stay equal and lacking summaries to be filled in.
 */
#include "raw_db.h"
#include "store_fixture.h"

#include "common/paths.h"
#include "common/time.h"
#include "common/time_zone.h"
#include "records/dashboard_stats.h"
#include "records/session_summaries.h"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace nomeva {
namespace {

// Must stay the same instant as the fixture's clock, because the generated history is placed
// relative to it.
constexpr TimeMs kNow = 1781532245123; // 2026-06-15T14:04:05.123Z

using testing::RawDb;

// Turns JSON into an SQL string literal by doubling each apostrophe, so l'uva inside a value
// becomes l''uva and does not end the literal early. Going byte by byte works for UTF-8, where an
// apostrophe never occurs inside a longer character.
std::string quoted(const Json& value)
{
    std::string text = dumpJson(value);
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Sixty days of varied practice: every type, assisted reading, quick phrases, diary tags,
// error patterns, missing and unreadable times, odd members and one element that is no object.
Json variedHistory()
{
    const char* types[] = {"naming", "comprehension", "reading", "functional", "writing", "sentence", "sconosciuto"};
    const char* fields[] = {"cibo", "casa", "animali", "corpo"};
    Json list = Json::array();
    for (int d = 0; d < 60; ++d) {
        // Day 0 starts 60 days before kNow. Day 59 starts one day before it plus 59 % 5 = 4 hours,
        // so the newest session is 20 hours old and none lies in the future.
        const TimeMs start = kNow - static_cast<TimeMs>(60 - d) * kDayMs + (d % 5) * 3600000;
        // Adding d / 7 shifts the cycle of seven types each week, so a weekday does not keep the
        // same type: day 0 gives index 0, day 7 gives 22 % 7 = 1.
        const std::string type = types[(d * 3 + d / 7) % 7];
        Json responses = Json::array();
        for (int i = 0; i < 2 + d % 5; ++i) {
            Json r = {{"item", {{"id", 1 + (d * 7 + i) % 300}, {"semantic_field", fields[(d + i) % 4]}}},
                      {"exerciseType", type},
                      {"semanticField", fields[(d + i) % 4]},
                      {"isCorrect", (d + i) % 3 != 0},
                      {"cuesUsed", (d + i) % 4},
                      {"skipped", (d + i) % 7 == 0},
                      {"attempts", 1 + i % 2}};
            // This is the condition that makes isCorrect false above, so diary tags appear on
            // wrong answers only.
            if ((d + i) % 3 == 0)
                r["diaryTags"] = Json::array({(d % 2) ? "blocco o nessuna risposta" : "parola vicina"});
            if ((d + i) % 5 == 0)
                r["errorPatterns"] = Json::array({"semantico"});
            if (d == 17)
                r["cuesUsed"] = "tre"; // the wrong type reads as missing, here as in the document
            responses.push_back(std::move(r));
        }
        if (d == 23)
            responses.push_back("non un oggetto");
        Json s = {{"id", std::to_string(1000 + d)},
                  {"type", type},
                  {"startedAt", toIsoTime(start)},
                  {"suggestedLevel", 1 + d % 3},
                  {"responses", std::move(responses)},
                  {"nota", "dettaglio che le statistiche non leggono"}};
        // Days 4, 13, 22 and so on have no end time, and the next condition drops the duration on
        // days 3, 14, 25 and so on. Day 58 lacks both.
        if (d % 9 != 4)
            s["endedAt"] = toIsoTime(start + 600000 + d * 1000);
        // The duration is not derived from the two times: day 0 stores 300 seconds against a span
        // of 600, so figures that mix up the two sources can differ.
        if (d % 11 != 3)
            s["durationSeconds"] = 300 + d * 7;
        if (type == "reading") {
            s["readingMode"] = d % 2 ? "assisted" : "standard";
            s["readingAssistAudioUses"] = d % 4;
        }
        if (d % 6 == 1)
            s["quickPhraseEvents"] = Json::array({Json{{"phraseId", "help"}, {"label", "Aiutami"}, {"contextType", type}}});
        if (d % 8 == 2)
            s["generalizationSignal"] = "yes";
        // Day 31 is also without endedAt, since 31 % 9 is 4, so this session has no readable time
        // at all.
        if (d == 31)
            s["startedAt"] = "non una data";
        list.push_back(std::move(s));
    }
    // Counts as an element like the others, which is why the tests expect 61 and not 60.
    list.push_back(42);
    return list;
}

// Starts each test with the varied history already stored. The time zone is fixed to Rome, so that
// results which depend on the local day do not change with the machine running the tests.
class SessionSummariesTest : public testing::StoreTest {
protected:
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    void SetUp() override
    {
        data.saveUserProfile(Json{{"userPath", "general"}});
        // Goes to the store directly, past the data service, so the irregular elements are stored
        // as they were built.
        store.put(kSessionsKey, variedHistory());
    }

    // The figures made from every document, read whole by a connection of its own.
    Json statsFromDocuments()
    {
        LocalStore other(dir.path() / kStoreFileName);
        DataService service(other, preferences, clock);
        // The result is not used. The call loads the full documents, which the statistics then
        // work from; without it this would measure the same path as statsAtStart.
        service.getSessions();
        return getDashboardStats(service);
    }
    // The figures a fresh start makes, from the summaries and the newest documents.
    Json statsAtStart()
    {
        // A new store and service hold nothing from earlier calls, as after a restart.
        LocalStore other(dir.path() / kStoreFileName);
        DataService service(other, preferences, clock);
        const auto list = service.getSessionsForStatistics();
        // The oldest entries really are summaries.
        EXPECT_FALSE(list->back().contains("nota"));
        return getDashboardStats(service);
    }
    long long summaryCount()
    {
        return RawDb(dir.path() / kStoreFileName).number("SELECT COUNT(*) FROM nomeva_list_summaries");
    }
};

TEST(SessionSummaries, KeepWhatTheStatisticsReadAsStored)
{
    const Json session = {{"id", "7"},
                          {"type", 3},
                          {"endedAt", "2026-06-15T10:00:00.000Z"},
                          {"durationSeconds", "lunga"},
                          {"quickPhraseEvents", Json::array()},
                          {"responses", Json::array({Json{{"isCorrect", true}, {"cuesUsed", 2}, {"answer", "caffè"}},
                                                     Json(5)})}};
    // Values of the wrong type are copied unchanged, so the statistics treat them as they would in
    // the document. The answer text and the empty phrase list are dropped. The response 5 becomes
    // null instead of vanishing, which keeps the number of responses at two.
    EXPECT_EQ(summarizeSessionForStatistics(session),
              (Json{{"id", "7"},
                    {"type", 3},
                    {"endedAt", "2026-06-15T10:00:00.000Z"},
                    {"durationSeconds", "lunga"},
                    {"responses", Json::array({Json{{"isCorrect", true}, {"cuesUsed", 2}}, nullptr})}}));
    EXPECT_EQ(summarizeSessionForStatistics(Json("testo")), Json(nullptr));
    // Responses that are no array are left out, which here leaves an empty object; a session that
    // is itself no object becomes null, as above.
    EXPECT_EQ(summarizeSessionForStatistics(Json{{"responses", "nessuna"}}), Json::object());
}

TEST(SessionSummaries, TheNewestOfEachKindAreReadWhole)
{
    Json list = Json::array();
    for (int i = 0; i < 30; ++i)
        list.push_back(Json{{"type", i < 20 ? "naming" : "writing"}});
    list.push_back(Json{{"type", "reading"}, {"readingMode", "assisted"}});
    const auto whole = sessionsReadWhole(list);
    // Read whole are the first 12 entries, the first six writing ones at 20 to 25, and the lone
    // assisted reading at 30. Entries 12 to 19 and 26 to 29 may stay summaries.
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(whole[i], i < 12 || (i >= 20 && i < 26) || i == 30) << i;
}

TEST_F(SessionSummariesTest, AFirstDashboardFromSummariesEqualsOneFromEveryDocument)
{
    EXPECT_EQ(summaryCount(), 61);
    const Json expected = statsFromDocuments();
    EXPECT_EQ(expected["totalSessions"], 61);
    EXPECT_EQ(statsAtStart(), expected);
    // The fixture's own service wrote the list through its store, so this covers a connection that
    // did not start from an existing file.
    EXPECT_EQ(getDashboardStats(data), expected);
    // A day later, and after a save by this connection, still equal.
    clock.advance(kDayMs);
    // The new session changes the totals, so the earlier expected value cannot be used again and
    // both sides are worked out anew.
    data.saveSession(Json{{"type", "writing"}, {"endedAt", toIsoTime(kNow + kDayMs)}, {"durationSeconds", 100}});
    EXPECT_EQ(getDashboardStats(data), statsFromDocuments());
}

TEST_F(SessionSummariesTest, AnElementChangedByAnotherWriterIsReadFromItsDocument)
{
    const Json before = statsAtStart();
    // An older version rewrites the oldest session without knowing of summaries.
    Json changed = variedHistory()[0];
    changed["durationSeconds"] = 7200;
    changed["responses"] = Json::array({Json{{"isCorrect", true}}, Json{{"isCorrect", true}}});
    {
        RawDb raw(dir.path() / kStoreFileName);
        raw.exec("UPDATE nomeva_list_rows SET value = " + quoted(changed) + " WHERE key = 'sessions' AND seq = 1");
        // Number 99 leaves a gap after the stored rows, so reading must follow the order of seq
        // without expecting it to be unbroken.
        raw.exec("INSERT INTO nomeva_list_rows (key, seq, id, value) VALUES ('sessions', 99, 'x', "
                 + quoted(Json{{"type", "naming"}, {"endedAt", "2026-06-15T09:00:00.000Z"}, {"durationSeconds", 60}})
                 + ")");
    }
    // The update discarded the summary of row 1 and the insert brought none: 61 - 1 = 60. A
    // summary left in place would go on giving the old figures.
    EXPECT_EQ(summaryCount(), 60);
    const Json after = statsAtStart();
    EXPECT_EQ(after, statsFromDocuments());
    EXPECT_EQ(after["totalSessions"], 62);
    // The oldest session grew from 300 to 7200 seconds, 115 minutes more, and the inserted one
    // adds another minute.
    EXPECT_NE(after["totalMinutes"], before["totalMinutes"]);
    // The summaries made on reading are kept for the next start.
    EXPECT_EQ(summaryCount(), 62);
}

TEST_F(SessionSummariesTest, ACommitOfAnotherProcessIsSeenByTheNextDashboard)
{
    // Taken first, so that data has already worked out its figures when the other connection
    // commits and must notice that they are stale.
    const Json before = getDashboardStats(data);
    LocalStore cliStore(dir.path() / kStoreFileName);
    DataService cli(cliStore, preferences, clock);
    cli.saveSession(Json{{"type", "naming"}, {"endedAt", "2026-06-15T12:00:00.000Z"}, {"durationSeconds", 600}});
    const Json afterSave = getDashboardStats(data);
    EXPECT_EQ(afterSave["totalSessions"], before["totalSessions"].get<int>() + 1);
    // Noon on 15 June is later than every generated session, so the new one must become the last.
    EXPECT_EQ(afterSave["lastSession"]["endedAt"], "2026-06-15T12:00:00.000Z");

    ASSERT_TRUE(cli.updateSessionById("1000", [](Json& s) { s["durationSeconds"] = 86000; }));
    const Json afterUpdate = getDashboardStats(data);
    // Session 1000 had 300 seconds, so it gains 85700, about 1428 minutes, well above the margin
    // of 1000. It is also the oldest, so noticing new entries alone would not be enough.
    EXPECT_GT(afterUpdate["totalMinutes"].get<int>(), afterSave["totalMinutes"].get<int>() + 1000);
    EXPECT_EQ(afterUpdate, statsFromDocuments());
}

TEST(SessionSummaries, StoresFromEarlierLayoutsGainSummariesAndReadTheSame)
{
    const ScopedTimeZone rome{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    // The first pass starts from the list as one value, the second from rows that have no
    // summaries. Each gets a folder of its own.
    for (const bool rowsAlready : {false, true}) {
        testing::TempDir dir;
        const auto file = dir.path() / kStoreFileName;
        {
            RawDb raw(file);
            raw.exec("CREATE TABLE nomeva_store (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
            raw.exec("INSERT INTO nomeva_store VALUES ('user_profile', '{\"userPath\":\"general\"}')");
            if (rowsAlready) {
                // Rows without summaries, as the version before them left the file.
                raw.exec("CREATE TABLE nomeva_list_rows (key TEXT NOT NULL, seq INTEGER NOT NULL, id TEXT, "
                         "value TEXT NOT NULL, PRIMARY KEY (key, seq))");
                raw.exec(R"(INSERT INTO nomeva_store VALUES ('sessions', '{"$rows":"nomeva_list_rows"}'))");
                int seq = 0;
                // The id column is left out and stays NULL, so the rows must be usable without it.
                for (const auto& session : variedHistory())
                    raw.exec("INSERT INTO nomeva_list_rows (key, seq, value) VALUES ('sessions', "
                             + std::to_string(++seq) + ", " + quoted(session) + ")");
            } else {
                raw.exec("INSERT INTO nomeva_store VALUES ('sessions', " + quoted(variedHistory()) + ")");
            }
        }
        FixedClock clock(kNow);
        PreferenceStore preferences(dir.path() / kPreferencesFileName);
        LocalStore store(file);
        EXPECT_EQ(RawDb(file).number("SELECT COUNT(*) FROM nomeva_list_summaries"), 61) << rowsAlready;
        DataService data(store, preferences, clock);
        // Must come before getSessions, which loads the documents; afterwards the figures would no
        // longer show what the summaries give.
        const Json atStart = getDashboardStats(data);
        data.getSessions();
        LocalStore whole(file);
        DataService fromDocuments(whole, preferences, clock);
        fromDocuments.getSessions();
        EXPECT_EQ(atStart, getDashboardStats(fromDocuments)) << rowsAlready;
        EXPECT_EQ(*store.get(kSessionsKey), variedHistory()) << rowsAlready;
    }
}

} // namespace
} // namespace nomeva
