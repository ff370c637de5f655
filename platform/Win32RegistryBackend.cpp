#include "platform/Win32RegistryBackend.h"

#include <windows.h>

#include <algorithm>

namespace kolt {

namespace {

constexpr DWORD kNameBuffer = 256;  // the registry's longest key name and its NUL

// An open key, closed on scope exit.
class Key {
public:
    Key() = default;
    ~Key() {
        if (handle)
            RegCloseKey(handle);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool Open(const std::string& subkey, REGSAM access) {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, access, &handle) ==
               ERROR_SUCCESS;
    }
    bool Create(const std::string& subkey) {
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &handle,
                               nullptr) == ERROR_SUCCESS;
    }
    HKEY handle = nullptr;
};

// A value read whole: its size first, then the data, again while it grows.
bool ReadValue(HKEY key, const std::string& name, RegistryValue& out) {
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data;
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.resize(size);
        DWORD got = size;
        rc = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                              data.empty() ? nullptr : data.data(), &got);
        if (rc == ERROR_SUCCESS) {
            data.resize(got);
            out = {name, static_cast<uint32_t>(type), std::move(data)};
            return true;
        }
        size = got;
    }
    return false;
}

}  // namespace

Win32RegistryBackend::Win32RegistryBackend(std::string rootSubkey)
    : rootSubkey(std::move(rootSubkey)) {}

bool Win32RegistryBackend::Subkey(const std::string& path, std::string& subkey) const {
    const std::string root = kRegistryRoot;
    std::string rest;
    if (path == root) {
        rest.clear();
    } else if (path.rfind(root + "\\", 0) == 0) {
        rest = path.substr(root.size() + 1);
        if (rest.empty() || rest.back() == '\\' || rest.find("\\\\") != std::string::npos)
            return false;
    } else {
        return false;
    }
    subkey = rootSubkey.empty() ? rest : (rest.empty() ? rootSubkey : rootSubkey + "\\" + rest);
    return true;
}

bool Win32RegistryBackend::KeyExists(const std::string& path) {
    // Opening a key means for reading and writing: a key without those rights
    // counts as missing.
    std::string subkey;
    Key key;
    return Subkey(path, subkey) && key.Open(subkey, KEY_READ | KEY_WRITE);
}

bool Win32RegistryBackend::CreateKey(const std::string& path) {
    std::string subkey;
    Key key;
    return Subkey(path, subkey) && !subkey.empty() && key.Create(subkey);
}

bool Win32RegistryBackend::QueryValue(const std::string& keyPath, const std::string& name,
                                      RegistryValue& out) {
    std::string subkey;
    Key key;
    return Subkey(keyPath, subkey) && key.Open(subkey, KEY_READ) &&
           ReadValue(key.handle, name, out);
}

bool Win32RegistryBackend::SetValue(const std::string& keyPath, const RegistryValue& value) {
    std::string subkey;
    Key key;
    if (!Subkey(keyPath, subkey) || !key.Open(subkey, KEY_READ | KEY_WRITE))
        return false;
    static const BYTE kNothing = 0;
    return RegSetValueExA(key.handle, value.name.c_str(), 0, value.type,
                          value.data.empty() ? &kNothing : value.data.data(),
                          static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

bool Win32RegistryBackend::DeleteTree(const std::string& path) {
    std::string subkey;
    if (!Subkey(path, subkey) || subkey.empty() || !KeyExists(path))
        return false;
    // Depth first: a key goes when it has no subkeys left.
    std::vector<std::string> names;
    if (!EnumSubkeys(path, names))
        return false;
    for (const auto& name : names) {
        if (!DeleteTree(path + "\\" + name))
            return false;
    }
    return RegDeleteKeyA(HKEY_LOCAL_MACHINE, subkey.c_str()) == ERROR_SUCCESS;
}

bool Win32RegistryBackend::EnumSubkeys(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    std::string subkey;
    Key key;
    if (!Subkey(path, subkey) || !key.Open(subkey, KEY_READ))
        return false;
    std::vector<std::string> found;
    for (DWORD i = 0;; ++i) {
        char name[kNameBuffer];
        DWORD length = sizeof name;
        const LONG rc =
            RegEnumKeyExA(key.handle, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return false;
        found.emplace_back(name, length);
    }
    std::sort(found.begin(), found.end());
    names = std::move(found);
    return true;
}

bool Win32RegistryBackend::EnumValues(const std::string& path, std::vector<RegistryValue>& values) {
    values.clear();
    std::string subkey;
    Key key;
    if (!Subkey(path, subkey) || !key.Open(subkey, KEY_READ))
        return false;
    std::vector<RegistryValue> found;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD length = sizeof name;
        const LONG rc =
            RegEnumValueA(key.handle, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return false;
        RegistryValue value;
        if (!ReadValue(key.handle, std::string(name, length), value))
            return false;
        found.push_back(std::move(value));
    }
    std::sort(found.begin(), found.end(),
              [](const RegistryValue& a, const RegistryValue& b) { return a.name < b.name; });
    values = std::move(found);
    return true;
}

bool Win32RegistryBackend::Begin(bool) {
    ++depth;
    return true;
}

bool Win32RegistryBackend::Commit() {
    if (depth == 0)
        return false;
    --depth;
    return true;
}

void Win32RegistryBackend::Rollback() {
    depth = 0;
}

}  // namespace kolt
