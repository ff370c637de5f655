#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/IRegistryBackend.h"

namespace kolt {

enum class RegistryRoot { LocalMachine };

// The only way into the registry: one held key and a few operations, each
// reporting success as a boolean.
class CRegistryBroker {
public:
    static constexpr size_t kSubkeyNameBuffer = 100;  // 99 characters and the NUL

    explicit CRegistryBroker(IRegistryBackend& backend = DefaultRegistry());
    virtual ~CRegistryBroker();
    CRegistryBroker(const CRegistryBroker&) = delete;
    CRegistryBroker& operator=(const CRegistryBroker&) = delete;

    // Opens root\path; with create, creates it and every missing level.
    bool Open(RegistryRoot root, const std::string& path, bool create);
    void Close();
    // False when missing or longer than 4 bytes; out is then unchanged.
    bool QueryDword(const char* name, uint32_t& out);
    // False when missing or when it does not fit with its NUL.
    bool QueryString(const char* name, char* buffer, size_t size);
    // size: the capacity on entry, the value's length on return.
    bool QueryBinary(const char* name, uint8_t* buffer, uint32_t& size);
    bool SetDword(const char* name, uint32_t value);
    // Stores the text and its NUL.
    bool SetString(const char* name, const char* text);
    bool DeleteTree(RegistryRoot root, const std::string& path);
    // Direct subkeys in registry order. A name that does not fit the
    // 100-character buffer is passed over: no caller could open it by a
    // truncated name, and none must act on a key it cannot name.
    bool EnumSubkeys(RegistryRoot root, const std::string& path, std::vector<std::string>& names);

    static std::string FullPath(RegistryRoot root, const std::string& path);

private:
    IRegistryBackend& backend;
    std::optional<std::string> hKey;  // full path of the held key
};

}  // namespace kolt
