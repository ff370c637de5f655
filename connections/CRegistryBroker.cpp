/*
 * Wraps a registry backend in a small interface that holds at most one open key and reports
 * results as booleans. Open stores the key's full path in hKey, and the query and set methods work
 * on that path, failing while no key is held. DeleteTree and EnumSubkeys take a path of their own
 * instead, and EnumSubkeys also gives up the held key. Numbers are converted to and from
 * little-endian bytes here, and strings are stored with their NUL.
 */
#include "connections/CRegistryBroker.h"

#include <cstring>

namespace kolt {

CRegistryBroker::CRegistryBroker(IRegistryBackend& backend) : backend(backend) {}

CRegistryBroker::~CRegistryBroker() {
    Close();
}

std::string CRegistryBroker::FullPath(RegistryRoot root, const std::string& path) {
    (void)root;  // one root
    // An empty path means the root itself, without a trailing backslash.
    return path.empty() ? std::string(kRegistryRoot) : std::string(kRegistryRoot) + "\\" + path;
}

bool CRegistryBroker::Open(RegistryRoot root, const std::string& path, bool create) {
    const std::string full = FullPath(root, path);
    // CreateKey is tried just when the key does not exist and create is set.
    if (backend.KeyExists(full) || (create && backend.CreateKey(full))) {
        hKey = full;
        return true;
    }
    // A failed Open also lets go of the key held before, so later queries fail instead of reading
    // the old key.
    hKey.reset();
    return false;
}

void CRegistryBroker::Close() {
    hKey.reset();
}

// Assembles up to four bytes, lowest first, and treats the absent ones as zero: the bytes 02 01
// give 0x0102 = 258, and an empty value gives 0. The value's registry type is not checked.
bool CRegistryBroker::QueryDword(const char* name, uint32_t& out) {
    RegistryValue v;
    if (!hKey || !backend.QueryValue(*hKey, name, v) || v.data.size() > 4) {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < v.data.size(); ++i)
        value |= static_cast<uint32_t>(v.data[i]) << (8 * i);
    out = value;
    return true;
}

bool CRegistryBroker::QueryString(const char* name, char* buffer, size_t size) {
    RegistryValue v;
    if (!hKey || buffer == nullptr || !backend.QueryValue(*hKey, name, v)) {
        return false;
    }
    const bool terminated = !v.data.empty() && v.data.back() == 0;
    // Room is counted for a NUL even if the stored value lacks one: "abc" needs 4 bytes whether it
    // was stored as 3 or 4.
    const size_t needed = v.data.size() + (terminated ? 0 : 1);
    if (needed > size) {
        return false;
    }
    if (!v.data.empty())
        std::memcpy(buffer, v.data.data(), v.data.size());
    buffer[needed - 1] = '\0';
    return true;
}

bool CRegistryBroker::QueryBinary(const char* name, uint8_t* buffer, uint32_t& size) {
    RegistryValue v;
    if (!hKey || !backend.QueryValue(*hKey, name, v)) {
        return false;
    }
    const uint32_t capacity = size;
    // Set before the capacity test, so a caller whose buffer was too small learns the length it
    // needs. A missing value leaves size as it was.
    size = static_cast<uint32_t>(v.data.size());
    // A null buffer is accepted for an empty value alone.
    if (v.data.size() > capacity || (buffer == nullptr && !v.data.empty())) {
        return false;
    }
    if (!v.data.empty())
        std::memcpy(buffer, v.data.data(), v.data.size());
    return true;
}

bool CRegistryBroker::SetDword(const char* name, uint32_t value) {
    if (!hKey)
        return false;
    RegistryValue v{name, kRegDword, {}};
    // Lowest byte first, the order QueryDword reads.
    for (int i = 0; i < 4; ++i)
        v.data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return backend.SetValue(*hKey, v);
}

bool CRegistryBroker::SetString(const char* name, const char* text) {
    if (!hKey || text == nullptr)
        return false;
    RegistryValue v{name, kRegString, {}};
    v.data.assign(text, text + std::strlen(text) + 1);
    return backend.SetValue(*hKey, v);
}

bool CRegistryBroker::DeleteTree(RegistryRoot root, const std::string& path) {
    return backend.DeleteTree(FullPath(root, path));
}

// Borrows hKey for the listing and ends with no key held, so a caller must Open again before
// querying. On failure names is left empty.
bool CRegistryBroker::EnumSubkeys(RegistryRoot root, const std::string& path,
                                  std::vector<std::string>& names) {
    names.clear();
    std::vector<std::string> all;
    hKey = FullPath(root, path);
    const bool ok = backend.EnumSubkeys(*hKey, all);
    hKey.reset();
    if (!ok)
        return false;
    for (auto& name : all) {
        if (name.size() < kSubkeyNameBuffer)
            names.push_back(std::move(name));
    }
    return true;
}

}  // namespace kolt
