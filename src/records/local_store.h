#pragma once

#include "common/json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

// The persistent key-value store: one SQLite file, table nomeva_store(key, value) with JSON
// text values, WAL journal and synchronous=FULL, one transaction per write.
// Parsed values are cached as immutable snapshots and dropped as soon as another connection
// (the CLI beside the window) commits, so repeated reads of large lists cost no parsing.
class LocalStore {
public:
    // Opens or creates the store file; throws StoreError when it is not a usable database.
    explicit LocalStore(const std::filesystem::path& file);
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
    std::vector<std::string> keys();

    // Runs the change inside one immediate transaction; a throw rolls everything back.
    void transact(const std::function<void(StoreTransaction&)>& change);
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
    void clearRows(std::string_view key);
    void writeText(const std::string& key, const std::string* text);
    void exec(const char* sql);
    void refreshCache();
    // Keeps unreadable text aside before it is replaced, so nothing is ever lost silently.
    void quarantineIfInvalid(const std::string& key);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    long long dataVersion_ = -1;
    std::uint64_t revision_ = 0;
    std::map<std::string, std::shared_ptr<Json>, std::less<>> cache_;
    std::set<std::string, std::less<>> invalidKeys_;
};

// Opening at start-up: a file that is not a database or fails its integrity check is moved
// aside under a timestamped name (never deleted) and a fresh store is created.
struct OpenedStore {
    std::unique_ptr<LocalStore> store;
    std::optional<std::filesystem::path> movedAside;
};
OpenedStore openLocalStore(const std::filesystem::path& dataDir, long long nowMs);

// The one calm message shown when the store had to be set aside.
std::string storeMovedAsideMessage(const std::filesystem::path& movedTo);

} // namespace nomeva
