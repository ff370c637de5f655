// The real registry as the Windows programs use it: what other programs see
// of our names and texts, what they write that we cannot name, the 32-bit
// view, and keys that may be read but not written. Run under each system
// code page: nothing here may depend on it.
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <ostream>

#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "platform/Win32RegistryBackend.h"
#include "support/Profiles.h"

namespace kolt {
void PrintTo(const RegistrySkip& s, std::ostream* out) {
    *out << static_cast<int>(s.kind) << " " << s.key << " " << s.name;
}
}  // namespace kolt

namespace kolt::test {
namespace {

const std::string kHklm = "HKEY_LOCAL_MACHINE";
// "Дежурный", "Имя", "Ночная смена" in CP1251.
const std::string kDuty = "\xC4\xE5\xE6\xF3\xF0\xED\xFB\xE9";
const std::string kNameValue = "\xC8\xEC\xFF";
const std::string kNight = "\xCD\xEE\xF7\xED\xE0\xFF \xF1\xEC\xE5\xED\xE0";

// The DACL of a key and of every key under it (setting it on a key does not
// reach the keys that are already there).
bool SetDaclTree(const std::wstring& path, PSECURITY_DESCRIPTOR sd) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                      READ_CONTROL | WRITE_DAC | KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    for (DWORD i = 0; ok; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        ok = SetDaclTree(path + L"\\" + std::wstring(name, length), sd);
    }
    RegCloseKey(key);
    return ok;
}

bool SetDaclTree(const std::wstring& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
        return false;
    const bool ok = SetDaclTree(path, sd);
    LocalFree(sd);
    return ok;
}

// A subkey of HKEY_LOCAL_MACHINE of its own, reached here with the wide
// functions in a chosen view, as another program would.
struct Root {
    std::string narrow =
        "SOFTWARE\\KoltWin32\\" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::wstring wide{narrow.begin(), narrow.end()};
    Win32RegistryBackend store{narrow};
    ~Root() {
        Close();
        SetDaclTree(wide, L"D:P(A;OICI;KA;;;WD)");
        Win32RegistryBackend().DeleteTree(kHklm + "\\" + narrow);
    }
    void Close() {
        if (last)
            RegCloseKey(last);
        last = nullptr;
    }
    // The key below the root, kept open until the next call.
    HKEY Open(const std::wstring& rest, REGSAM access, REGSAM view = KEY_WOW64_32KEY) {
        Close();
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (wide + L"\\" + rest).c_str(), 0, access | view,
                          &last) != ERROR_SUCCESS)
            last = nullptr;
        return last;
    }
    HKEY Create(const std::wstring& rest) {
        Close();
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (wide + L"\\" + rest).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &last,
                            nullptr) != ERROR_SUCCESS)
            last = nullptr;
        return last;
    }
    // Everybody may read the keys and change their permissions, nothing else.
    bool ReadOnly(const std::wstring& rest) {
        return SetDaclTree(wide + L"\\" + rest, L"D:P(A;OICI;0x60019;;;WD)");
    }
    std::string Full(const std::string& rest = {}) const {
        return rest.empty() ? kHklm : kHklm + "\\" + rest;  // as the store names it
    }
    HKEY last = nullptr;
};

std::wstring WideText(HKEY key, const wchar_t* name, DWORD& type) {
    wchar_t data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return std::wstring(data, size / sizeof(wchar_t));
}

TEST(Win32Registry, OurNamesAndTextsAreWhatOtherProgramsRead) {
    Root r;
    ASSERT_TRUE(r.store.CreateKey(r.Full(kDuty)));
    ASSERT_TRUE(
        r.store.SetValue(r.Full(kDuty), {kNameValue, kRegString, {kNight.begin(), kNight.end()}}));
    const std::vector<uint8_t> binary = {0x00, 0x98, 0xC4, 0xFF, 0x80};
    ASSERT_TRUE(r.store.SetValue(r.Full(kDuty), {"HashData", kRegBinary, binary}));

    HKEY key = r.Open(L"Дежурный", KEY_READ);
    ASSERT_NE(key, nullptr) << "the key under its Cyrillic name";
    DWORD type = 0;
    EXPECT_EQ(WideText(key, L"Имя", type), L"Ночная смена");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    BYTE raw[16];
    DWORD size = sizeof raw;
    ASSERT_EQ(RegQueryValueExW(key, L"HashData", nullptr, &type, raw, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + size), binary) << "binary data untouched";

    // And what another program writes, we read.
    HKEY other = r.Create(L"Ёлка");
    ASSERT_NE(other, nullptr);
    const std::wstring text = L"Щ № €";
    RegSetValueExW(other, L"Комментарий", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegistryValue got;
    ASSERT_TRUE(r.store.QueryValue(r.Full("\xA8\xEB\xEA\xE0"),
                                   "\xCA\xEE\xEC\xEC\xE5\xED\xF2\xE0\xF0\xE8\xE9", got));
    EXPECT_EQ(std::string(got.data.begin(), got.data.end()), std::string("\xD9 \xB9 \x88\0", 6));
    std::vector<std::string> names;
    ASSERT_TRUE(r.store.EnumSubkeys(r.Full(), names));
    EXPECT_EQ(names, (std::vector<std::string>{"\xA8\xEB\xEA\xE0", kDuty})) << "in byte order";
    EXPECT_TRUE(r.store.TakeSkipped().empty());
}

TEST(Win32Registry, NamesWithoutACp1251FormArePassedOverAndTold) {
    Root r;
    ASSERT_TRUE(r.store.CreateKey(r.Full("Keeps")));
    ASSERT_NE(r.Create(L"日本"), nullptr);
    HKEY key = r.Create(L"Keeps");
    ASSERT_NE(key, nullptr);
    const std::wstring foreign = L"中文";
    RegSetValueExW(key, L"Ωmega", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(foreign.c_str()),
                   static_cast<DWORD>((foreign.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\x01\0\0\0"), 4);

    std::vector<std::string> names;
    ASSERT_TRUE(r.store.EnumSubkeys(r.Full(), names));
    EXPECT_EQ(names, std::vector<std::string>{"Keeps"});
    std::vector<RegistryValue> values;
    ASSERT_TRUE(r.store.EnumValues(r.Full("Keeps"), values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Port");
    RegistryValue v;
    EXPECT_FALSE(r.store.QueryValue(r.Full("Keeps"), "Text", v));
    using K = RegistrySkip::Kind;
    std::vector<RegistrySkip> skipped = r.store.TakeSkipped();
    std::sort(skipped.begin(), skipped.end(),
              [](const RegistrySkip& a, const RegistrySkip& b) { return a.kind < b.kind; });
    EXPECT_EQ(skipped, (std::vector<RegistrySkip>{{K::Subkey, r.Full(), "日本"},
                                                  {K::ValueName, r.Full("Keeps"), "Ωmega"},
                                                  {K::ValueData, r.Full("Keeps"), "Text"}}))
        << "each once, though the text was met twice";
    EXPECT_TRUE(r.store.TakeSkipped().empty());

    // Nothing of it was changed; a tree goes with what we cannot name.
    DWORD type = 0;
    EXPECT_EQ(WideText(r.Open(L"Keeps", KEY_READ), L"Text", type), foreign + L'\0');
    EXPECT_NE(r.Open(L"日本", KEY_READ), nullptr);
    ASSERT_NE(r.Create(L"Keeps\\日本\\deeper"), nullptr);
    EXPECT_TRUE(r.store.DeleteTree(r.Full("Keeps")));
    EXPECT_EQ(r.Open(L"Keeps", KEY_READ), nullptr);
    // 0x98, a byte without a character, is U+0098 there and back.
    ASSERT_TRUE(r.store.CreateKey(r.Full("\x98")));
    EXPECT_NE(r.Open(L"\u0098", KEY_READ), nullptr);
}

// The API ends a name at a NUL: a name holding one reaches nothing, rather
// than the key or value named by what stands before it.
TEST(Win32Registry, ANameWithANulReachesNothing) {
    Root r;
    const std::string nul(1, '\0');
    const std::string keeps = r.Full("Keeps");
    ASSERT_TRUE(r.store.CreateKey(keeps));
    ASSERT_TRUE(r.store.SetValue(keeps, {"Port", kRegDword, {1, 0, 0, 0}}));
    const auto portStays = [&](const char* after) {
        RegistryValue v;
        EXPECT_TRUE(r.store.QueryValue(keeps, "Port", v) &&
                    v.data == std::vector<uint8_t>({1, 0, 0, 0}))
            << after;
    };
    RegistryValue v;
    EXPECT_FALSE(r.store.SetValue(keeps, {"Port" + nul + "x", kRegDword, {2, 0, 0, 0}}));
    portStays("a value set");
    EXPECT_FALSE(r.store.DeleteValue(keeps, "Port" + nul + "x"));
    portStays("a value deleted");
    EXPECT_FALSE(r.store.QueryValue(keeps, "Port" + nul + "x", v));
    EXPECT_FALSE(r.store.KeyExists(keeps + nul + "x"));
    EXPECT_FALSE(r.store.DeleteTree(keeps + nul + "x"));
    portStays("a tree deleted");
    EXPECT_FALSE(r.store.CreateKey(r.Full("New" + nul + "x")));
    EXPECT_FALSE(r.store.KeyExists(r.Full("New")));
}

TEST(Win32Registry, TheThirtyTwoBitView) {
    // The software hive is split in two views on 64-bit Windows; a 32-bit
    // program sees its own only.
    Root r;
    ASSERT_TRUE(r.store.CreateKey(r.Full("Profile")));
    EXPECT_NE(r.Open(L"Profile", KEY_READ, KEY_WOW64_32KEY), nullptr);
    EXPECT_EQ(r.Open(L"Profile", KEY_READ, KEY_WOW64_64KEY), nullptr);
    const std::wstring wow =
        L"SOFTWARE\\WOW6432Node\\" + r.wide.substr(std::wstring(L"SOFTWARE\\").size());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (wow + L"\\Profile").c_str(), 0,
                            KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS)
        << "where a 64-bit program finds it";
    RegCloseKey(key);
    EXPECT_TRUE(r.store.DeleteTree(r.Full("Profile")));
    EXPECT_EQ(r.Open(L"Profile", KEY_READ, KEY_WOW64_32KEY), nullptr);
}

TEST(Win32Registry, KeysThatMayBeReadButNotWritten) {
    Root r;
    const std::string connections = r.Full(ProfilesKeyPath);
    ProfileList saved{Profile(kDuty.c_str(), "10.0.0.5", 7000, 1, kNight.c_str())};
    ASSERT_TRUE(SaveProfiles(saved, r.store));
    ASSERT_TRUE(r.ReadOnly(L"SOFTWARE"));
    {
        HKEY probe = nullptr;
        ASSERT_EQ(
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, (r.wide + L"\\SOFTWARE\\Varno\\Connections").c_str(),
                          0, KEY_READ | KEY_WRITE | KEY_WOW64_32KEY, &probe),
            ERROR_ACCESS_DENIED)
            << "the permission is inherited and enforced";
    }
    ProfileList loaded;
    ASSERT_TRUE(LoadStoredProfiles(loaded, r.store));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_STREQ(loaded[0].host, "10.0.0.5");
    EXPECT_STREQ(loaded[0].comment, kNight.c_str());
    std::vector<std::string> names;
    EXPECT_TRUE(r.store.EnumSubkeys(connections, names));
    EXPECT_TRUE(r.store.KeyExists(connections + "\\" + kDuty));

    ProfileList edited = loaded;
    CopyField(edited[0].host, sizeof edited[0].host, "10.0.0.6");
    EXPECT_FALSE(SaveProfiles(edited, r.store));
    ProfileList added = loaded;
    added.push_back(Profile("new"));
    EXPECT_FALSE(SaveProfiles(added, r.store));
    EXPECT_FALSE(SaveProfiles({}, r.store)) << "nor deleted";
    ProfileList after;
    ASSERT_TRUE(LoadStoredProfiles(after, r.store));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_STREQ(after[0].host, "10.0.0.5") << "unchanged";
}

// What the installer and kolt-admin registry permit-users give the local
// Users group, over keys that were read-only for everybody.
TEST(Win32Registry, TheUsersGroupMayBeLetChangeTheProfiles) {
    Root r;
    const std::string connections = r.Full(ProfilesKeyPath);
    ASSERT_TRUE(SaveProfiles({Profile(kDuty.c_str())}, r.store));
    ASSERT_TRUE(r.store.CreateKey(connections + "\\" + kDuty + "\\SecureData\\12"));
    // Wine opens each key on a path in the 32-bit view with the access asked
    // for: the keys above stay writable here.
    ASSERT_TRUE(r.ReadOnly(L"SOFTWARE\\Varno\\Connections"));
    const auto writable = [&](const std::wstring& rest) {
        return r.Open(L"SOFTWARE\\Varno\\Connections" + rest, KEY_READ | KEY_WRITE) != nullptr;
    };
    ASSERT_FALSE(writable(L""));

    std::string error;
    ASSERT_TRUE(r.store.LetUsersChange(connections, true, error)) << error;
    ASSERT_TRUE(r.store.LetUsersChange(connections, true, error)) << "again: " << error;
    EXPECT_TRUE(writable(L""));
    EXPECT_TRUE(writable(L"\\Дежурный\\SecureData\\12")) << "the keys already there";
    ProfileList edited{Profile(kDuty.c_str(), "10.0.0.6"), Profile("new")};
    EXPECT_TRUE(SaveProfiles(edited, r.store));
    EXPECT_TRUE(writable(L"\\new")) << "a key made since";

    ASSERT_TRUE(r.store.LetUsersChange(connections, false, error)) << error;
    EXPECT_FALSE(writable(L""));
    EXPECT_FALSE(writable(L"\\new"));
    EXPECT_FALSE(writable(L"\\Дежурный\\SecureData\\12"));
    ProfileList loaded;
    ASSERT_TRUE(LoadStoredProfiles(loaded, r.store)) << "still readable";
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(r.store.LetUsersChange(r.Full("SOFTWARE\\Missing"), false, error))
        << "nothing to take back";
    EXPECT_FALSE(r.store.KeyExists(r.Full("SOFTWARE\\Missing")));
}

}  // namespace
}  // namespace kolt::test
