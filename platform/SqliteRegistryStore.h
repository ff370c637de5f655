#pragma once

#include <functional>
#include <string>

#include "platform/IRegistryBackend.h"

struct sqlite3;

namespace kolt {

// The registry in one SQLite file, created on first use. A file that is not
// such a store is never written: every operation on it fails. A transaction
// that SQLite rolled back by itself (a full disk, an I/O error) fails every
// later operation inside Begin/Commit and the Commit: nothing runs on in
// autocommit mode.
class SqliteRegistryStore : public IRegistryBackend {
public:
    static constexpr int kBusyTimeoutMs = 10000;

    explicit SqliteRegistryStore(std::string path, int busyTimeoutMs = kBusyTimeoutMs);
    ~SqliteRegistryStore() override;
    SqliteRegistryStore(const SqliteRegistryStore&) = delete;
    SqliteRegistryStore& operator=(const SqliteRegistryStore&) = delete;

    bool KeyExists(const std::string& path) override;
    bool CreateKey(const std::string& path) override;
    bool QueryValue(const std::string& key, const std::string& name, RegistryValue& out) override;
    bool SetValue(const std::string& key, const RegistryValue& value) override;
    bool DeleteTree(const std::string& path) override;
    bool DeleteValue(const std::string& key, const std::string& name) override;
    bool EnumSubkeys(const std::string& path, std::vector<std::string>& names) override;
    bool EnumValues(const std::string& path, std::vector<RegistryValue>& values) override;
    bool Begin(bool write) override;
    bool Commit() override;
    void Rollback() override;

    const std::string& Path() const { return path; }

protected:
    // The open connection (null before the first operation), for tests that
    // play a damaged disk.
    sqlite3* Connection() const { return db; }

private:
    bool Ready();
    bool Exec(const char* sql);
    // Id of the key at path, 0 when missing or on failure.
    int64_t FindKey(const std::string& path);
    bool Atomic(bool write, const std::function<bool()>& body);
    bool TransactionLost();

    std::string path;
    int busyTimeoutMs;
    sqlite3* db = nullptr;
    bool opened = false;
    bool usable = false;
    int depth = 0;
    bool failed = false;  // the open transaction can only roll back
};

}  // namespace kolt
