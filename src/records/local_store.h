#pragma once

#include "common/json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace nomeva {

inline constexpr const char* kStoreFileName = "Nomeva_DB.sqlite3";

class LocalStore;

// Reads and writes that commit together, inside one immediate transaction: nobody else can
// write between the read and the write, so concurrent processes lose nothing.
class StoreTransaction {
public:
    // The stored list under the key, read afresh under the write lock (empty when missing).
    Json readList(std::string_view key);
    // Adds one element at the end of a list; the cost does not grow with the list.
    void append(std::string_view key, const Json& element);
    // Replaces the element whose `id` reads as `id`; false when there is none.
    bool updateById(std::string_view key, const std::string& id, const std::function<void(Json&)>& change);
    // Whether an element of the list has this id.
    bool hasId(std::string_view key, const std::string& id);
    void put(std::string_view key, const Json& value);
    void remove(std::string_view key);

private:
    friend class LocalStore;
    explicit StoreTransaction(LocalStore& store) : store_(store) {}
    LocalStore& store_;
    // What the cache must learn after the commit.
    std::vector<std::string> touched_;
    std::vector<std::pair<std::string, Json>> appended_;
    std::vector<std::pair<std::string, Json>> updated_;
    std::vector<std::string> replaced_;
};

struct StoreOpenOptions {
    // How long to wait for another process that holds the file locked.
    int busyTimeoutMs = 5000;
    // An SQLite VFS other than the default (tests inject failures through one).
    std::string vfs;
    // Whether opening reads every page to check it. Without it only the header and the schema
    // are read at open, and StoreFileCheck reads the rest once the first screen is up.
    bool fullCheck = true;
};

// The persistent key-value store: one SQLite file, table nomeva_store(key, value) with JSON
// text values, WAL journal and synchronous=FULL, one transaction per write.
// Parsed values are cached as immutable snapshots and dropped as soon as another connection
// (the CLI beside the window) commits, so repeated reads of large lists cost no parsing.
class LocalStore {
public:
    // Opens or creates the store file. Throws StoreDamagedError when the file is not a database
    // or fails its integrity check, StoreError when it cannot be used right now (disk full,
    // locked, I/O). A file the system keeps read-only opens for reading; writes then fail.
    explicit LocalStore(const std::filesystem::path& file, const StoreOpenOptions& options = {});
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Null when the key is missing or its text is not valid JSON.
    std::shared_ptr<const Json> get(std::string_view key);
    // Whether the key holds valid JSON other than null, checked by SQLite without parsing it
    // here: a start-up check must not pay for reading a large value.
    bool holdsValue(std::string_view key);
    void put(std::string_view key, Json value);
    void remove(std::string_view key);
    // Both in one transaction: either both happen or neither does.
    void putAndRemove(std::string_view key, Json value, std::string_view removedKey);
    std::vector<std::string> keys();
    // The text SQLite holds for the key, bypassing the cache (nothing when missing).
    std::optional<std::string> storedText(std::string_view key);
    bool readOnly() const { return readOnly_; }
    // A consistent copy of the whole store in a new file (which must not exist yet).
    void copyTo(const std::filesystem::path& file);

    // Runs the change inside one immediate transaction; a throw rolls everything back.
    void transact(const std::function<void(StoreTransaction&)>& change);
    // Runs the reads inside one read transaction: they all see the same committed state.
    void readConsistently(const std::function<void()>& reads);

    // The compact summary of each element of a list kept one per row, in stored order, with
    // the row that holds it; nothing when the list is not kept in rows. A summary that is
    // missing (a row written by another program, or an older version) is made from the element
    // and listed in `rebuilt`; an element that does not parse is left out, as get() does.
    struct RowSummaries {
        std::vector<long long> rows;
        Json summaries = Json::array();
        std::vector<long long> rebuilt;
    };
    std::optional<RowSummaries> readRowSummaries(std::string_view key);
    // The elements held in those rows; a row that is gone or does not parse is absent.
    std::map<long long, Json> readRowElements(std::string_view key, const std::vector<long long>& rows);
    // Keeps summaries made on reading, where the rows still lack one; failures are ignored
    // (they are made again on the next read).
    void keepRowSummaries(std::string_view key, const std::vector<long long>& rows);
    // Changes whenever a value may have changed, by this connection or by another process.
    std::uint64_t revision();

    // Called inside the layout migration, just before it commits; a throw stands for a crash.
    // Tests only.
    static std::function<void()>& migrationCommitHookForTests();

    const std::filesystem::path& file() const { return file_; }

private:
    friend class StoreTransaction;
    class Statement;
    // Lists kept one row per element (the session history): a save writes one row.
    static bool isRowList(std::string_view key);
    void migrateRowLists();
    bool holdsRows(std::string_view key);
    Json readRows(std::string_view key);
    void writeRows(std::string_view key, const Json& list);
    void appendRow(std::string_view key, const Json& element);
    void writeSummary(std::string_view key, long long seq, const Json& element);
    void createSummaryTable();
    void fillMissingSummaries();
    void clearRows(std::string_view key);
    void writeText(const std::string& key, const std::string* text);
    void openChecked(const StoreOpenOptions& options);
    void refreshCache();
    // Keeps unreadable text aside before it is replaced, so nothing is ever lost silently.
    // Runs inside the write transaction, so it sees what any other process committed.
    void quarantineIfInvalid(const std::string& key);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    long long dataVersion_ = -1;
    bool summariesKept_ = false;
    std::uint64_t revision_ = 0;
    // Only values that parsed, or that this connection wrote, are ever held here.
    std::map<std::string, std::shared_ptr<Json>, std::less<>> cache_;
};

// Opening at start-up: a file that is not a database or fails its integrity check is moved
// aside under a timestamped name (never deleted) and a fresh store is created. Any other
// failure leaves the file as it is and throws StoreError with storeUnavailableMessage().
struct OpenedStore {
    std::unique_ptr<LocalStore> store;
    std::optional<std::filesystem::path> movedAside;
};
OpenedStore openLocalStore(const std::filesystem::path& dataDir, long long nowMs,
                           const StoreOpenOptions& options = {});

// The check of every page of a store file, on a connection of its own, so it can run on a
// worker thread while the window works; cancel() may be called from any thread.
class StoreFileCheck {
public:
    explicit StoreFileCheck(std::filesystem::path file) : file_(std::move(file)) {}
    StoreFileCheck(const StoreFileCheck&) = delete;
    StoreFileCheck& operator=(const StoreFileCheck&) = delete;
    // False when the file is damaged; nothing when the check could not be made or was cancelled.
    std::optional<bool> run();
    void cancel();

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    bool cancelled_ = false;
};

// After a failed check: the next opening reads every page and sets a damaged file aside.
void requestFullStoreCheck(const std::filesystem::path& dataDir);

// The one calm message shown when the store had to be set aside.
std::string storeMovedAsideMessage(const std::filesystem::path& movedTo);
// The message shown when the check after start-up finds the store damaged.
std::string storeCheckFailedMessage();
// The one calm message shown when the store cannot be opened right now.
std::string storeUnavailableMessage();

} // namespace nomeva
