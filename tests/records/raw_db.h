#pragma once
// Plain SQL on a store file, as another program or an older version of the application would use it.
#include "common/paths.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace nomeva::testing {

class RawDb {
public:
    explicit RawDb(const std::filesystem::path& file)
    {
        if (sqlite3_open(pathToUtf8(file).c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("open");
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // The first column of the first row: "(none)" when there is no row or it is null.
    std::string text(const std::string& sql)
    {
        std::string out = "(none)";
        query(sql, [&out](sqlite3_stmt* stmt) {
            if (sqlite3_column_text(stmt, 0))
                out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        });
        return out;
    }
    // The first column of the first row as a number: -1 when there is no row.
    long long number(const std::string& sql)
    {
        long long out = -1;
        query(sql, [&out](sqlite3_stmt* stmt) { out = sqlite3_column_int64(stmt, 0); });
        return out;
    }

private:
    template <typename ReadRow>
    void query(const std::string& sql, ReadRow readRow)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        if (sqlite3_step(stmt) == SQLITE_ROW)
            readRow(stmt);
        sqlite3_finalize(stmt);
    }

    sqlite3* db_ = nullptr;
};

} // namespace nomeva::testing
