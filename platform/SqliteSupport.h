#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kolt {

// A prepared statement, finalized on scope exit.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
    }
    ~SqliteStatement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
    sqlite3_stmt* Get() const { return stmt; }
    SqliteStatement& Bind(int i, int64_t v) {
        if (stmt)
            sqlite3_bind_int64(stmt, i, v);
        return *this;
    }
    SqliteStatement& BindBlob(int i, const void* data, size_t n) {
        // A zero-length blob still binds as a blob, not as NULL.
        if (stmt)
            sqlite3_bind_blob64(stmt, i, n ? data : "", n, SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& BindBlob(int i, const std::string& s) {
        return BindBlob(i, s.data(), s.size());
    }
    int Step() { return stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }
    int64_t Int(int col) { return sqlite3_column_int64(stmt, col); }
    std::string Text(int col) {
        const void* p = sqlite3_column_blob(stmt, col);
        const int n = sqlite3_column_bytes(stmt, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    std::vector<uint8_t> Bytes(int col) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, col));
        const int n = sqlite3_column_bytes(stmt, col);
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt* stmt = nullptr;
};

// Creates the file privately if it is missing and opens it for reading and
// writing, with the busy time-out and extended result codes; null when it
// cannot be opened.
sqlite3* OpenPrivately(const std::string& path, int busyTimeoutMs);

// What a database is to the store that owns databases of applicationId.
enum class SqliteClaim { Ours, Foreign, Failed };
// Ours when it carries applicationId, or was empty (no tables, no owner) and
// now holds schema; Foreign when it is anything else, left untouched; Failed
// with the SQLite code in error when it cannot be read or written (locked,
// not a database, full).
SqliteClaim ClaimDatabase(sqlite3* db, int applicationId, const char* schema, int& error);

}  // namespace kolt
