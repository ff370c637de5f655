/*
 * Gives access to a part of HKEY_LOCAL_MACHINE through paths and names held in CP1251, while the
 * registry itself is reached through its UTF-16 calls. Public calls that take a path first pass it
 * through Subkey, which maps it below rootSubkey, and then open a Key that closes itself at the
 * end of the scope. Names and texts that have no CP1251 form are left out of the results and noted
 * in a list that TakeSkipped hands over. LetUsersChange works on permissions instead, rewriting
 * the access list of a key and the keys below it.
 */
#include "platform/Win32RegistryBackend.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/Cp1251.h"

namespace kolt {

namespace {

constexpr DWORD kKeyNameBuffer = 256;      // the registry's longest key name and its NUL
constexpr DWORD kValueNameBuffer = 16384;  // the longest value name and its NUL

// Data of these types is recoded between UTF-16 and CP1251 on its way in and out; other types pass
// as raw bytes.
bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A name or path's CP1251 bytes as the registry's UTF-16 (every byte has a
// form); false for a NUL, at which the API would end the name and reach
// another key or value.
bool Wide(const std::string& bytes, std::wstring& out) {
    if (bytes.find('\0') != std::string::npos)
        return false;
    const std::u16string text = Cp1251ToUtf16(bytes);
    out.assign(text.begin(), text.end());
    return true;
}

// False when some character has no CP1251 form; callers then skip the name or value.
bool Narrow(const wchar_t* text, size_t length, std::string& out) {
    return Utf16ToCp1251(std::u16string(text, text + length), out);
}

// UTF-8 can hold the names that Narrow refuses, so a skipped entry can still be reported by name.
std::string Utf8(const wchar_t* text, size_t length) {
    return Utf16ToUtf8(std::u16string(text, text + length));
}

// An open key, closed on scope exit.
class Key {
public:
    // The view flag is added to the access rights of both Open and Create, so one object cannot
    // stray into the other registry view. Use one successful Open or Create per object: a second
    // would overwrite the handle and leave the first unclosed.
    explicit Key(REGSAM view) : view(view) {}
    ~Key() {
        if (handle)
            RegCloseKey(handle);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool Open(const std::wstring& subkey, REGSAM access) {
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, access | view, &handle) ==
               ERROR_SUCCESS;
    }
    bool Create(const std::wstring& subkey) {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE | view, nullptr,
                               &handle, nullptr) == ERROR_SUCCESS;
    }
    HKEY handle = nullptr;

private:
    REGSAM view;
};

// A value read whole, its size first, then the data, again while it grows;
// a text comes as UTF-16 and is given as CP1251. noForm: it was there but its
// text has none.
bool ReadValue(HKEY key, const std::wstring& name, const std::string& narrowName,
               RegistryValue& out, bool& noForm) {
    noForm = false;
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data;
    // The value may change between the size query and the read. ERROR_MORE_DATA then brings the
    // new size in got, and the loop tries again with a larger buffer.
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.resize(size);
        DWORD got = size;
        rc = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                              data.empty() ? nullptr : data.data(), &got);
        if (rc == ERROR_SUCCESS) {
            // It may also have become shorter, so only the bytes really read are kept.
            data.resize(got);
            break;
        }
        size = got;
    }
    if (rc != ERROR_SUCCESS)
        return false;
    if (IsText(type)) {
        std::u16string text;
        // Units are stored low byte first: the bytes 10 04 make U+0410, which is C0 in CP1251. A
        // terminating NUL is not stripped here; it is converted like any other unit.
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        std::string bytes;
        // An odd byte count cannot be whole UTF-16 units, so it is reported the same way as a
        // character without a form.
        if (data.size() % 2 != 0 || !Utf16ToCp1251(text, bytes)) {
            noForm = true;
            return false;
        }
        data.assign(bytes.begin(), bytes.end());
    }
    out = {narrowName, static_cast<uint32_t>(type), std::move(data)};
    return true;
}

// The key and everything under it, by their stored names, so that a subkey
// without a CP1251 name goes with its parent.
bool DeleteWide(const std::wstring& subkey, REGSAM view) {
    {
        // The inner block closes this handle before the key is deleted below; a deleted key
        // lingers until its last handle is closed.
        Key key(view);
        if (!key.Open(subkey, KEY_READ))
            return false;
        for (;;) {
            wchar_t name[kKeyNameBuffer];
            DWORD length = kKeyNameBuffer;
            // Always the first: the one before it is gone.
            const LONG rc =
                RegEnumKeyExW(key.handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            // Any failure must end the loop, because a subkey that stays would be found at index 0
            // again and again. Subkeys deleted before the failure stay deleted.
            if (rc != ERROR_SUCCESS ||
                !DeleteWide(subkey + L"\\" + std::wstring(name, length), view))
                return false;
        }
    }
    // The call refuses a key that still has subkeys, which is why the children go first.
    return RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), view, 0) == ERROR_SUCCESS;
}

// What the Users group is given: all a profile editor does.
constexpr DWORD kUsersChange = KEY_READ | KEY_WRITE | DELETE;

// An ACE of the Users group that lets it write: ours, at the key where it
// was set or copied down as inherited.
bool IsUsersWriteAce(const ACE_HEADER* ace, PSID users) {
    // Other ACE types, such as deny entries, are copied unchanged, and some of them do not have
    // the SID at this offset.
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
        return false;
    const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace);
    // The mask is tested too, so a Users ACE without the right to set values, such as a plain read
    // grant, is kept.
    return EqualSid(const_cast<DWORD*>(&allowed->SidStart), users) &&
           (allowed->Mask & KEY_SET_VALUE) != 0;
}

// The key's DACL without the Users' write ACEs, and with one when allow:
// explicit and inheritable at the top, marked inherited below it, each in
// its place (explicit ACEs before inherited ones).
bool SetUsersAce(HKEY key, PSID users, bool allow, bool top) {
    DWORD size = 0;
    // Called with no buffer only to learn the size, so the "insufficient buffer" error is the
    // expected answer here.
    if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size) !=
        ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<uint8_t> old(size);
    if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, old.data(), &size) != ERROR_SUCCESS)
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(old.data(), &present, &dacl, &defaulted))
        return false;
    if (!present || dacl == nullptr)
        return true;  // no DACL: everybody may do everything already
    const DWORD aceSize = sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(users);
    // Room for all the old ACEs and one more, rounded up to a multiple of 4 as an ACL's size must
    // be. The Users SID takes 16 bytes and its ACE 28 with this formula, so an old list of 100
    // bytes gives (100 + 28 + 3) & ~3 = 128.
    std::vector<uint8_t> buffer((dacl->AclSize + aceSize + 3) & ~3u);
    auto* acl = reinterpret_cast<PACL>(buffer.data());
    // The old revision is kept when it is higher, since some ACE types are not accepted in a list
    // of the basic revision.
    const DWORD revision = std::max<DWORD>(dacl->AclRevision, ACL_REVISION);
    if (!InitializeAcl(acl, static_cast<DWORD>(buffer.size()), revision))
        return false;
    // With these flags, subkeys created later under the key receive the ACE by themselves.
    const DWORD inheritable = CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE;
    // When access is being withdrawn this adds nothing and reports success, so both directions
    // share the code below.
    const auto addOurs = [&](DWORD flags) {
        return !allow || AddAccessAllowedAceEx(acl, revision, flags, kUsersChange, users);
    };
    bool ours = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)))
            return false;
        if (IsUsersWriteAce(ace, users))
            continue;
        // At the top key our ACE is explicit, so it goes in just before the first inherited one:
        // explicit A, inherited B becomes A, ours, B.
        if (top && !ours && (ace->AceFlags & INHERITED_ACE) != 0) {
            if (!addOurs(inheritable))
                return false;
            ours = true;
        }
        // MAXDWORD appends at the end, which keeps the old ACEs in their order.
        if (!AddAce(acl, revision, MAXDWORD, ace, ace->AceSize))
            return false;
    }
    // Reached with ours still false when the top key had no inherited ACE to go before, or for a
    // key below the top, where our ACE is itself marked inherited and belongs at the end.
    if (!ours && !addOurs(top ? inheritable : inheritable | INHERITED_ACE))
        return false;
    // A DACL that was closed to inheritance stays closed.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD sdRevision = 0;
    SECURITY_DESCRIPTOR sd;
    return GetSecurityDescriptorControl(old.data(), &control, &sdRevision) &&
           InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) &&
           SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, control & SE_DACL_PROTECTED) &&
           RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
}

// The key and the keys under it: setting a DACL does not reach the keys that
// are already there.
bool SetUsersAceTree(const std::wstring& subkey, REGSAM view, PSID users, bool allow, bool top) {
    // The key is changed before its subkeys, and the first failure ends the walk, leaving the keys
    // already done with their new list. Calling it again is harmless to those, since the old Users
    // write ACE is dropped before one is added.
    Key key(view);
    if (!key.Open(subkey, READ_CONTROL | WRITE_DAC | KEY_ENUMERATE_SUB_KEYS) ||
        !SetUsersAce(key.handle, users, allow, top))
        return false;
    // The index can move on here, unlike in DeleteWide, because the walk removes no keys.
    for (DWORD i = 0;; ++i) {
        wchar_t name[kKeyNameBuffer];
        DWORD length = kKeyNameBuffer;
        const LONG rc =
            RegEnumKeyExW(key.handle, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return true;
        if (rc != ERROR_SUCCESS || !SetUsersAceTree(subkey + L"\\" + std::wstring(name, length),
                                                    view, users, allow, false))
            return false;
    }
}

}  // namespace

// The view is chosen once, so the same half of the registry is reached whether the program itself
// is built for 32 or 64 bits.
Win32RegistryBackend::Win32RegistryBackend(std::string rootSubkey, View which)
    : rootSubkey(std::move(rootSubkey)),
      view(which == View::Bits32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY) {}

// Maps a path to a subkey of HKEY_LOCAL_MACHINE. With a rootSubkey of "Software\X", the root
// itself gives "Software\X" and the root followed by "\A\B" gives "Software\X\A\B". With an empty
// rootSubkey the root gives an empty subkey, meaning HKEY_LOCAL_MACHINE itself, so callers that
// create, delete or change permissions test for that.
bool Win32RegistryBackend::Subkey(const std::string& path, std::wstring& subkey) const {
    const std::string root = kRegistryRoot;
    std::string rest;
    if (path == root) {
        rest.clear();
    } else if (path.rfind(root + "\\", 0) == 0) {
        rest = path.substr(root.size() + 1);
        // A rest that is empty, ends in a backslash or has two in a row would contain a key
        // without a name.
        if (rest.empty() || rest.back() == '\\' || rest.find("\\\\") != std::string::npos)
            return false;
    } else {
        return false;
    }
    return Wide(rootSubkey.empty() ? rest : (rest.empty() ? rootSubkey : rootSubkey + "\\" + rest),
                subkey);
}

void Win32RegistryBackend::Skip(RegistrySkip::Kind kind, const std::string& key, std::string name) {
    RegistrySkip skip{kind, key, std::move(name)};
    // The same entry may be met on many reads; it is listed once until TakeSkipped empties the
    // list.
    if (std::find(skipped.begin(), skipped.end(), skip) == skipped.end())
        skipped.push_back(std::move(skip));
}

std::vector<RegistrySkip> Win32RegistryBackend::TakeSkipped() {
    // Handing over and clearing are one step, so the next call reports only what was skipped
    // since.
    return std::exchange(skipped, {});
}

bool Win32RegistryBackend::KeyExists(const std::string& path) {
    // A key that may be read counts, whether or not it may be written.
    std::wstring subkey;
    Key key(view);
    return Subkey(path, subkey) && key.Open(subkey, KEY_READ);
}

bool Win32RegistryBackend::CreateKey(const std::string& path) {
    std::wstring subkey;
    Key key(view);
    // An existing key is simply opened and counts as success; missing parents are created along
    // the way.
    return Subkey(path, subkey) && !subkey.empty() && key.Create(subkey);
}

bool Win32RegistryBackend::QueryValue(const std::string& keyPath, const std::string& name,
                                      RegistryValue& out) {
    std::wstring subkey, wideName;
    Key key(view);
    if (!Subkey(keyPath, subkey) || !Wide(name, wideName) || !key.Open(subkey, KEY_READ))
        return false;
    bool noForm = false;
    if (ReadValue(key.handle, wideName, name, out, noForm))
        return true;
    // The name goes in as UTF-8, the form EnumValues uses too, so that Skip can recognise the same
    // value met by both routes.
    if (noForm)
        Skip(RegistrySkip::Kind::ValueData, keyPath, Cp1251ToUtf8(name));
    return false;
}

bool Win32RegistryBackend::SetValue(const std::string& keyPath, const RegistryValue& value) {
    std::wstring subkey, name;
    Key key(view);
    if (!Subkey(keyPath, subkey) || !Wide(value.name, name) ||
        !key.Open(subkey, KEY_READ | KEY_WRITE))
        return false;
    std::vector<uint8_t> data = value.data;
    if (IsText(value.type)) {
        const std::u16string text = Cp1251ToUtf16(std::string(data.begin(), data.end()));
        data.clear();
        // Writes each unit low byte first, the reverse of what ReadValue does. As there, no
        // terminating NUL is added or removed.
        for (const char16_t unit : text) {
            data.push_back(static_cast<uint8_t>(unit & 0xFF));
            data.push_back(static_cast<uint8_t>(unit >> 8));
        }
    }
    // An empty vector may have a null data(), so a value of length 0 is given a real address, from
    // which no byte is read.
    static const BYTE kNothing = 0;
    return RegSetValueExW(key.handle, name.c_str(), 0, value.type,
                          data.empty() ? &kNothing : data.data(),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool Win32RegistryBackend::DeleteTree(const std::string& path) {
    std::wstring subkey;
    // Fails for a key that does not exist, as DeleteWide cannot open it.
    return Subkey(path, subkey) && !subkey.empty() && DeleteWide(subkey, view);
}

bool Win32RegistryBackend::DeleteValue(const std::string& keyPath, const std::string& valueName) {
    std::wstring subkey, name;
    Key key(view);
    if (!Subkey(keyPath, subkey) || !Wide(valueName, name) || !key.Open(subkey, KEY_SET_VALUE))
        return false;
    const LONG rc = RegDeleteValueW(key.handle, name.c_str());
    // A value that is already gone counts as deleted, but a missing key has failed at Open above.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool Win32RegistryBackend::EnumSubkeys(const std::string& path, std::vector<std::string>& names) {
    // Cleared first and filled only at the end, so a failure partway leaves an empty list, not a
    // partial one. Skips noted before the failure remain.
    names.clear();
    std::wstring subkey;
    Key key(view);
    if (!Subkey(path, subkey) || !key.Open(subkey, KEY_READ))
        return false;
    std::vector<std::string> found;
    for (DWORD i = 0;; ++i) {
        wchar_t name[kKeyNameBuffer];
        // Set anew on each pass, because the call replaces the buffer's size with the length of
        // the name.
        DWORD length = kKeyNameBuffer;
        const LONG rc =
            RegEnumKeyExW(key.handle, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return false;
        std::string narrow;
        if (Narrow(name, length, narrow))
            found.push_back(std::move(narrow));
        else
            Skip(RegistrySkip::Kind::Subkey, path, Utf8(name, length));
    }
    // The registry promises no order, so sorting by the CP1251 bytes makes the result repeatable.
    std::sort(found.begin(), found.end());
    names = std::move(found);
    return true;
}

bool Win32RegistryBackend::EnumValues(const std::string& path, std::vector<RegistryValue>& values) {
    values.clear();
    std::wstring subkey;
    Key key(view);
    if (!Subkey(path, subkey) || !key.Open(subkey, KEY_READ))
        return false;
    std::vector<RegistryValue> found;
    // At two bytes a character this is 32 KB, so it lives on the heap and serves every pass of the
    // loop.
    std::vector<wchar_t> name(kValueNameBuffer);
    for (DWORD i = 0;; ++i) {
        DWORD length = kValueNameBuffer;
        const LONG rc =
            RegEnumValueW(key.handle, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return false;
        std::string narrow;
        if (!Narrow(name.data(), length, narrow)) {
            Skip(RegistrySkip::Kind::ValueName, path, Utf8(name.data(), length));
            continue;
        }
        RegistryValue value;
        bool noForm = false;
        // The data is asked for by the stored wide name, while the result carries the CP1251 one.
        // This is a second call after the enumeration, so a value deleted in between fails the
        // whole listing.
        if (ReadValue(key.handle, std::wstring(name.data(), length), narrow, value, noForm)) {
            found.push_back(std::move(value));
        } else if (noForm) {
            Skip(RegistrySkip::Kind::ValueData, path, Utf8(name.data(), length));
        } else {
            return false;
        }
    }
    std::sort(found.begin(), found.end(),
              [](const RegistryValue& a, const RegistryValue& b) { return a.name < b.name; });
    values = std::move(found);
    return true;
}

bool Win32RegistryBackend::LetUsersChange(const std::string& path, bool allow, std::string& error) {
    std::wstring subkey;
    if (!Subkey(path, subkey) || subkey.empty()) {
        error = "not a key below the root: " + path;
        return false;
    }
    if (!KeyExists(path)) {
        // With no key there is no permission to withdraw, so this is already done.
        if (!allow)
            return true;
        if (!CreateKey(path)) {
            error = "cannot create " + path + " (administrator rights are needed)";
            return false;
        }
    }
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    // Built from its well-known numbers, S-1-5-32-545, because the group's name differs between
    // language editions of Windows.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0,
                                  0, 0, 0, 0, &users)) {
        error = "no SID for the Users group";
        return false;
    }
    // Only this key is the top one; the recursion passes false for those below it.
    const bool done = SetUsersAceTree(subkey, view, users, allow, true);
    // Freed before the result is looked at, so success and failure both release it.
    FreeSid(users);
    if (!done)
        error = "cannot change the permissions of " + path + " or of a key under it" +
                " (administrator rights are needed)";
    return done;
}

// Writes go to the registry at once, so a transaction here is no more than a count of nested Begin
// calls.
bool Win32RegistryBackend::Begin(bool) {
    ++depth;
    return true;
}

bool Win32RegistryBackend::Commit() {
    // A Commit without an open Begin fails, which includes the outer ones that follow a Rollback.
    if (depth == 0)
        return false;
    --depth;
    return true;
}

void Win32RegistryBackend::Rollback() {
    // Closes all levels at once; values and keys already written stay as they are.
    depth = 0;
}

}  // namespace kolt
