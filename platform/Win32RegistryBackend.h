#pragma once

#include <string>
#include <vector>

#include "platform/IRegistryBackend.h"

namespace kolt {

// The Windows registry behind the store's interface: HKEY_LOCAL_MACHINE as a
// 32-bit program sees it (the 32-bit view, where the 32-bit tools keep the
// profiles), or a subkey of it standing in for it (tests give one of their
// own). Names and texts go through the wide functions and are converted to
// and from CP1251 here, whatever the system's code page; a name or a text
// without a CP1251 form is passed over and kept for TakeSkipped. A key that
// may be read exists; writes open it for writing themselves. The registry
// has no transactions: Begin and Commit only group, and Rollback cannot undo
// what was written. Names compare without letter case.
class Win32RegistryBackend : public IRegistryBackend {
public:
    // The registry's two views of HKEY_LOCAL_MACHINE\SOFTWARE on 64-bit
    // Windows: the 32-bit one is ours; the 64-bit one is where the 64-bit
    // build before it kept the profiles.
    enum class View { Bits32, Bits64 };

    explicit Win32RegistryBackend(std::string rootSubkey = {}, View which = View::Bits32);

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
    std::vector<RegistrySkip> TakeSkipped() override;

    // Lets the local Users group change the key and everything under it
    // (read, write, create and delete subkeys), now and for the keys made
    // later, or takes that back (allow false) from the key and every key
    // under it. The key is created when allowed and missing; taking back
    // from a missing key does nothing. False with the reason in error.
    bool LetUsersChange(const std::string& path, bool allow, std::string& error);

private:
    // The subkey of HKEY_LOCAL_MACHINE for a full path; false when the path
    // is not under the root.
    bool Subkey(const std::string& path, std::wstring& subkey) const;
    void Skip(RegistrySkip::Kind kind, const std::string& key, std::string name);

    std::string rootSubkey;
    unsigned long view;  // the REGSAM flag of every open, create and delete
    int depth = 0;
    std::vector<RegistrySkip> skipped;
};

}  // namespace kolt
