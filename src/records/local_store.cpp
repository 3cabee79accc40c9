#include "records/local_store.h"

#include "common/time.h"
#include "records/store_error.h"

#include <sqlite3.h>

#include <system_error>

namespace nomeva {

namespace {
const char* kWriteFailed = "Non è stato possibile salvare i dati sul computer.";
const char* kReadFailed = "Non è stato possibile leggere i dati salvati.";
} // namespace

// RAII for one prepared statement.
class LocalStore::Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw StoreError(kReadFailed);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::string_view text)
    {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(stmt_); }
    std::string_view column(int index)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)))
                    : std::string_view{};
    }
    long long columnInt(int index) { return sqlite3_column_int64(stmt_, index); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

LocalStore::LocalStore(const std::filesystem::path& file) : file_(file)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("Non è stato possibile aprire l'archivio dei dati.");
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
        {
            Statement check(db_, "PRAGMA quick_check");
            if (check.step() != SQLITE_ROW || check.column(0) != "ok")
                throw StoreError("L'archivio dei dati è danneggiato.");
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS nomeva_store (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS nomeva_quarantine (key TEXT NOT NULL, value TEXT, setAsideAt TEXT)");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

LocalStore::~LocalStore()
{
    sqlite3_close(db_);
}

void LocalStore::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        throw StoreError("L'archivio dei dati non è utilizzabile.");
    }
}

void LocalStore::refreshCache()
{
    Statement version(db_, "PRAGMA data_version");
    const long long current = version.step() == SQLITE_ROW ? version.columnInt(0) : -1;
    if (current != dataVersion_) {
        cache_.clear();
        invalidKeys_.clear();
        dataVersion_ = current;
    }
}

std::shared_ptr<const Json> LocalStore::get(std::string_view key)
{
    refreshCache();
    if (const auto it = cache_.find(key); it != cache_.end())
        return it->second;
    Statement select(db_, "SELECT value FROM nomeva_store WHERE key = ?1");
    select.bind(1, key);
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return nullptr;
    if (rc != SQLITE_ROW)
        throw StoreError(kReadFailed);
    auto parsed = parseJson(select.column(0));
    if (!parsed) {
        invalidKeys_.emplace(key);
        return nullptr;
    }
    auto value = std::make_shared<const Json>(std::move(*parsed));
    cache_.emplace(std::string(key), value);
    return value;
}

bool LocalStore::holdsValue(std::string_view key)
{
    refreshCache();
    if (const auto it = cache_.find(key); it != cache_.end())
        return !it->second->is_null();
    Statement select(db_, "SELECT json_valid(value) AND value <> 'null' FROM nomeva_store WHERE key = ?1");
    select.bind(1, key);
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        throw StoreError(kReadFailed);
    return select.columnInt(0) != 0;
}

void LocalStore::quarantineIfInvalid(const std::string& key)
{
    // Only keys a read found unreadable are checked; a value written by us always parses.
    if (!invalidKeys_.contains(key))
        return;
    Statement copy(db_, "INSERT INTO nomeva_quarantine (key, value, setAsideAt) "
                        "SELECT key, value, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') FROM nomeva_store WHERE key = ?1");
    copy.bind(1, key);
    if (copy.step() != SQLITE_DONE)
        throw StoreError(kWriteFailed);
}

void LocalStore::writeAll(const std::vector<std::pair<std::string, const std::string*>>& writes)
{
    refreshCache();
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(kWriteFailed);
    try {
        for (const auto& [key, text] : writes) {
            quarantineIfInvalid(key);
            if (text) {
                Statement upsert(db_, "INSERT INTO nomeva_store (key, value) VALUES (?1, ?2) "
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
                upsert.bind(1, key);
                upsert.bind(2, *text);
                if (upsert.step() != SQLITE_DONE)
                    throw StoreError(kWriteFailed);
            } else {
                Statement erase(db_, "DELETE FROM nomeva_store WHERE key = ?1");
                erase.bind(1, key);
                if (erase.step() != SQLITE_DONE)
                    throw StoreError(kWriteFailed);
            }
        }
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw StoreError(kWriteFailed);
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        for (const auto& write : writes)
            cache_.erase(write.first);
        throw;
    }
    for (const auto& write : writes)
        invalidKeys_.erase(write.first);
}

void LocalStore::put(std::string_view key, Json value)
{
    const std::string k(key);
    const std::string text = dumpJson(value);
    writeAll({{k, &text}});
    // Our own commit does not change data_version, so the snapshot stays valid.
    cache_.insert_or_assign(k, std::make_shared<const Json>(std::move(value)));
}

void LocalStore::remove(std::string_view key)
{
    const std::string k(key);
    writeAll({{k, nullptr}});
    cache_.erase(k);
}

void LocalStore::putAndRemove(std::string_view key, Json value, std::string_view removedKey)
{
    const std::string k(key);
    const std::string gone(removedKey);
    const std::string text = dumpJson(value);
    writeAll({{k, &text}, {gone, nullptr}});
    cache_.insert_or_assign(k, std::make_shared<const Json>(std::move(value)));
    cache_.erase(gone);
}

std::vector<std::string> LocalStore::keys()
{
    Statement select(db_, "SELECT key FROM nomeva_store ORDER BY rowid");
    std::vector<std::string> result;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW)
        result.emplace_back(select.column(0));
    if (rc != SQLITE_DONE)
        throw StoreError(kReadFailed);
    return result;
}

void LocalStore::copyTo(const std::filesystem::path& file)
{
    Statement copy(db_, "VACUUM INTO ?1");
    copy.bind(1, file.string());
    if (copy.step() != SQLITE_DONE)
        throw StoreError("Non è stato possibile copiare l'archivio dei dati.");
}

OpenedStore openLocalStore(const std::filesystem::path& dataDir, long long nowMs)
{
    const auto file = dataDir / kStoreFileName;
    try {
        return {std::make_unique<LocalStore>(file), std::nullopt};
    } catch (const StoreError&) {
        if (!std::filesystem::exists(file))
            throw;
    }
    std::string stamp = toIsoTime(nowMs);
    for (char& c : stamp)
        if (c == ':' || c == '.')
            c = '-';
    auto aside = file;
    aside += ".danneggiato-" + stamp;
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec)
        throw StoreError("L'archivio dei dati è danneggiato e non può essere spostato.");
    // The journal files belong to the damaged file; they travel with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        auto side = file;
        side += suffix;
        if (std::filesystem::exists(side)) {
            auto sideAside = aside;
            sideAside += suffix;
            std::filesystem::rename(side, sideAside, ec);
        }
    }
    return {std::make_unique<LocalStore>(file), aside};
}

std::string storeMovedAsideMessage(const std::filesystem::path& movedTo)
{
    return "I dati salvati non erano leggibili: li abbiamo conservati in " + movedTo.string()
        + ". Nomeva riparte con un archivio nuovo.";
}

} // namespace nomeva
