/*
 * Tests the SQLite-backed store, the way it is opened when the file is damaged or out of reach,
 * and the separate preferences file. Raw SQLite connections plant text that the store would not
 * write itself and read what it put into quarantine. The opening tests start from a good store
 * that has been closed again, spoil the file or its surroundings, and then check whether it was
 * set aside, left alone or opened for reading. Many checks compare whole file contents, so the
 * moments at which files are read and connections closed matter.
 */
#include "store_fixture.h"

#include "common/paths.h"
#include "records/store_error.h"

#include <sqlite3.h>

#include "faulty_vfs.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

namespace nomeva {
namespace {

using testing::StoreTest;
using testing::TempDir;

// Puts text into the store's table behind its back, valid JSON or not. The table must exist
// already, so some LocalStore has to have opened the file before. A statement that fails to
// prepare leaves stmt null, and the step then reports an error that the check catches.
void rawWrite(const std::filesystem::path& file, const std::string& key, const std::string& text)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(file).c_str(), &db), SQLITE_OK);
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
    // The comparison is on dumped text, so z must still come before a, and y before b.
    EXPECT_EQ(dumpJson(*store.get("k")), dumpJson(value));
    EXPECT_EQ(store.get("missing"), nullptr);

    // The first store stays open here, so two connections share the file.
    LocalStore reopened(dir.path() / kStoreFileName);
    EXPECT_EQ(dumpJson(*reopened.get("k")), dumpJson(value));
    store.remove("k");
    EXPECT_EQ(store.get("k"), nullptr);
    EXPECT_TRUE(store.keys().empty());
}

TEST_F(StoreTest, SeesWhatAnotherConnectionWrote)
{
    store.put("k", 1);
    // Reading first matters: a value remembered from this read would still give 1 after the other
    // connection has written 2.
    ASSERT_EQ(*store.get("k"), 1);
    LocalStore other(dir.path() / kStoreFileName);
    other.put("k", 2);
    EXPECT_EQ(*store.get("k"), 2);
}

// Returns the texts kept for one key, oldest first by rowid, so back() is the latest. If the table
// cannot be queried the statement stays null, stepping it yields no row and the list is empty.
// Each text is copied before the next step, which invalidates SQLite's pointer.
std::vector<std::string> quarantined(const std::filesystem::path& file, const std::string& key)
{
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    sqlite3_open(pathToUtf8(file).c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM nomeva_quarantine WHERE key = ?1 ORDER BY rowid", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return values;
}

TEST_F(StoreTest, UnreadableValueReadsAsMissingAndIsKeptAsideBeforeReplacement)
{
    rawWrite(dir.path() / kStoreFileName, "sessions", "[{\"id\": tronco");
    EXPECT_EQ(store.get("sessions"), nullptr);
    // The store reports the key as missing, while the service turns that into an empty list.
    EXPECT_EQ(data.getSessions()->size(), 0u);

    data.saveSession(Json{{"type", "naming"}});
    EXPECT_EQ(store.get("sessions")->size(), 1u);
    // Although the broken text was read twice before, it is kept once, at the write that replaces
    // it, and byte for byte.
    EXPECT_EQ(quarantined(dir.path() / kStoreFileName, "sessions"), std::vector<std::string>{"[{\"id\": tronco"});
}

// Whatever this connection has or has not read, an unreadable old value is kept before it goes.
TEST_F(StoreTest, EveryWriteKeepsTheUnreadableTextItReplaces)
{
    const auto file = dir.path() / kStoreFileName;
    // Deeper than any record can be: it reads as missing, so it must not vanish either.
    const std::string tooDeep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    struct Case {
        const char* name;
        std::string stored;
        std::function<void(LocalStore& store)> change;
        std::string kept; // the text expected in the quarantine; empty: nothing kept
    };
    const std::string broken = "{\"userPath\": rotto";
    // The cases differ in what the connection knows before it writes: nothing, an older read, or
    // its own earlier write that another connection has since overwritten. The last case is the
    // counterpart, where a readable value is replaced and nothing is kept.
    const Case cases[] = {
        {"write without a read", broken, [](LocalStore& s) { s.put("user_profile", Json::object()); }, broken},
        {"read, another connection commits, write", broken,
         [&](LocalStore& s) {
             EXPECT_EQ(s.get("user_profile"), nullptr);
             LocalStore(file).put("altro", 1);
             s.put("user_profile", Json::object());
         },
         broken},
        {"read, write, another connection breaks it, write", "{\"userPath\": \"general\"}",
         [&](LocalStore& s) {
             // Here the store has just written a good value itself, so relying on its own last
             // write would miss the broken text that follows.
             s.put("user_profile", Json{{"userPath", "general"}});
             rawWrite(file, "user_profile", "{\"userPath\": rotto");
             s.put("user_profile", Json::object());
         },
         broken},
        {"remove without a read", broken, [](LocalStore& s) { s.remove("user_profile"); }, broken},
        {"nested too deep", tooDeep, [](LocalStore& s) { s.put("user_profile", Json::object()); }, tooDeep},
        {"a readable value", "{\"userPath\": \"general\"}",
         [](LocalStore& s) { s.put("user_profile", Json::object()); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case leaves this key behind; removing it lets the later ones start without
        // it.
        store.remove("altro");
        rawWrite(file, "user_profile", c.stored);
        // The quarantine grows from case to case, so each is measured against the count before it.
        // The same broken text occurs in four cases and is expected to be added anew each time:
        // the count goes from 0 to 5 over the first five cases and stays there in the sixth.
        const auto before = quarantined(file, "user_profile").size();
        c.change(store);
        const auto after = quarantined(file, "user_profile");
        if (c.kept.empty()) {
            EXPECT_EQ(after.size(), before);
        } else {
            // Stops the test here if nothing was added, since back() needs at least one entry.
            ASSERT_EQ(after.size(), before + 1);
            EXPECT_EQ(after.back(), c.kept);
        }
    }
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in the folder other than the store file and its journal.
std::vector<std::string> strayFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // SQLite keeps its -wal and -shm files beside the database while connections are open, as
        // in the read-only case, so they do not count as strays.
        if (name != kStoreFileName && name != std::string(kStoreFileName) + "-wal"
            && name != std::string(kStoreFileName) + "-shm")
            names.push_back(name);
    }
    return names;
}

// A store holding one profile, closed again: the good file every opening case starts from.
void makeGoodStore(const std::filesystem::path& folder)
{
    // The store closes on return. With the last connection gone, SQLite moves the write-ahead log
    // into the main file, so the bytes of that one file hold the whole content.
    LocalStore store(folder / kStoreFileName);
    store.put("user_profile", Json{{"userPath", "general"}});
}

// Another connection that keeps the whole file locked until it is destroyed.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file)
    {
        sqlite3_open(pathToUtf8(file).c_str(), &db_);
        // With a write-ahead log, BEGIN EXCLUSIVE alone would still let readers in; setting the
        // exclusive locking mode first shuts them out too. The update sets the value to itself, so
        // it makes a real write without changing data.
        sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                          "UPDATE nomeva_store SET value = value WHERE key = 'user_profile';",
                     nullptr, nullptr, nullptr);
    }
    ~FileLock()
    {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

TEST(OpenLocalStore, SetsAsideOnlyDamageAndLeavesEveryOtherFailureAlone)
{
    // MovedAside means the file is renamed and an empty store takes its place.
    // UntouchedWithMessage means opening throws, but the file keeps its bytes and opens normally
    // later. OpensForReading means values can be read while a write throws.
    enum class Outcome { MovedAside, UntouchedWithMessage, OpensForReading };
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file)> prepare;
        std::optional<testing::VfsFault> fault;
        bool lockHeld;
        Outcome outcome;
    };
    // Only the first three cases alter the file. An SQLite header is 100 bytes long, so cutting
    // the file to 40 ends inside it. The other four keep a sound file and change only its
    // surroundings.
    const Case cases[] = {
        {"not a database",
         [](const auto& file) { std::ofstream(file, std::ios::binary) << "questo non è un database, solo testo"; },
         std::nullopt, false, Outcome::MovedAside},
        {"truncated header",
         [](const auto& file) { std::filesystem::resize_file(file, 40); }, std::nullopt, false, Outcome::MovedAside},
        // The header is sound: only the check at open, reading every page, finds the damage.
        {"damaged table page",
         [](const auto& file) {
             // Opening for both input and output keeps the existing content. At a page size of
             // 4096 the write covers the second page, bytes 4096 to 8191, and leaves the first
             // page whole.
             std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
             out.seekp(4096);
             out << std::string(4096, '\xA5');
         },
         std::nullopt, false, Outcome::MovedAside},
        {"disk full", [](const auto&) {}, testing::VfsFault::DiskFull, false, Outcome::UntouchedWithMessage},
        {"read-only file", [](const auto&) {}, testing::VfsFault::ReadOnly, false, Outcome::OpensForReading},
        {"lock held past the timeout", [](const auto&) {}, std::nullopt, true, Outcome::UntouchedWithMessage},
        {"no write-ahead log possible", [](const auto&) {}, testing::VfsFault::NoSharedMemory, false,
         Outcome::UntouchedWithMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / kStoreFileName;
        makeGoodStore(dir.path());
        c.prepare(file);
        // Taken after the damage is done, so a file set aside must match its damaged state. It
        // also has to come before the lock: on POSIX systems, closing any descriptor of a file
        // drops the process's locks on it.
        const std::string before = fileBytes(file);
        // Declared outside the switch so that it outlives the store opened inside; SQLite still
        // needs the VFS while that store closes.
        std::optional<testing::FaultyVfs> vfs;
        StoreOpenOptions options;
        // The locked case waits for the whole timeout, so a short one keeps the test quick.
        options.busyTimeoutMs = 100;
        if (c.fault) {
            vfs.emplace("nomeva-faulty", *c.fault);
            options.vfs = vfs->name();
        }
        std::optional<FileLock> lock;
        if (c.lockHeld)
            lock.emplace(file);

        switch (c.outcome) {
        case Outcome::MovedAside: {
            const auto opened = openLocalStore(dir.path(), 1781532245123, options);
            ASSERT_TRUE(opened.movedAside.has_value());
            // The given time appears in the name with hyphens for the colons and the dot, as
            // colons are not allowed in Windows file names.
            EXPECT_NE(opened.movedAside->filename().string().find(".danneggiato-2026-06-15T14-04-05-123Z"),
                      std::string::npos);
            EXPECT_EQ(fileBytes(*opened.movedAside), before);
            // A new, empty store must already stand where the damaged file was.
            EXPECT_TRUE(opened.store->keys().empty());
            EXPECT_NE(storeMovedAsideMessage(*opened.movedAside).find(opened.movedAside->string()), std::string::npos);
            break;
        }
        case Outcome::UntouchedWithMessage: {
            // Reaching the line after the call is a failure too: the store must not open. The
            // damage handler comes first so that no wider handler can take that exception before
            // it.
            try {
                openLocalStore(dir.path(), 1781532245123, options);
                ADD_FAILURE() << "the store opened";
            } catch (const StoreDamagedError&) {
                ADD_FAILURE() << "a sound file was taken for damage";
            } catch (const StoreError& e) {
                EXPECT_EQ(e.what(), storeUnavailableMessage());
            }
            // The lock must be released before the bytes are read and the file is opened again, or
            // the second opening would be blocked as the first was.
            lock.reset();
            vfs.reset();
            EXPECT_EQ(fileBytes(file), before);
            EXPECT_TRUE(strayFiles(dir.path()).empty());
            // Once the cause is gone, the same file opens with everything in it.
            const auto opened = openLocalStore(dir.path(), 1781532245123);
            EXPECT_FALSE(opened.movedAside.has_value());
            ASSERT_NE(opened.store->get("user_profile"), nullptr);
            EXPECT_EQ(*opened.store->get("user_profile"), (Json{{"userPath", "general"}}));
            break;
        }
        case Outcome::OpensForReading: {
            const auto opened = openLocalStore(dir.path(), 1781532245123, options);
            EXPECT_FALSE(opened.movedAside.has_value());
            EXPECT_TRUE(opened.store->readOnly());
            ASSERT_NE(opened.store->get("user_profile"), nullptr);
            EXPECT_EQ(*opened.store->get("user_profile"), (Json{{"userPath", "general"}}));
            // A refused write must throw, not vanish silently, and the old value must still be
            // readable afterwards.
            EXPECT_THROW(opened.store->put("user_profile", Json::object()), StoreError);
            EXPECT_EQ(*opened.store->get("user_profile"), (Json{{"userPath", "general"}}));
            EXPECT_TRUE(strayFiles(dir.path()).empty());
            break;
        }
        }
    }
}

// The window opens reading only the header and the schema, and reads every page once its first
// screen is up; damage found then is set aside at the next opening, as damage found at open is.
TEST(OpenLocalStore, DefersTheFullCheckAndSetsDamageAsideAtTheNextOpening)
{
    TempDir dir;
    const auto file = dir.path() / kStoreFileName;
    StoreOpenOptions deferred;
    // Without the full check, opening can succeed on a file with a damaged page, which the rest of
    // this test depends on.
    deferred.fullCheck = false;
    {
        LocalStore store(file);
        store.put("user_profile", Json{{"userPath", "general"}});
        // The value takes 200002 bytes with its quotes, about 49 pages of 4096 bytes, which puts
        // most of the file far from the small profile.
        store.put("notes", Json(std::string(200000, 'x')));
    }
    // The result has three states: true for a sound file, false for a damaged one and empty for a
    // check that was cancelled, here even before it ran.
    EXPECT_EQ(StoreFileCheck(file).run(), std::optional<bool>(true));
    StoreFileCheck cancelled(file);
    cancelled.cancel();
    EXPECT_EQ(cancelled.run(), std::nullopt);

    // The last page belongs to the long value, far from the header and the schema.
    {
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        // Goes back one page from the end, so exactly the last 4096 bytes are overwritten.
        out.seekp(static_cast<std::streamoff>(std::filesystem::file_size(file)) - 4096);
        out << std::string(4096, '\xA5');
    }
    {
        // The damage lies in the other value's pages, so the store opens and the profile reads
        // normally. The separate check finds the damage while the store is open, and the request
        // then leaves a mark in the folder.
        const auto opened = openLocalStore(dir.path(), 1781532245123, deferred);
        EXPECT_FALSE(opened.movedAside.has_value());
        ASSERT_NE(opened.store->get("user_profile"), nullptr);
        EXPECT_EQ(StoreFileCheck(file).run(), std::optional<bool>(false));
        requestFullStoreCheck(dir.path());
    }
    // The options still defer the full check, so it is the mark that makes this opening read every
    // page. The earlier store went out of scope first, so its connection no longer holds the file.
    const auto opened = openLocalStore(dir.path(), 1781532245123, deferred);
    ASSERT_TRUE(opened.movedAside.has_value());
    EXPECT_TRUE(std::filesystem::exists(*opened.movedAside));
    EXPECT_TRUE(opened.store->keys().empty());
    // The mark went with the damaged file: nothing else is left in the folder.
    const auto stray = strayFiles(dir.path());
    // One stray name is expected, the file set aside; a mark left behind would make it two and
    // cause another full check at the next opening.
    ASSERT_EQ(stray.size(), 1u);
    EXPECT_EQ(dir.path() / stray[0], *opened.movedAside);
}

#ifndef _WIN32 // tmpfs
// The real thing where the test may mount a small file system: the store file was written
// while there was room, then the disk filled up.
TEST(OpenLocalStore, LeavesAGoodFileAloneOnARealFullDisk)
{
    TempDir dir;
    const auto mountPoint = dir.path() / "piccolo";
    std::filesystem::create_directories(mountPoint);
    // Mounting usually needs elevated rights, so a refusal skips the test instead of failing it.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Being declared after dir, this guard unmounts before the temporary folder is deleted. Stores
    // opened further down are destroyed earlier still, so no open file keeps the mount busy.
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{mountPoint};
    makeGoodStore(mountPoint);
    const auto filler = mountPoint / "riempitivo";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing each block brings the lack of space to light at once, and the failed stream
        // ends the loop. With 1 MiB in total it stops after at most 256 blocks.
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())))
            out.flush();
    }
    const std::string before = fileBytes(mountPoint / kStoreFileName);
    // Both outcomes are allowed, since a full disk may or may not leave room to read. What must
    // not happen is that the file is taken for damaged.
    try {
        const auto opened = openLocalStore(mountPoint, 1781532245123);
        // SQLite may find room enough to read; then nothing may have been set aside.
        EXPECT_FALSE(opened.movedAside.has_value());
        ASSERT_NE(opened.store->get("user_profile"), nullptr);
    } catch (const StoreDamagedError&) {
        ADD_FAILURE() << "a sound file was taken for damage";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.what(), storeUnavailableMessage());
    }
    // Holds whichever way the attempt went; a store that did open was closed at the end of the try
    // block.
    EXPECT_EQ(fileBytes(mountPoint / kStoreFileName), before);
    // Frees the space again, so the same file has to open normally with its profile intact.
    std::filesystem::remove(filler);
    const auto opened = openLocalStore(mountPoint, 1781532245123);
    EXPECT_FALSE(opened.movedAside.has_value());
    ASSERT_NE(opened.store->get("user_profile"), nullptr);
    EXPECT_EQ(*opened.store->get("user_profile"), (Json{{"userPath", "general"}}));
}
#endif

TEST(PreferenceStore, KeepsEntriesInOrderAcrossReopening)
{
    TempDir dir;
    const auto file = dir.path() / kPreferencesFileName;
    {
        PreferenceStore prefs(file);
        prefs.set("nomeva-theme", "dark");
        prefs.set("altro", "x");
        // Setting a key again replaces its value in place: two entries remain and nomeva-theme
        // keeps the first position, now with light.
        prefs.set("nomeva-theme", "light");
    }
    PreferenceStore prefs(file);
    ASSERT_EQ(prefs.entries().size(), 2u);
    EXPECT_EQ(prefs.entries()[0].first, "nomeva-theme");
    EXPECT_EQ(prefs.get("nomeva-theme"), "light");
    EXPECT_FALSE(prefs.get("assente").has_value());
}

// A fixed temporary name can be taken by anything left in the folder; a save must not depend on it.
TEST(PreferenceStore, SavesPastAnythingLeftInTheFolderAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const auto file = dir.path() / kPreferencesFileName;
    // A folder under that name is the hardest obstacle, because it cannot be opened or overwritten
    // as a file.
    std::filesystem::create_directories(dir.path() / (std::string(kPreferencesFileName) + ".tmp"));
    {
        PreferenceStore prefs(file);
        // The first save creates the file and the second replaces one that exists, so both ways
        // have to work.
        prefs.set("nomeva-theme", "dark");
        prefs.set("nomeva-theme", "light");
    }
    EXPECT_EQ(PreferenceStore(file).get("nomeva-theme"), "light");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // The order in which a folder is listed is not specified, so the names are sorted before
    // comparing. The obstacle must still be there, with nothing added beside it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{kPreferencesFileName, std::string(kPreferencesFileName) + ".tmp"}));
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
    // A second store that has not read any of these keys, opened after the broken text was
    // written.
    LocalStore fresh(dir.path() / kStoreFileName);
    EXPECT_TRUE(fresh.holdsValue("list"));
    // A stored null counts as no value, just like a missing key or the text that lacks its closing
    // bracket.
    EXPECT_FALSE(fresh.holdsValue("nothing"));
    EXPECT_FALSE(fresh.holdsValue("broken"));
    EXPECT_FALSE(fresh.holdsValue("missing"));
}

} // namespace
} // namespace nomeva
