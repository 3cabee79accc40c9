/*
 * Checks that the session list, once a single JSON value under the key sessions, is kept as one
 * database row per session without callers noticing. The tests drive LocalStore and DataService,
 * then look into the same file through a separate raw SQL connection, comparing what callers read
 * with what is on disk. Old files are built by hand before a store opens them, because opening is
 * what starts the migration. The later tests use the shared fixture, whose clock stands still, so
 * ids made from the time must be told apart by counting up.
 */
#include "raw_db.h"
#include "store_fixture.h"

#include "common/paths.h"
#include "records/store_error.h"

#include <sqlite3.h>

#include <set>
#include <stdexcept>

namespace nomeva {
namespace {

using testing::StoreTest;
using testing::TempDir;

using testing::RawDb;

// The loop index forms the last digit of the day, 10 to 14 June, so the count must stay at ten or
// below. The unknown member and the accented letter show whether a move between layouts keeps
// unfamiliar members and non-ASCII text.
Json sampleSessions()
{
    Json list = Json::array();
    for (int i = 0; i < 5; ++i)
        list.push_back({{"type", i % 2 ? "reading" : "naming"},
                        {"startedAt", "2026-06-1" + std::to_string(i) + "T08:00:00.000Z"},
                        {"endedAt", "2026-06-1" + std::to_string(i) + "T08:10:00.000Z"},
                        {"responses", Json::array({Json{{"isCorrect", true}, {"answer", "caffè"}}})},
                        {"nota sconosciuta", i},
                        {"id", std::to_string(1000 + i)}});
    return list;
}

// A store file in the layout where the whole list is one value.
void writeOldLayout(const std::filesystem::path& file, const Json& sessions)
{
    RawDb raw(file);
    raw.exec("CREATE TABLE nomeva_store (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    raw.exec("INSERT INTO nomeva_store VALUES ('user_profile', '{\"userPath\":\"general\"}')");
    // The JSON goes into the SQL literal as it is, so the sessions passed in must hold no
    // apostrophe; the sample ones have none.
    raw.exec("INSERT INTO nomeva_store VALUES ('sessions', '" + dumpJson(sessions) + "')");
    raw.exec("INSERT INTO nomeva_store VALUES ('pending_session', '{\"type\":\"naming\"}')");
}

TEST(SessionRows, AnOldStoreIsMigratedOnOpenAndReadsTheSame)
{
    TempDir dir;
    const auto file = dir.path() / kStoreFileName;
    const Json sessions = sampleSessions();
    writeOldLayout(file, sessions);
    {
        LocalStore store(file);
        EXPECT_EQ(*store.get("sessions"), sessions);
        // The migrated key keeps its place between the other two, in the order in which the old
        // file was filled.
        EXPECT_EQ(store.keys(), (std::vector<std::string>{"user_profile", "sessions", "pending_session"}));
    }
    RawDb raw(file);
    EXPECT_EQ(raw.text("SELECT COUNT(*) FROM nomeva_list_rows WHERE key = 'sessions'"), "5");
    // Sequence numbers start at 1, so row 3 holds element 2, and its text is exactly what dumpJson
    // gives for that element alone.
    EXPECT_EQ(raw.text("SELECT value FROM nomeva_list_rows WHERE seq = 3"), dumpJson(sessions[2]));
    // The old value gives way to a marker object naming the table that now holds the elements.
    EXPECT_EQ(raw.text("SELECT value FROM nomeva_store WHERE key = 'sessions'"), R"({"$rows":"nomeva_list_rows"})");
    // Reopening finds nothing left to move.
    LocalStore again(file);
    EXPECT_EQ(*again.get("sessions"), sessions);
}

TEST(SessionRows, ACrashDuringMigrationLeavesTheOldLayoutReadable)
{
    TempDir dir;
    const auto file = dir.path() / kStoreFileName;
    const Json sessions = sampleSessions();
    writeOldLayout(file, sessions);
    // The hook belongs to the class and not to one store. It must be set before the constructor
    // runs the migration, and cleared before another store opens.
    LocalStore::migrationCommitHookForTests() = [] { throw std::runtime_error("corrente mancata"); };
    {
        LocalStore store(file);
        LocalStore::migrationCommitHookForTests() = nullptr;
        EXPECT_EQ(*store.get("sessions"), sessions);
        RawDb raw(file);
        // The old value is still complete and no rows were left behind, so a reader finds one full
        // copy and not two halves. The count below also needs the table to exist, although the
        // move into it failed.
        EXPECT_EQ(raw.text("SELECT value FROM nomeva_store WHERE key = 'sessions'"), dumpJson(sessions));
        EXPECT_EQ(raw.text("SELECT COUNT(*) FROM nomeva_list_rows"), "0");

        // The first save moves the list and adds the new record in the same transaction.
        PreferenceStore preferences(dir.path() / kPreferencesFileName);
        FixedClock clock(1781532245123);
        DataService data(store, preferences, clock);
        const Json saved = data.saveSession(Json{{"type", "sfa"}, {"endedAt", "2026-06-20T08:00:00.000Z"}});
        EXPECT_EQ(saved["id"], "1781532245123");
        Json expected = sessions;
        expected.push_back(saved);
        EXPECT_EQ(*store.get("sessions"), expected);
        // Five moved sessions and the new one make six.
        EXPECT_EQ(raw.text("SELECT COUNT(*) FROM nomeva_list_rows"), "6");
    }
    LocalStore reopened(file);
    EXPECT_EQ(reopened.get("sessions")->size(), 6u);
}

TEST_F(StoreTest, SavesAppendOneRowAndKeepIdsDistinct)
{
    const Json first = data.saveSession(Json{{"type", "naming"}, {"endedAt", "2026-06-15T10:00:00.000Z"}});
    const Json second = data.saveSession(Json{{"type", "naming"}, {"endedAt", "2026-06-15T09:00:00.000Z"}});
    const Json third = data.saveSession(Json{{"type", "naming"}, {"endedAt", "2026-06-15T11:00:00.000Z"}, {"id", 7}});
    // The clock stands still, so the second id is raised by one to stay distinct. An id given by
    // the caller is kept, and stays a number.
    EXPECT_EQ(first["id"], "1781532245123");
    EXPECT_EQ(second["id"], "1781532245124");
    EXPECT_EQ(third["id"], 7);
    // Stored in save order, read newest first.
    const Json stored = *store.get("sessions");
    EXPECT_EQ(stored, Json::array({first, second, third}));
    // The order follows endedAt, not the save order: 11:00, 10:00, then 09:00.
    EXPECT_EQ(*data.getSessions(), Json::array({third, first, second}));
    RawDb raw(dir.path() / kStoreFileName);
    EXPECT_EQ(raw.text("SELECT COUNT(*) FROM nomeva_list_rows"), "3");
}

TEST_F(StoreTest, FinishedSessionAndPendingCopyChangeTogether)
{
    Json pending = {{"type", "naming"}, {"startedAt", "2026-06-15T14:00:00.000Z"}};
    data.savePendingSession(&pending);
    pending["endedAt"] = "2026-06-15T14:04:05.123Z";
    const Json saved = data.saveSessionAndClearPending(pending);
    EXPECT_EQ(saved["id"], "1781532245123");
    EXPECT_FALSE(data.getPendingSession().has_value());
    EXPECT_EQ((*data.getSessions())[0], saved);

    EXPECT_TRUE(data.updateSessionById("1781532245123", [](Json& s) { s["generalizationSignal"] = "yes"; }));
    // An id that matches no session is reported by the return value, not by an exception.
    EXPECT_FALSE(data.updateSessionById("nessuno", [](Json& s) { s["x"] = 1; }));
    EXPECT_EQ((*data.getSessions())[0]["generalizationSignal"], "yes");
    // A second store has its own view of the file, so it sees the change only if the update was
    // committed.
    LocalStore other(dir.path() / kStoreFileName);
    EXPECT_EQ((*other.get("sessions"))[0]["generalizationSignal"], "yes");
}

TEST_F(StoreTest, TwoProcessesWritingTheHistoryLoseNothing)
{
    // The window and nomeva-cli each hold their own connection and caches.
    LocalStore cliStore(dir.path() / kStoreFileName);
    // Same instant as the fixture's clock: both services would pick the same id if neither looked
    // at what the other had stored.
    FixedClock cliClock(1781532245123);
    DataService cli(cliStore, preferences, cliClock);

    data.saveSession(Json{{"type", "naming"}, {"endedAt", "2026-06-15T08:00:00.000Z"}});
    // This read gives cli a view of the list that the later save by data makes stale.
    EXPECT_EQ(cli.getSessions()->size(), 1u);
    cli.saveSession(Json{{"type", "reading"}, {"endedAt", "2026-06-15T09:00:00.000Z"}});
    data.saveSession(Json{{"type", "writing"}, {"endedAt", "2026-06-15T10:00:00.000Z"}});
    // The last session is now the writing one, which data has just saved, so cli must notice it.
    // The id ending in 124 belongs to the reading session, which cli saved second, so data in turn
    // changes a record made by the other side.
    cli.updateLastSession([](Json& s) { s["generalizationSignal"] = "partly"; });
    data.updateSessionById("1781532245124", [](Json& s) { s["nota"] = "finestra"; });

    for (DataService* service : {&data, &cli}) {
        const Json sessions = *service->getSessions();
        ASSERT_EQ(sessions.size(), 3u);
        EXPECT_EQ(sessions[0]["type"], "writing");
        EXPECT_EQ(sessions[0]["generalizationSignal"], "partly");
        EXPECT_EQ(sessions[1]["nota"], "finestra");
        EXPECT_EQ(service->getSessionDigest()->sessionCount, 3u);
    }
    // Three distinct ids although both clocks stand still.
    std::set<std::string> ids;
    for (const auto& s : *cli.getSessions())
        ids.insert(s["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(StoreTest, ListKeyStillTakesAnyValueAndRemoval)
{
    store.put("sessions", Json::array({Json{{"id", "a"}}}));
    EXPECT_EQ(*store.get("sessions"), Json::array({Json{{"id", "a"}}}));
    // An object cannot be split into list rows, so it must come back whole, and the session list
    // then reads as empty.
    store.put("sessions", Json{{"non", "una lista"}});
    EXPECT_EQ(*store.get("sessions"), (Json{{"non", "una lista"}}));
    EXPECT_EQ(data.getSessions()->size(), 0u);
    store.remove("sessions");
    EXPECT_EQ(store.get("sessions"), nullptr);
    RawDb raw(dir.path() / kStoreFileName);
    EXPECT_EQ(raw.text("SELECT COUNT(*) FROM nomeva_list_rows"), "0");
}

} // namespace
} // namespace nomeva
