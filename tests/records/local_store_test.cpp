#include "store_fixture.h"

#include "records/store_error.h"

#include <sqlite3.h>

#include <fstream>

namespace nomeva {
namespace {

using testing::StoreTest;
using testing::TempDir;

void rawWrite(const std::filesystem::path& file, const std::string& key, const std::string& text)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO nomeva_store (key, value) VALUES (?1, ?2)", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(StoreTest, ValuesComeBackEqualWithMemberOrderAndSurviveReopening)
{
    const Json value = Json::parse(R"({"z":1,"a":[1.5,"è",null,true],"m":{"y":2,"b":3}})");
    store.put("k", value);
    EXPECT_EQ(dumpJson(*store.get("k")), dumpJson(value));
    EXPECT_EQ(store.get("missing"), nullptr);

    LocalStore reopened(dir.path() / kStoreFileName);
    EXPECT_EQ(dumpJson(*reopened.get("k")), dumpJson(value));
    store.remove("k");
    EXPECT_EQ(store.get("k"), nullptr);
    EXPECT_TRUE(store.keys().empty());
}

TEST_F(StoreTest, SeesWhatAnotherConnectionWrote)
{
    store.put("k", 1);
    ASSERT_EQ(*store.get("k"), 1);
    LocalStore other(dir.path() / kStoreFileName);
    other.put("k", 2);
    EXPECT_EQ(*store.get("k"), 2);
}

TEST_F(StoreTest, UnreadableValueReadsAsMissingAndIsKeptAsideBeforeReplacement)
{
    rawWrite(dir.path() / kStoreFileName, "sessions", "[{\"id\": tronco");
    EXPECT_EQ(store.get("sessions"), nullptr);
    EXPECT_EQ(data.getSessions()->size(), 0u);

    data.saveSession(Json{{"type", "naming"}});
    EXPECT_EQ(store.get("sessions")->size(), 1u);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / kStoreFileName).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM nomeva_quarantine WHERE key = 'sessions'", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "[{\"id\": tronco");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(OpenLocalStore, MovesADamagedFileAsideAndStartsFresh)
{
    TempDir dir;
    const auto file = dir.path() / kStoreFileName;
    {
        std::ofstream out(file, std::ios::binary);
        out << "questo non è un database, solo testo lasciato qui per sbaglio";
    }
    const auto opened = openLocalStore(dir.path(), 1781532245123);
    ASSERT_TRUE(opened.movedAside.has_value());
    EXPECT_TRUE(std::filesystem::exists(*opened.movedAside));
    EXPECT_NE(opened.movedAside->filename().string().find("2026-06-15T14-04-05-123Z"), std::string::npos);
    std::ifstream kept(*opened.movedAside);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "questo non è un database, solo testo lasciato qui per sbaglio");
    EXPECT_TRUE(opened.store->keys().empty());
    EXPECT_NE(storeMovedAsideMessage(*opened.movedAside).find(opened.movedAside->string()), std::string::npos);

    const auto again = openLocalStore(dir.path(), 1781532245123);
    EXPECT_FALSE(again.movedAside.has_value());
}

TEST(PreferenceStore, KeepsEntriesInOrderAcrossReopening)
{
    TempDir dir;
    const auto file = dir.path() / kPreferencesFileName;
    {
        PreferenceStore prefs(file);
        prefs.set("nomeva-theme", "dark");
        prefs.set("altro", "x");
        prefs.set("nomeva-theme", "light");
    }
    PreferenceStore prefs(file);
    ASSERT_EQ(prefs.entries().size(), 2u);
    EXPECT_EQ(prefs.entries()[0].first, "nomeva-theme");
    EXPECT_EQ(prefs.get("nomeva-theme"), "light");
    EXPECT_FALSE(prefs.get("assente").has_value());
}

} // namespace
} // namespace nomeva

namespace nomeva {
namespace {

TEST_F(StoreTest, HoldsValueWithoutReadingIt)
{
    store.put("list", Json::array({1, 2}));
    store.put("nothing", nullptr);
    rawWrite(dir.path() / kStoreFileName, "broken", "[1, 2");
    LocalStore fresh(dir.path() / kStoreFileName);
    EXPECT_TRUE(fresh.holdsValue("list"));
    EXPECT_FALSE(fresh.holdsValue("nothing"));
    EXPECT_FALSE(fresh.holdsValue("broken"));
    EXPECT_FALSE(fresh.holdsValue("missing"));
}

} // namespace
} // namespace nomeva
