#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "connections/ProfileStore.h"
#include "support/MemoryRegistry.h"

namespace kolt::test {

inline const std::string kConnections = std::string("HKEY_LOCAL_MACHINE\\") + ProfilesKeyPath;

// Keys under the read-only paths refuse every write; atomic: a refused save
// is undone (the file store), else what was written before stays (the
// Windows registry).
struct RefusingRegistry : MemoryRegistry {
    std::vector<std::string> readOnly;
    bool atomic = true;
    std::vector<RegistrySkip> skips;

    bool Refused(const std::string& path) const {
        return std::any_of(readOnly.begin(), readOnly.end(), [&](const std::string& p) {
            return path == p || path.rfind(p + "\\", 0) == 0;
        });
    }
    bool CreateKey(const std::string& path) override {
        return !Refused(path) && MemoryRegistry::CreateKey(path);
    }
    bool SetValue(const std::string& key, const RegistryValue& value) override {
        return !Refused(key) && MemoryRegistry::SetValue(key, value);
    }
    bool DeleteTree(const std::string& path) override {
        return !Refused(path) && MemoryRegistry::DeleteTree(path);
    }
    void Rollback() override {
        if (atomic)
            return MemoryRegistry::Rollback();
        while (Commit()) {
        }
    }
    std::vector<RegistrySkip> TakeSkipped() override { return std::exchange(skips, {}); }
};

}  // namespace kolt::test
