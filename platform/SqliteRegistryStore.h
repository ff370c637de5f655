#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/IRegistryBackend.h"

struct sqlite3;

namespace kolt {

// The registry in one SQLite file, created on first use. A file that is not
// such a store is never written: every operation on it fails.
class SqliteRegistryStore : public IRegistryBackend {
public:
    static constexpr int kBusyTimeoutMs = 10000;

    explicit SqliteRegistryStore(std::string path);
    ~SqliteRegistryStore() override;
    SqliteRegistryStore(const SqliteRegistryStore&) = delete;
    SqliteRegistryStore& operator=(const SqliteRegistryStore&) = delete;

    bool KeyExists(const std::string& path) override;
    bool CreateKey(const std::string& path) override;
    bool QueryValue(const std::string& key, const std::string& name, RegistryValue& out) override;
    bool SetValue(const std::string& key, const RegistryValue& value) override;
    bool DeleteTree(const std::string& path) override;
    bool EnumSubkeys(const std::string& path, std::vector<std::string>& names) override;
    bool EnumValues(const std::string& path, std::vector<RegistryValue>& values) override;
    bool Begin(bool write) override;
    bool Commit() override;
    void Rollback() override;

    const std::string& Path() const { return path; }

private:
    bool Ready();
    bool Exec(const char* sql);
    // Id of the key at path, 0 when missing or on failure.
    int64_t FindKey(const std::string& path);
    bool Atomic(bool write, const std::function<bool()>& body);

    std::string path;
    sqlite3* db = nullptr;
    bool opened = false;
    bool usable = false;
    int depth = 0;
};

}  // namespace kolt
