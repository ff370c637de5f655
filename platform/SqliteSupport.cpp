/*
 * Opens SQLite files and decides whether a store may use them. A caller opens with OpenPrivately,
 * then passes the connection to ClaimDatabase, which recognises its own application id or writes
 * the schema into an empty database.
 */
#include "platform/SqliteSupport.h"

#include "platform/PrivateFile.h"

namespace kolt {

namespace {
bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
}  // namespace

sqlite3* OpenPrivately(const std::string& path, int busyTimeoutMs) {
    // Comes before the open, because SQLite would otherwise create the file itself with its
    // default mode.
    CreatePrivately(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a connection, which must be closed; null is accepted
        // too.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

SqliteClaim ClaimDatabase(sqlite3* db, int applicationId, const char* schema, int& error) {
    error = SQLITE_OK;
    {
        SqliteStatement id(db, "PRAGMA application_id");
        if (!id || id.Step() != SQLITE_ROW) {
            error = sqlite3_errcode(db);  // not a database, or locked
            return SqliteClaim::Failed;
        }
        if (id.Int(0) == applicationId)
            return SqliteClaim::Ours;
    }
    // Only an empty file, or a database with no tables and no owner (id 0),
    // is claimed; anything else is left untouched.
    if (!Exec(db, "BEGIN IMMEDIATE")) {
        error = sqlite3_errcode(db);
        return SqliteClaim::Failed;
    }
    SqliteClaim claim = SqliteClaim::Failed;
    {
        SqliteStatement count(db, "SELECT count(*) FROM sqlite_master");
        // Asked again under the write lock, since another process may have claimed the file after
        // the first look.
        SqliteStatement id(db, "PRAGMA application_id");
        if (count && count.Step() == SQLITE_ROW && id && id.Step() == SQLITE_ROW) {
            if (id.Int(0) == applicationId) {
                claim = SqliteClaim::Ours;  // another instance claimed it meanwhile
            } else if (id.Int(0) == 0 && count.Int(0) == 0) {
                // The schema must set the application id itself, or the next open would find
                // tables without an owner and call the file foreign.
                claim = Exec(db, schema) ? SqliteClaim::Ours : SqliteClaim::Failed;
            } else {
                claim = SqliteClaim::Foreign;
            }
        }
    }
    if (claim == SqliteClaim::Ours && Exec(db, "COMMIT"))
        return claim;
    // Read before the ROLLBACK, which would overwrite the code.
    if (claim != SqliteClaim::Foreign)
        error = sqlite3_errcode(db);
    Exec(db, "ROLLBACK");
    return claim == SqliteClaim::Foreign ? claim : SqliteClaim::Failed;
}

}  // namespace kolt
