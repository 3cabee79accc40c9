/*
 * Stores JSON values under string keys in one SQLite file, with the "sessions" list split into one
 * row per element and a summary beside each row. Reads go through an in-memory cache that is
 * dropped once SQLite's data_version shows a commit by another connection. Changes to values run
 * inside transact, which takes the write lock, lets a StoreTransaction write and note the keys it
 * touched, and then patches or drops their cached copies. Opening checks the file, creates the
 * tables, moves an old single-value list into rows and then fills in absent summaries. A damaged
 * file is renamed together with its journals before a new one is started.
 */
#include "records/local_store.h"

#include "common/paths.h"
#include "common/time.h"
#include "records/session_summaries.h"
#include "records/store_error.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace nomeva {

namespace {
const char* kWriteFailed = "Non è stato possibile salvare i dati sul computer.";
const char* kReadFailed = "Non è stato possibile leggere i dati salvati.";
const char* kDamaged = "L'archivio dei dati è danneggiato.";
std::optional<std::string> elementId(const Json& element);
// The value under a list key whose elements live one per row in nomeva_list_rows.
constexpr std::string_view kRowsMarker = R"({"$rows":"nomeva_list_rows"})";

bool isDamage(int rc)
{
    // Extended codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff is 11, which is SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

[[noreturn]] void failOpen(int rc)
{
    // The exception type decides the file's fate: openLocalStore renames the file on
    // StoreDamagedError, while a busy or full disk must not lead there.
    if (isDamage(rc))
        throw StoreDamagedError(kDamaged);
    throw StoreError(storeUnavailableMessage());
}

// Runs one statement to its end; the text of its first row goes to firstValue.
int runToEnd(sqlite3* db, const char* sql, std::string* firstValue = nullptr)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        bool first = true;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (first && firstValue) {
                // A NULL column becomes an empty string, so the caller need not tell it from empty
                // text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                *firstValue = text ? text : "";
            }
            first = false;
        }
        // SQLITE_DONE is folded into SQLITE_OK, so callers compare against one success value for
        // both the prepare and the steps.
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // Finalizing a null statement does nothing, so a failed prepare can leave by the same path.
    sqlite3_finalize(stmt);
    return rc;
}
// Whether every page reads as sound; nothing when the check itself failed (rc says why).
std::optional<bool> checkEveryPage(sqlite3* db, int& rc)
{
    std::string check;
    // The check reads every page; mapped, they are not copied through the page cache first. The
    // mapping ends with the check, so a file cut short under a later read is an error, not a signal.
    if ((rc = runToEnd(db, "PRAGMA mmap_size=1073741824")) != SQLITE_OK)
        return std::nullopt;
    if ((rc = runToEnd(db, "PRAGMA quick_check", &check)) != SQLITE_OK)
        return std::nullopt;
    if ((rc = runToEnd(db, "PRAGMA mmap_size=0")) != SQLITE_OK)
        return std::nullopt;
    // A sound file yields the single row "ok"; otherwise the first row describes a problem. False
    // therefore means the check ran and found damage, which is different from a check that could
    // not run.
    return check == "ok";
}

// The presence of this file beside the store asks the next openLocalStore for a full check.
std::filesystem::path fullCheckMarker(const std::filesystem::path& dataDir)
{
    return dataDir / (std::string(kStoreFileName) + ".da-controllare");
}
} // namespace

// RAII for one prepared statement.
class LocalStore::Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        // On failure SQLite leaves stmt_ null, so nothing leaks even though the destructor does
        // not run for a constructor that throws.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw StoreError(kReadFailed);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::string_view text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so temporaries such as the result
        // of dumpJson may be passed. Parameters count from 1, columns from 0.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(stmt_); }
    // The view points into SQLite's own memory and ends with the next step, reset or finalize;
    // copy or parse it before then. NULL gives an empty view.
    std::string_view column(int index)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)))
                    : std::string_view{};
    }
    void bindInt(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    // A statement that has been stepped must be reset before it takes new bindings. Reset alone
    // keeps the old values, so they are cleared too and a parameter left unbound in the next round
    // is NULL.
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    long long columnInt(int index) { return sqlite3_column_int64(stmt_, index); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

LocalStore::LocalStore(const std::filesystem::path& file, const StoreOpenOptions& options) : file_(file)
{
    std::error_code ec;
    // The error is dropped here because a directory that could not be made shows up as a failed
    // open just after.
    std::filesystem::create_directories(file.parent_path(), ec);
    try {
        openChecked(options);
    } catch (...) {
        // The destructor does not run when a constructor throws, and sqlite3_open_v2 can hand back
        // a handle even when it fails, so the connection is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void LocalStore::openChecked(const StoreOpenOptions& options)
{
    int rc = sqlite3_open_v2(pathToUtf8(file_).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             options.vfs.empty() ? nullptr : options.vfs.c_str());
    if (rc != SQLITE_OK)
        failOpen(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, options.busyTimeoutMs);
    if (options.fullCheck) {
        // An empty result means the check stopped on an error, and rc then separates damage from a
        // passing trouble; a false result is damage found by a check that finished.
        if (const auto sound = checkEveryPage(db_, rc); !sound)
            failOpen(rc);
        else if (!*sound)
            throw StoreDamagedError(kDamaged);
    } else if ((rc = runToEnd(db_, "SELECT count(*) FROM sqlite_schema")) != SQLITE_OK) {
        // The header and the schema: a file that is no database at all fails here.
        failOpen(rc);
    }
    // SQLite can fall back to read-only access when the file does not permit writing, although
    // read-write was requested, so the real state is asked for.
    readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
    if (!readOnly_) {
        std::string mode;
        if ((rc = runToEnd(db_, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK)
            failOpen(rc);
        // Without the log the window and the CLI beside it could block or half-see each other.
        if (mode != "wal")
            throw StoreError(storeUnavailableMessage());
        // With the write-ahead log, FULL syncs the log at each commit, so a commit that has
        // returned survives a power cut.
        if ((rc = runToEnd(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK)
            failOpen(rc);
    }
    // This runs for read-only files too: where the tables exist it changes nothing, and where they
    // are missing the open fails here.
    for (const char* sql : {"CREATE TABLE IF NOT EXISTS nomeva_store (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                            "CREATE TABLE IF NOT EXISTS nomeva_quarantine (key TEXT NOT NULL, value TEXT, setAsideAt TEXT)"})
        if ((rc = runToEnd(db_, sql)) != SQLITE_OK)
            failOpen(rc);
    if (readOnly_)
        return;
    // The primary key gives list order by seq and keeps positions unique within a key; the index
    // serves hasId and updateById, which look rows up by id.
    for (const char* sql : {"CREATE TABLE IF NOT EXISTS nomeva_list_rows (key TEXT NOT NULL, seq INTEGER NOT NULL, "
                            "id TEXT, value TEXT NOT NULL, PRIMARY KEY (key, seq))",
                            "CREATE INDEX IF NOT EXISTS nomeva_list_rows_id ON nomeva_list_rows (key, id)"})
        if ((rc = runToEnd(db_, sql)) != SQLITE_OK)
            failOpen(rc);
    createSummaryTable();
    summariesKept_ = true;
    // Migration comes before the fill because it writes rows with their summaries, leaving the
    // fill just the rows whose summary was dropped or never made. Both need the tables and
    // triggers created above.
    migrateRowLists();
    fillMissingSummaries();
}

// The update trigger matches the old and the new position, so moving a row from seq 3 to seq 7
// drops both summaries. Because a row write fires these triggers, a summary has to be written
// after its row, or it is deleted again.
void LocalStore::createSummaryTable()
{
    // Summaries sit beside the rows, not in them: reading one must not walk a long element.
    // The triggers live in the file, so whoever changes a row (an older version, another
    // program) drops its summary, and no summary can disagree with its element.
    for (const char* sql :
         {"CREATE TABLE IF NOT EXISTS nomeva_list_summaries (key TEXT NOT NULL, seq INTEGER NOT NULL, "
          "summary TEXT NOT NULL, PRIMARY KEY (key, seq))",
          "CREATE TRIGGER IF NOT EXISTS nomeva_list_rows_inserted AFTER INSERT ON nomeva_list_rows BEGIN "
          "DELETE FROM nomeva_list_summaries WHERE key = NEW.key AND seq = NEW.seq; END",
          "CREATE TRIGGER IF NOT EXISTS nomeva_list_rows_changed AFTER UPDATE ON nomeva_list_rows BEGIN "
          "DELETE FROM nomeva_list_summaries WHERE (key = OLD.key AND seq = OLD.seq) OR (key = NEW.key AND seq = NEW.seq); END",
          "CREATE TRIGGER IF NOT EXISTS nomeva_list_rows_deleted AFTER DELETE ON nomeva_list_rows BEGIN "
          "DELETE FROM nomeva_list_summaries WHERE key = OLD.key AND seq = OLD.seq; END"})
        if (const int rc = runToEnd(db_, sql); rc != SQLITE_OK)
            failOpen(rc);
}

void LocalStore::fillMissingSummaries()
{
    for (const char* key : {"sessions"}) {
        std::vector<long long> rows;
        try {
            Statement select(db_, "SELECT r.seq FROM nomeva_list_rows r WHERE r.key = ?1 AND NOT EXISTS "
                                  "(SELECT 1 FROM nomeva_list_summaries s WHERE s.key = r.key AND s.seq = r.seq)");
            select.bind(1, key);
            while (select.step() == SQLITE_ROW)
                rows.push_back(select.columnInt(0));
        } catch (const StoreError&) {
            // A failed lookup does not stop the store from opening, since readRowSummaries can
            // build absent summaries when they are asked for.
            continue;
        }
        keepRowSummaries(key, rows);
    }
}

LocalStore::~LocalStore()
{
    sqlite3_close(db_);
}

void LocalStore::refreshCache()
{
    // data_version moves when another connection commits, not when this one does. If it goes from
    // 2 to 3, the whole cache is dropped and the revision rises by one. Values already handed out
    // stay alive through their shared_ptr.
    Statement version(db_, "PRAGMA data_version");
    const long long current = version.step() == SQLITE_ROW ? version.columnInt(0) : -1;
    if (current != dataVersion_) {
        cache_.clear();
        dataVersion_ = current;
        ++revision_;
    }
}

// Null means either no such key or text that does not parse. The result shares ownership with the
// cache, and transact looks at that sharing before it changes a list in place.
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
    // The stored text is just the marker for a list kept in rows, so the list is put together from
    // them and cached whole.
    if (select.column(0) == kRowsMarker) {
        auto rows = std::make_shared<Json>(readRows(key));
        cache_.emplace(std::string(key), rows);
        return rows;
    }
    // Text that does not parse is not cached. quarantineIfInvalid depends on this, because it
    // takes a cached key as proof of readable text.
    auto parsed = parseJson(select.column(0));
    if (!parsed)
        return nullptr;
    auto value = std::make_shared<Json>(std::move(*parsed));
    cache_.emplace(std::string(key), value);
    return value;
}

bool LocalStore::holdsValue(std::string_view key)
{
    refreshCache();
    if (const auto it = cache_.find(key); it != cache_.end())
        return !it->second->is_null();
    // SQLite judges the text, so a long value is not parsed into the cache just to learn that it
    // exists. Text 'null' gives 1 AND 0, hence false; the row marker is valid JSON, so a list in
    // rows counts as a value even when it is empty.
    Statement select(db_, "SELECT json_valid(value) AND value <> 'null' FROM nomeva_store WHERE key = ?1");
    select.bind(1, key);
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        throw StoreError(kReadFailed);
    return select.columnInt(0) != 0;
}

// Copies unreadable text to the quarantine table before a caller overwrites or deletes it. It has
// to run in the same transaction as that write, so a rollback undoes both the copy and the
// overwrite.
void LocalStore::quarantineIfInvalid(const std::string& key)
{
    // A cached value parsed, or was written here, and nobody has committed since.
    if (cache_.contains(key))
        return;
    Statement select(db_, "SELECT value FROM nomeva_store WHERE key = ?1");
    select.bind(1, key);
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return;
    if (rc != SQLITE_ROW)
        throw StoreError(kWriteFailed);
    // The view stays valid through the insert because select is not stepped again before the
    // function ends.
    const std::string_view old = select.column(0);
    if (isReadableJson(old))
        return;
    Statement copy(db_, "INSERT INTO nomeva_quarantine (key, value, setAsideAt) "
                        "VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
    copy.bind(1, key);
    copy.bind(2, old);
    if (copy.step() != SQLITE_DONE)
        throw StoreError(kWriteFailed);
}

// A null text deletes the key. Runs inside transact, which provides the atomicity and updates the
// cache.
void LocalStore::writeText(const std::string& key, const std::string* text)
{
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
    // The key now holds plain text or nothing, so rows left from a former list would belong to no
    // value. Deleting them drops their summaries through the trigger.
    if (isRowList(key))
        clearRows(key);
}

void LocalStore::put(std::string_view key, Json value)
{
    const std::string k(key);
    // The lambda borrows value, so it can be moved into the cache afterwards. If transact throws,
    // that step is skipped and the cache does not show a value that was not saved.
    transact([&](StoreTransaction& tx) { tx.put(k, value); });
    // Our own commit does not change data_version, so the snapshot stays valid.
    cache_.insert_or_assign(k, std::make_shared<Json>(std::move(value)));
}

void LocalStore::remove(std::string_view key)
{
    // The transaction notes the key as replaced, which makes transact drop the cached copy after
    // the commit.
    transact([&](StoreTransaction& tx) { tx.remove(key); });
}

void LocalStore::putAndRemove(std::string_view key, Json value, std::string_view removedKey)
{
    const std::string k(key);
    // One transaction covers both changes, so other connections see the old pair or the new pair,
    // never a state in between.
    transact([&](StoreTransaction& tx) {
        tx.put(k, value);
        tx.remove(removedKey);
    });
    cache_.insert_or_assign(k, std::make_shared<Json>(std::move(value)));
}

std::vector<std::string> LocalStore::keys()
{
    // Overwriting is an upsert that keeps the rowid, so a key holds its place in this order when
    // its value changes.
    Statement select(db_, "SELECT key FROM nomeva_store ORDER BY rowid");
    std::vector<std::string> result;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW)
        result.emplace_back(select.column(0));
    if (rc != SQLITE_DONE)
        throw StoreError(kReadFailed);
    return result;
}

// Returns the raw text without parsing it or using the cache, so unreadable values come back too.
// For a list kept in rows this is the marker, not the list.
std::optional<std::string> LocalStore::storedText(std::string_view key)
{
    Statement select(db_, "SELECT value FROM nomeva_store WHERE key = ?1");
    select.bind(1, key);
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw StoreError(kReadFailed);
    return std::string(select.column(0));
}

void LocalStore::copyTo(const std::filesystem::path& file)
{
    // VACUUM INTO writes a consistent copy that includes commits still in the log. It fails inside
    // an open transaction, and also when the target already exists with content.
    Statement copy(db_, "VACUUM INTO ?1");
    copy.bind(1, pathToUtf8(file));
    if (copy.step() != SQLITE_DONE)
        throw StoreError("Non è stato possibile copiare l'archivio dei dati.");
}

// ---- Lists kept one row per element -------------------------------------------------------

bool LocalStore::isRowList(std::string_view key)
{
    // migrateRowLists and fillMissingSummaries repeat this name in their own key lists, and
    // writeSummary applies the session summary to whatever key it gets. Another row list means
    // changing those places as well.
    return key == "sessions";
}

std::function<void()>& LocalStore::migrationCommitHookForTests()
{
    // One hook is shared by all stores in the process. It runs after the migration's writes and
    // before the commit, so an exception from it rolls the migration back.
    static std::function<void()> hook;
    return hook;
}

// Reads the file rather than the cache, so inside a transaction it already sees a marker written a
// moment earlier by the same transaction.
bool LocalStore::holdsRows(std::string_view key)
{
    Statement select(db_, "SELECT value FROM nomeva_store WHERE key = ?1");
    select.bind(1, key);
    const int rc = select.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw StoreError(kReadFailed);
    return rc == SQLITE_ROW && select.column(0) == kRowsMarker;
}

Json LocalStore::readRows(std::string_view key)
{
    Statement select(db_, "SELECT value FROM nomeva_list_rows WHERE key = ?1 ORDER BY seq");
    select.bind(1, key);
    Json list = Json::array();
    int rc;
    while ((rc = select.step()) == SQLITE_ROW)
        // A row that no longer parses stays in the file untouched; the list shows the rest.
        if (auto element = parseJson(select.column(0)))
            list.push_back(std::move(*element));
    if (rc != SQLITE_DONE)
        throw StoreError(kReadFailed);
    return list;
}

namespace {
// The element's id as text, for finding its row again.
std::optional<std::string> elementId(const Json& element)
{
    // Text and integer ids share one form: "7" and 7 both give "7" and match each other.
    // Fractions, other types and a missing id give nothing, so such elements cannot be found by
    // id.
    if (!element.is_object())
        return std::nullopt;
    const auto it = element.find("id");
    if (it == element.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return it->dump();
    return std::nullopt;
}
} // namespace

void LocalStore::clearRows(std::string_view key)
{
    // The delete trigger removes the matching summaries, so they need no statement of their own.
    Statement erase(db_, "DELETE FROM nomeva_list_rows WHERE key = ?1");
    erase.bind(1, key);
    if (erase.step() != SQLITE_DONE)
        throw StoreError(kWriteFailed);
}

void LocalStore::appendRow(std::string_view key, const Json& element)
{
    long long seq = 0;
    {
        // The number is worked out inside the insert and under the write lock, so two writers
        // cannot pick the same one. Rows 1, 2 and 5 give 6; an empty list starts at 1.
        Statement insert(db_, "INSERT INTO nomeva_list_rows (key, seq, id, value) VALUES (?1, "
                              "(SELECT COALESCE(MAX(seq), 0) + 1 FROM nomeva_list_rows WHERE key = ?1), ?2, ?3) "
                              "RETURNING seq");
        insert.bind(1, key);
        const auto id = elementId(element);
        // Without an id the parameter stays unbound and is stored as NULL, which no lookup by id
        // matches.
        if (id)
            insert.bind(2, *id);
        insert.bind(3, dumpJson(element));
        if (insert.step() != SQLITE_ROW)
            throw StoreError(kWriteFailed);
        seq = insert.columnInt(0);
        // RETURNING delivers the row on the first step; the second step brings the statement to
        // its end and reports a late failure.
        if (insert.step() != SQLITE_DONE)
            throw StoreError(kWriteFailed);
    }
    // This follows the insert because the insert trigger deletes any summary at this position.
    writeSummary(key, seq, element);
}

void LocalStore::writeSummary(std::string_view key, long long seq, const Json& element)
{
    Statement upsert(db_, "INSERT OR REPLACE INTO nomeva_list_summaries (key, seq, summary) VALUES (?1, ?2, ?3)");
    upsert.bind(1, key);
    upsert.bindInt(2, seq);
    upsert.bind(3, dumpJson(summarizeSessionForStatistics(element)));
    if (upsert.step() != SQLITE_DONE)
        throw StoreError(kWriteFailed);
}

// Replaces the whole list and numbers it from 1 again. The caller must hold a transaction, since
// between the clearing and the last insert the list is incomplete.
void LocalStore::writeRows(std::string_view key, const Json& list)
{
    const std::string k(key);
    quarantineIfInvalid(k);
    clearRows(key);
    for (const auto& element : list)
        appendRow(key, element);
    // The marker is written even for an empty list, which then reads back as an empty array and
    // not as a missing key.
    Statement upsert(db_, "INSERT INTO nomeva_store (key, value) VALUES (?1, ?2) "
                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key);
    upsert.bind(2, kRowsMarker);
    if (upsert.step() != SQLITE_DONE)
        throw StoreError(kWriteFailed);
}

void LocalStore::migrateRowLists()
{
    for (const char* key : {"sessions"}) {
        std::optional<Json> list;
        {
            Statement select(db_, "SELECT value FROM nomeva_store WHERE key = ?1");
            select.bind(1, key);
            // Skips a key that is absent, unreadable at the moment or already in rows, so running
            // this at each open costs one lookup.
            if (select.step() != SQLITE_ROW || select.column(0) == kRowsMarker)
                continue;
            list = parseJson(select.column(0));
        }
        // Text that does not parse keeps its place; the next write sets it aside as usual.
        if (!list || !list->is_array())
            continue;
        try {
            transact([&](StoreTransaction&) {
                writeRows(key, *list);
                if (const auto& hook = migrationCommitHookForTests())
                    hook();
            });
        } catch (const std::exception&) {
            // The old value is still there and still read; the next write of the list migrates it.
        }
    }
}

// Returns rows and summaries as parallel lists, or nothing when the key is not kept in rows. The
// numbers in rebuilt are summaries made just now and not stored; they are in the form
// keepRowSummaries takes. Call it inside readConsistently if the two reads below must see the same
// state.
std::optional<LocalStore::RowSummaries> LocalStore::readRowSummaries(std::string_view key)
{
    // A file opened read-only may predate the summaries.
    if (!summariesKept_ || !isRowList(key) || !holdsRows(key))
        return std::nullopt;
    RowSummaries out;
    std::vector<std::size_t> missing;
    {
        Statement select(db_, "SELECT r.seq, s.summary FROM nomeva_list_rows r LEFT JOIN nomeva_list_summaries s "
                              "ON s.key = r.key AND s.seq = r.seq WHERE r.key = ?1 ORDER BY r.seq");
        select.bind(1, key);
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            out.rows.push_back(select.columnInt(0));
            auto summary = parseJson(select.column(1));
            // missing holds positions in the lists, not seq numbers, while the null placeholder
            // below keeps both lists the same length.
            if (!summary)
                missing.push_back(out.rows.size() - 1);
            out.summaries.push_back(summary ? std::move(*summary) : Json(nullptr));
        }
        if (rc != SQLITE_DONE)
            throw StoreError(kReadFailed);
    }
    if (missing.empty())
        return out;
    std::vector<long long> rows;
    for (const auto index : missing)
        rows.push_back(out.rows[index]);
    const auto elements = readRowElements(key, rows);
    // Suppose rows 1, 2 and 3, where 2 and 3 have no summary and 3 does not parse. missing is {1,
    // 2}, readRowElements returns row 2 alone, and gone marks position 2. The result has rows {1,
    // 2} and rebuilt {2}. A row deleted between the two reads is left out in the same way.
    std::vector<bool> gone(out.rows.size(), false);
    for (const auto index : missing) {
        const auto it = elements.find(out.rows[index]);
        if (it == elements.end()) {
            gone[index] = true;
            continue;
        }
        out.summaries[index] = summarizeSessionForStatistics(it->second);
        out.rebuilt.push_back(out.rows[index]);
    }
    RowSummaries kept;
    kept.rebuilt = std::move(out.rebuilt);
    for (std::size_t i = 0; i < out.rows.size(); ++i)
        if (!gone[i]) {
            kept.rows.push_back(out.rows[i]);
            kept.summaries.push_back(std::move(out.summaries[i]));
        }
    return kept;
}

// Rows that are absent or do not parse are left out of the map without an error, so callers must
// look each number up and not assume it is there.
std::map<long long, Json> LocalStore::readRowElements(std::string_view key, const std::vector<long long>& rows)
{
    std::map<long long, Json> out;
    Statement select(db_, "SELECT value FROM nomeva_list_rows WHERE key = ?1 AND seq = ?2");
    for (const long long row : rows) {
        select.reset();
        select.bind(1, key);
        select.bindInt(2, row);
        const int rc = select.step();
        if (rc == SQLITE_ROW) {
            if (auto element = parseJson(select.column(0)))
                out.emplace(row, std::move(*element));
        } else if (rc != SQLITE_DONE) {
            throw StoreError(kReadFailed);
        }
    }
    return out;
}

void LocalStore::keepRowSummaries(std::string_view key, const std::vector<long long>& rows)
{
    // Stored summaries are just a saving of work, so a store that cannot write leaves them out and
    // its reads build them again.
    if (readOnly_ || rows.empty())
        return;
    try {
        transact([&](StoreTransaction&) {
            // Made afresh under the write lock, from the elements as they are now.
            for (const auto& [row, element] : readRowElements(key, rows))
                writeSummary(key, row, element);
        });
    } catch (const StoreError&) {
        // Made again on the next read.
    }
}

void LocalStore::readConsistently(const std::function<void()>& reads)
{
    // Autocommit is off while a transaction is open. A second BEGIN would fail, and the open
    // transaction already gives the reads one view.
    if (sqlite3_get_autocommit(db_) == 0) {
        reads();
        return;
    }
    // A plain BEGIN takes no write lock; the snapshot starts at the first read and holds for the
    // rest. reads must not call transact, whose own BEGIN would fail in here.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(kReadFailed);
    try {
        reads();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

std::uint64_t LocalStore::revision()
{
    // Refreshing first counts commits by other connections. An unchanged number means no commit
    // was noticed, but a higher one does not prove a different value, because a rollback raises it
    // too.
    refreshCache();
    return revision_;
}

void LocalStore::transact(const std::function<void(StoreTransaction&)>& change)
{
    // IMMEDIATE takes the write lock before anything is read, so what change reads cannot be
    // outdated by another writer before it writes. It waits up to the busy timeout. Calls do not
    // nest, since BEGIN fails inside a transaction.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(kWriteFailed);
    StoreTransaction tx(*this);
    try {
        // Under the write lock: every commit of another process is visible from here on.
        refreshCache();
        change(tx);
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw StoreError(kWriteFailed);
    } catch (...) {
        // A failed COMMIT can leave the transaction open, so it is rolled back here as well;
        // otherwise the next BEGIN would fail.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // A get during the change may have cached text that was then rolled back, so the touched
        // keys are read again from the file.
        for (const auto& key : tx.touched_)
            cache_.erase(key);
        ++revision_;
        throw;
    }
    ++revision_;
    std::sort(tx.touched_.begin(), tx.touched_.end());
    // Each key must come up once. Two appends to one list note its key twice, and without this
    // both elements would be pushed in both rounds, giving four instead of two. Sorting first puts
    // the duplicates side by side, as unique needs.
    tx.touched_.erase(std::unique(tx.touched_.begin(), tx.touched_.end()), tx.touched_.end());
    for (const auto& key : tx.touched_) {
        const auto it = cache_.find(key);
        if (it == cache_.end())
            continue;
        // A list nobody else holds grows in place: ten years of history are not copied per save.
        bool kept = it->second.use_count() == 1 && it->second->is_array()
            && std::find(tx.replaced_.begin(), tx.replaced_.end(), key) == tx.replaced_.end();
        // Appends are replayed before updates, so an element added and then changed in the same
        // transaction is found by the loop below.
        for (auto& [k, element] : tx.appended_)
            if (k == key && kept)
                it->second->push_back(element);
        for (auto& [k, element] : tx.updated_) {
            if (k != key || !kept)
                continue;
            // Each update has to find its element again to keep the cached list; one miss drops
            // the whole list, and later updates are skipped.
            kept = false;
            // This is the id after the change. If it became one that no cached element has,
            // nothing matches and the list is read again from the file.
            const auto id = elementId(element);
            for (auto& stored : *it->second)
                if (id && elementId(stored) == id) {
                    stored = element;
                    kept = true;
                    break;
                }
        }
        // Also reached when someone else still holds the list: their copy stays as it was, and the
        // next get loads a new one.
        if (!kept)
            cache_.erase(it);
    }
}

// Answers from the index for a list in rows and by scanning otherwise. Both read the file through
// this connection, so elements added earlier in the transaction count.
bool StoreTransaction::hasId(std::string_view key, const std::string& id)
{
    if (LocalStore::isRowList(key) && store_.holdsRows(key)) {
        LocalStore::Statement select(store_.db_, "SELECT 1 FROM nomeva_list_rows WHERE key = ?1 AND id = ?2 LIMIT 1");
        select.bind(1, key);
        select.bind(2, id);
        const int rc = select.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw StoreError(kReadFailed);
        return rc == SQLITE_ROW;
    }
    for (const auto& element : readList(key))
        if (elementId(element) == id)
            return true;
    return false;
}

// A missing key, unreadable text and a value that is not an array all read as an empty list. Skips
// the cache, so the transaction sees its own writes.
Json StoreTransaction::readList(std::string_view key)
{
    if (LocalStore::isRowList(key) && store_.holdsRows(key))
        return store_.readRows(key);
    LocalStore::Statement select(store_.db_, "SELECT value FROM nomeva_store WHERE key = ?1");
    select.bind(1, key);
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return Json::array();
    if (rc != SQLITE_ROW)
        throw StoreError(kReadFailed);
    auto parsed = parseJson(select.column(0));
    return parsed && parsed->is_array() ? std::move(*parsed) : Json::array();
}

void StoreTransaction::append(std::string_view key, const Json& element)
{
    const std::string k(key);
    // Noted before any write, so a failure further down still makes transact drop the cached copy.
    touched_.push_back(k);
    if (!LocalStore::isRowList(key) || !store_.holdsRows(key)) {
        // Still in the old layout (or a plain list): move it to rows in this same transaction.
        Json list = readList(key);
        list.push_back(element);
        if (LocalStore::isRowList(key))
            store_.writeRows(key, list);
        else
        {
            const std::string text = dumpJson(list);
            store_.writeText(k, &text);
        }
        // The list was rewritten as a whole, so transact must drop its cached copy and not push
        // the element onto it.
        replaced_.push_back(k);
        return;
    }
    // Adds one row whatever the length of the list, and the entry in appended_ lets transact grow
    // the cached copy to match.
    store_.appendRow(key, element);
    appended_.emplace_back(k, element);
}

// Changes the first element with this id and returns false, without calling change, when there is
// none. For a list in rows just that row is rewritten; otherwise the whole list is read, changed
// and put back.
bool StoreTransaction::updateById(std::string_view key, const std::string& id, const std::function<void(Json&)>& change)
{
    const std::string k(key);
    if (!LocalStore::isRowList(key) || !store_.holdsRows(key)) {
        Json list = readList(key);
        for (auto& element : list)
            if (elementId(element) == id) {
                change(element);
                touched_.push_back(k);
                replaced_.push_back(k);
                put(key, list);
                return true;
            }
        return false;
    }
    // Ids are not unique in the table; with duplicates, the row with the lowest seq is the one
    // changed.
    LocalStore::Statement select(store_.db_, "SELECT seq, value FROM nomeva_list_rows WHERE key = ?1 AND id = ?2 ORDER BY seq");
    select.bind(1, key);
    select.bind(2, id);
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        throw StoreError(kReadFailed);
    const long long seq = select.columnInt(0);
    auto element = parseJson(select.column(1));
    // A row that no longer parses counts as not found, and its text is left as it is.
    if (!element)
        return false;
    change(*element);
    LocalStore::Statement update(store_.db_, "UPDATE nomeva_list_rows SET value = ?1, id = ?2 WHERE key = ?3 AND seq = ?4");
    update.bind(1, dumpJson(*element));
    // The change may have altered or removed the id, so the column is written again with it;
    // without an id it becomes NULL.
    const auto newId = elementId(*element);
    if (newId)
        update.bind(2, *newId);
    update.bind(3, key);
    update.bindInt(4, seq);
    if (update.step() != SQLITE_DONE)
        throw StoreError(kWriteFailed);
    // After the value: its trigger has just dropped the old summary.
    store_.writeSummary(key, seq, *element);
    touched_.push_back(k);
    updated_.emplace_back(k, std::move(*element));
    return true;
}

void StoreTransaction::put(std::string_view key, const Json& value)
{
    const std::string k(key);
    touched_.push_back(k);
    replaced_.push_back(k);
    // An array under a row-list key goes to rows. Any other value, such as an object, is stored as
    // text, and writeText then clears the old rows.
    if (LocalStore::isRowList(key) && value.is_array()) {
        store_.writeRows(key, value);
        return;
    }
    const std::string text = dumpJson(value);
    store_.writeText(k, &text);
}

void StoreTransaction::remove(std::string_view key)
{
    const std::string k(key);
    touched_.push_back(k);
    replaced_.push_back(k);
    // Deleting an absent key succeeds. Unreadable text is still copied to the quarantine first,
    // and a row list loses its rows as well.
    store_.writeText(k, nullptr);
}

// Checks the file on a read-only connection of its own. True is sound, false is damaged, and
// nothing means no verdict: the check was cancelled, the file did not open, or another error
// stopped it.
std::optional<bool> StoreFileCheck::run()
{
    {
        // Opening under the lock means cancel finds either no connection or one that is ready to
        // interrupt.
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return std::nullopt;
        if (sqlite3_open_v2(pathToUtf8(file_).c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr)
            != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return std::nullopt;
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 5000);
    }
    int rc = SQLITE_OK;
    // The check runs without the lock; holding it would make cancel wait until the whole file had
    // been read.
    auto sound = checkEveryPage(db_, rc);
    // Damage can also stop the check with an error code, and that counts as a verdict. An
    // interrupt is code 9, not damage, so it stays without one.
    if (!sound && isDamage(rc))
        sound = false;
    // Closing under the lock keeps cancel from interrupting a connection that is already gone.
    std::lock_guard lock(mutex_);
    sqlite3_close(db_);
    db_ = nullptr;
    return cancelled_ ? std::nullopt : sound;
}

void StoreFileCheck::cancel()
{
    std::lock_guard lock(mutex_);
    // The flag is not cleared again here, so a cancel that comes before run makes run return at
    // once. The interrupt below ends a check already under way.
    cancelled_ = true;
    if (db_)
        sqlite3_interrupt(db_);
}

void requestFullStoreCheck(const std::filesystem::path& dataDir)
{
    // The temporary stream is closed at the end of the statement. openLocalStore tests whether the
    // file exists and does not read its content.
    std::ofstream(fullCheckMarker(dataDir)) << "1\n";
}

OpenedStore openLocalStore(const std::filesystem::path& dataDir, long long nowMs, const StoreOpenOptions& options)
{
    const auto file = dataDir / kStoreFileName;
    const auto marker = fullCheckMarker(dataDir);
    std::error_code ec;
    // The marker changes a copy, so the new store made after damage opens with the caller's own
    // options.
    StoreOpenOptions opening = options;
    if (std::filesystem::exists(marker, ec))
        opening.fullCheck = true;
    try {
        OpenedStore opened{std::make_unique<LocalStore>(file, opening), std::nullopt};
        // Removed after a successful open and no sooner: if the open fails because the file is
        // busy, say, the request stays for the next start.
        if (opening.fullCheck)
            std::filesystem::remove(marker, ec);
        return opened;
    } catch (const StoreDamagedError&) {
        // Only damage is a reason to set the file aside; the catch clause lets all else through.
    }
    std::string stamp = toIsoTime(nowMs);
    // Colons are not allowed in Windows file names, so a time such as 10:30:00.250 becomes
    // 10-30-00-250.
    for (char& c : stamp)
        if (c == ':' || c == '.')
            c = '-';
    auto aside = file;
    aside += ".danneggiato-" + stamp;
    // The failed constructor has already closed its connection, so this process no longer holds
    // the file open while it is renamed.
    std::filesystem::rename(file, aside, ec);
    // Throwing here leaves the damaged file under its own name and opens no new store over it.
    if (ec)
        throw StoreError("L'archivio dei dati è danneggiato e non può essere spostato.");
    // The journal files belong to the damaged file; they travel with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        auto side = file;
        side += suffix;
        if (std::filesystem::exists(side)) {
            auto sideAside = aside;
            // The suffix goes after the new name because SQLite looks for the log under the
            // database name plus "-wal"; opening the moved file later can then still find it.
            sideAside += suffix;
            std::filesystem::rename(side, sideAside, ec);
        }
    }
    OpenedStore fresh{std::make_unique<LocalStore>(file, options), aside};
    // The marker referred to the damaged file. It is removed after the new store has opened, so a
    // failure there keeps the request.
    std::filesystem::remove(marker, ec);
    return fresh;
}

std::string storeCheckFailedMessage()
{
    // openLocalStore carries out what this text announces, once the marker from
    // requestFullStoreCheck or its own schema read leads it to the damage.
    return "I dati salvati risultano danneggiati. Alla prossima apertura Nomeva li conserverà da parte, senza "
           "cancellarli, e ripartirà con un archivio nuovo.";
}

std::string storeMovedAsideMessage(const std::filesystem::path& movedTo)
{
    return "I dati salvati non erano leggibili: li abbiamo conservati in " + pathToUtf8(movedTo)
        + ". Nomeva riparte con un archivio nuovo.";
}

std::string storeUnavailableMessage()
{
    // Used for open failures other than damage. The text says the data is intact, which fits
    // because those paths do not rename the file.
    return "In questo momento non è possibile aprire i dati salvati. Sono rimasti intatti: libera spazio sul "
           "disco o chiudi le altre copie di Nomeva, poi riprova.";
}

} // namespace nomeva
