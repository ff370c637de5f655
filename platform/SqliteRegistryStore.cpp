/*
 * Keeps a registry tree in two SQLite tables: keys that point to their parent by id, and values
 * that belong to a key. Operations run their statements through Atomic, which makes sure the store
 * is open and claimed, then joins the transaction opened by Begin or wraps the operation in one of
 * its own. They share the connection, the nesting depth and the failed flag, so once a grouped
 * transaction is lost, its later steps and its Commit report false.
 */
#include "platform/SqliteRegistryStore.h"

#include <sqlite3.h>

#include "platform/SqliteSupport.h"

namespace kolt {

namespace {

constexpr int kApplicationId = 0x4B4C5247;  // "KLRG"
constexpr char kSeparator = '\\';

constexpr char kSchema[] =
    "CREATE TABLE reg_key(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL,"
    " UNIQUE(parent, name));"
    "CREATE TABLE reg_value(key INTEGER NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "PRAGMA application_id = 1263292999;"
    "PRAGMA user_version = 1;";
// The schema text has to spell the id in decimal, and this keeps the two forms equal. If they
// differed, a store would not be recognised when opened again.
static_assert(kApplicationId == 1263292999);

// Cuts a path at the backslashes. An empty part makes the whole path invalid, so "A\B" gives two
// parts, while "A\\B" with a doubled separator, "\A" and "A\" are refused.
bool Split(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    if (path.empty())
        return false;
    size_t start = 0;
    while (true) {
        const size_t end = path.find(kSeparator, start);
        const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty())
            return false;
        parts.push_back(part);
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace

SqliteRegistryStore::SqliteRegistryStore(std::string path, int busyTimeoutMs)
    : path(std::move(path)), busyTimeoutMs(busyTimeoutMs) {}

SqliteRegistryStore::~SqliteRegistryStore() {
    if (db) {
        if (depth > 0)
            Exec("ROLLBACK");
        sqlite3_close_v2(db);
    }
}

bool SqliteRegistryStore::Exec(const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opening is tried once, since the flag is set before the attempt, and a failure there lasts for
// the life of the object. Claiming is tried again on each call until it succeeds, so a store that
// was merely locked can still become usable.
bool SqliteRegistryStore::Ready() {
    if (usable)
        return true;
    if (!opened) {
        opened = true;
        db = OpenPrivately(path, busyTimeoutMs);
    }
    if (!db)
        return false;
    int error = SQLITE_OK;
    return usable = ClaimDatabase(db, kApplicationId, kSchema, error) == SqliteClaim::Ours;
}

// Autocommit being on while depth is above zero means the transaction begun earlier is gone. The
// flag then stays set until the outermost Commit or Rollback, or the next outermost Begin.
bool SqliteRegistryStore::TransactionLost() {
    // SQLite rolls a transaction back by itself on some failures (a full
    // disk, I/O errors); later statements would then commit one by one.
    if (depth > 0 && !failed && sqlite3_get_autocommit(db) != 0)
        failed = true;
    return failed;
}

// Inside Begin/Commit the body joins the open transaction and write has no effect. A body that
// fails there undoes nothing by itself: what it already wrote stays pending until the caller rolls
// back. Outside, the body gets its own transaction and any failure, the COMMIT included, rolls it
// back.
bool SqliteRegistryStore::Atomic(bool write, const std::function<bool()>& body) {
    if (!Ready())
        return false;
    if (depth > 0) {
        if (TransactionLost())
            return false;
        const bool ok = body();
        return ok && !TransactionLost();
    }
    if (!Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"))
        return false;
    const bool ok = body();
    if (ok && Exec("COMMIT"))
        return true;
    Exec("ROLLBACK");
    return false;
}

bool SqliteRegistryStore::Begin(bool write) {
    if (!Ready())
        return false;
    // Only the outermost call talks to SQLite, so its write argument decides the lock for the
    // whole group.
    if (depth == 0) {
        if (!Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"))
            return false;
        failed = false;
    }
    ++depth;
    return true;
}

bool SqliteRegistryStore::Commit() {
    if (depth == 0)
        return false;
    // An inner Commit only counts down, from 2 to 1 for example, and reports whether the
    // transaction still lives; nothing is stored until the outermost one.
    if (--depth > 0)
        return !TransactionLost();
    const bool lost = failed || sqlite3_get_autocommit(db) != 0;
    failed = false;
    if (!lost && Exec("COMMIT"))
        return true;
    Exec("ROLLBACK");
    return false;
}

void SqliteRegistryStore::Rollback() {
    if (depth == 0)
        return;
    // Ends all nesting levels at once: after a rollback at depth 3, the Commit calls of the outer
    // levels find depth 0 and return false.
    depth = 0;
    failed = false;
    Exec("ROLLBACK");
}

// Walks down from parent 0, which stands above the root keys. For "HKEY_LOCAL_MACHINE\SOFTWARE" it
// looks for the first name under 0, then for the second under the id just found. Row ids given by
// SQLite start at 1, so 0 is free to mean not found.
int64_t SqliteRegistryStore::FindKey(const std::string& keyPath) {
    std::vector<std::string> parts;
    if (!Split(keyPath, parts))
        return 0;
    int64_t id = 0;
    for (const auto& part : parts) {
        SqliteStatement find(db, "SELECT id FROM reg_key WHERE parent = ?1 AND name = ?2");
        find.Bind(1, id).BindBlob(2, part);
        const int rc = find.Step();
        if (rc != SQLITE_ROW) {
            // A key that could not be looked for (a store locked by another
            // process) is no missing key: the transaction reads no further.
            if (rc != SQLITE_DONE && depth > 0)
                failed = true;
            return 0;
        }
        id = find.Int(0);
    }
    return id;
}

bool SqliteRegistryStore::KeyExists(const std::string& keyPath) {
    return Atomic(false, [&] { return FindKey(keyPath) != 0; });
}

bool SqliteRegistryStore::CreateKey(const std::string& keyPath) {
    return Atomic(true, [&] {
        std::vector<std::string> parts;
        if (!Split(keyPath, parts))
            return false;
        int64_t id = 0;
        for (const auto& part : parts) {
            SqliteStatement find(db, "SELECT id FROM reg_key WHERE parent = ?1 AND name = ?2");
            find.Bind(1, id).BindBlob(2, part);
            const int rc = find.Step();
            if (rc == SQLITE_ROW) {
                id = find.Int(0);
                continue;
            }
            // Only a clean "no row" may lead to an insert; a lookup that failed says nothing about
            // whether the key exists.
            if (rc != SQLITE_DONE)
                return false;
            SqliteStatement insert(db, "INSERT INTO reg_key(parent, name) VALUES(?1, ?2)");
            insert.Bind(1, id).BindBlob(2, part);
            if (insert.Step() != SQLITE_DONE)
                return false;
            // The new row becomes the parent of the next part.
            id = sqlite3_last_insert_rowid(db);
        }
        return true;
    });
}

bool SqliteRegistryStore::QueryValue(const std::string& key, const std::string& name,
                                     RegistryValue& out) {
    return Atomic(false, [&] {
        const int64_t id = FindKey(key);
        if (id == 0)
            return false;
        SqliteStatement q(db, "SELECT type, data FROM reg_value WHERE key = ?1 AND name = ?2");
        q.Bind(1, id).BindBlob(2, name);
        if (q.Step() != SQLITE_ROW)
            return false;
        // Filled only once a row is there, so a missing value leaves out as it was.
        out.name = name;
        out.type = static_cast<uint32_t>(q.Int(0));
        out.data = q.Bytes(1);
        return true;
    });
}

bool SqliteRegistryStore::SetValue(const std::string& key, const RegistryValue& value) {
    return Atomic(true, [&] {
        const int64_t id = FindKey(key);
        if (id == 0)
            return false;
        // The primary key (key, name) makes this replace an existing value, its type included,
        // instead of adding a second.
        SqliteStatement set(db,
                            "INSERT OR REPLACE INTO reg_value(key, name, type, data)"
                            " VALUES(?1, ?2, ?3, ?4)");
        set.Bind(1, id).BindBlob(2, value.name).Bind(3, value.type);
        set.BindBlob(4, value.data.data(), value.data.size());
        return set.Step() == SQLITE_DONE;
    });
}

bool SqliteRegistryStore::DeleteValue(const std::string& key, const std::string& name) {
    return Atomic(true, [&] {
        const int64_t id = FindKey(key);
        if (id == 0)
            return false;
        SqliteStatement drop(db, "DELETE FROM reg_value WHERE key = ?1 AND name = ?2");
        drop.Bind(1, id).BindBlob(2, name);
        // Deleting no row also ends in SQLITE_DONE, which is why an absent value counts as
        // deleted.
        return drop.Step() == SQLITE_DONE;
    });
}

bool SqliteRegistryStore::DeleteTree(const std::string& keyPath) {
    return Atomic(true, [&] {
        const int64_t id = FindKey(keyPath);
        if (id == 0)
            return false;
        // Starts from the key itself and keeps adding the children of the rows found, down to the
        // leaves.
        static const char kSubtree[] =
            "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
            " SELECT k.id FROM reg_key k JOIN sub ON k.parent = sub.id) ";
        SqliteStatement values(
            db, (std::string(kSubtree) + "DELETE FROM reg_value WHERE key IN (SELECT id FROM sub)")
                    .c_str());
        SqliteStatement keys(
            db, (std::string(kSubtree) + "DELETE FROM reg_key WHERE id IN (SELECT id FROM sub)")
                    .c_str());
        values.Bind(1, id);
        keys.Bind(1, id);
        // Values go first: their subtree is found through reg_key, and once those rows are gone
        // the values of deeper keys could no longer be reached.
        return values.Step() == SQLITE_DONE && keys.Step() == SQLITE_DONE;
    });
}

bool SqliteRegistryStore::EnumSubkeys(const std::string& keyPath, std::vector<std::string>& names) {
    names.clear();
    // Collected aside, so that a read that breaks off halfway leaves the caller an empty list, not
    // a partial one.
    std::vector<std::string> found;
    const bool ok = Atomic(false, [&] {
        const int64_t id = FindKey(keyPath);
        if (id == 0)
            return false;
        SqliteStatement q(db, "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY name");
        q.Bind(1, id);
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW)
            found.push_back(q.Text(0));
        // The loop also ends on an error; only SQLITE_DONE means the list is complete.
        return rc == SQLITE_DONE;
    });
    if (ok)
        names = std::move(found);
    return ok;
}

bool SqliteRegistryStore::EnumValues(const std::string& keyPath,
                                     std::vector<RegistryValue>& values) {
    values.clear();
    std::vector<RegistryValue> found;
    const bool ok = Atomic(false, [&] {
        const int64_t id = FindKey(keyPath);
        if (id == 0)
            return false;
        SqliteStatement q(db,
                          "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY name");
        q.Bind(1, id);
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW) {
            // Text copies the stored bytes by length, so a name with a zero byte in it survives.
            found.push_back({q.Text(0), static_cast<uint32_t>(q.Int(1)), q.Bytes(2)});
        }
        return rc == SQLITE_DONE;
    });
    if (ok)
        values = std::move(found);
    return ok;
}

}  // namespace kolt
