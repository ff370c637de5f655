#pragma once

#include <string>

#include "platform/IRegistryBackend.h"

namespace kolt {

// The Windows registry behind the store's interface: HKEY_LOCAL_MACHINE, or
// a subkey of it standing in for it (tests give one of their own). The
// registry has no transactions: Begin and Commit only group, and Rollback
// cannot undo what was written. Names compare without letter case.
class Win32RegistryBackend : public IRegistryBackend {
public:
    explicit Win32RegistryBackend(std::string rootSubkey = {});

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

private:
    // The subkey of HKEY_LOCAL_MACHINE for a full path; false when the path
    // is not under the root.
    bool Subkey(const std::string& path, std::string& subkey) const;

    std::string rootSubkey;
    int depth = 0;
};

}  // namespace kolt
