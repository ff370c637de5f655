#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolt {

// The one root key of every registry path.
constexpr char kRegistryRoot[] = "HKEY_LOCAL_MACHINE";

// Registry value types, with the numbers the registry gives them.
enum RegistryType : uint32_t {
    kRegNone = 0,
    kRegString = 1,
    kRegExpandString = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiString = 7,
};

struct RegistryValue {
    std::string name;  // bytes, as stored
    uint32_t type = kRegNone;
    std::vector<uint8_t> data;
    bool operator==(const RegistryValue&) const = default;
};

// A name or a text in the store that has no CP1251 form (another tool wrote
// it): passed over, never changed, and kept for the caller to report.
struct RegistrySkip {
    enum class Kind { Subkey, ValueName, ValueData };
    Kind kind = Kind::Subkey;
    std::string key;   // the full path of the key it is in, as stored
    std::string name;  // the subkey's or value's name, UTF-8
    bool operator==(const RegistrySkip&) const = default;
};

// A registry-shaped store: keys with subkeys and typed values. Paths are full
// ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), backslash-separated; names compare
// byte for byte. Every operation is atomic on its own; Begin/Commit group
// several into one (nesting counts, the outermost pair is the transaction).
// Any failure, including a store that cannot be read or written, is false.
class IRegistryBackend {
public:
    virtual ~IRegistryBackend() = default;
    virtual bool KeyExists(const std::string& path) = 0;
    // Creates the key and every missing key on its path.
    virtual bool CreateKey(const std::string& path) = 0;
    virtual bool QueryValue(const std::string& key, const std::string& name,
                            RegistryValue& out) = 0;
    // The key must exist; the value is created or replaced.
    virtual bool SetValue(const std::string& key, const RegistryValue& value) = 0;
    virtual bool DeleteTree(const std::string& path) = 0;
    // The key must exist; a value that is not there counts as deleted.
    // A backend that cannot delete single values says false.
    virtual bool DeleteValue(const std::string& key, const std::string& name) {
        (void)key, (void)name;
        return false;
    }
    // Direct subkeys, in byte order of their names.
    virtual bool EnumSubkeys(const std::string& path, std::vector<std::string>& names) = 0;
    virtual bool EnumValues(const std::string& path, std::vector<RegistryValue>& values) = 0;
    // write: take the write lock at once, so that concurrent writers queue.
    virtual bool Begin(bool write) = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
    // What the calls since the last TakeSkipped passed over, each once; a
    // store of bytes passes nothing over.
    virtual std::vector<RegistrySkip> TakeSkipped() { return {}; }
};

// The process's registry: the SQLite store at the path of the setting
// KOLT_REGISTRY, else <user data folder>/kolt-linewise/registry.sqlite.
IRegistryBackend& DefaultRegistry();
std::string DefaultRegistryPath();
// The folder of the user's own files, such as the journal: the registry
// store's folder, or on Windows <local application data>\kolt-linewise.
std::string DefaultDataFolder();

}  // namespace kolt
