// One contract for every registry backend: the SQLite store here, the real
// registry on Windows. Where the two differ, the difference is named.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "support/Profiles.h"

#ifdef _WIN32
#include "platform/Win32RegistryBackend.h"
#else
#include "platform/SqliteRegistryStore.h"
#include "support/TempDir.h"
#endif

namespace kolt::test {
namespace {

#ifdef _WIN32
// A subkey of HKEY_LOCAL_MACHINE of its own stands in for the root.
struct Backend {
    static constexpr bool kNamesIgnoreCase = true;  // the registry's rule
    static constexpr bool kSavesAreAtomic = false;  // the registry has no transactions
    // The clock count in the name keeps separate runs from sharing a key. The string is declared
    // before store because store is built from it.
    std::string root = "SOFTWARE\\KoltContract\\" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    Win32RegistryBackend store{root};
    // This body runs before the members are destroyed. It goes through a second backend built
    // without the root argument, so the path it passes names the whole subkey.
    ~Backend() { Win32RegistryBackend().DeleteTree("HKEY_LOCAL_MACHINE\\" + root); }
};
#else
// Members are destroyed in reverse order, so the store is gone before the directory that holds its
// file.
struct Backend {
    static constexpr bool kNamesIgnoreCase = false;  // names compare byte for byte
    static constexpr bool kSavesAreAtomic = true;
    TempDir dir;
    SqliteRegistryStore store{dir.File("registry.sqlite")};
};
#endif

const std::string kHklm = "HKEY_LOCAL_MACHINE";
const std::string kA = kHklm + "\\SOFTWARE\\Contract";

// The cast wraps modulo 256: seed 3 gives 3, 10, 17, and at index 37 the sum 262 becomes 6. As 7
// is odd, the pattern repeats only after 256 bytes, so a shifted or shortened copy does not
// compare equal.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

TEST(RegistryContract, KeysAreCreatedWithTheirMissingLevels) {
    Backend b;
    EXPECT_FALSE(b.store.KeyExists(kA));
    ASSERT_TRUE(b.store.CreateKey(kA + "\\B\\C"));
    EXPECT_TRUE(b.store.KeyExists(kA));
    EXPECT_TRUE(b.store.KeyExists(kA + "\\B"));
    EXPECT_TRUE(b.store.KeyExists(kA + "\\B\\C"));
    EXPECT_TRUE(b.store.CreateKey(kA + "\\B")) << "an existing key: created again is fine";
    // A trailing or doubled separator leaves an empty level in the path, and CreateKey must refuse
    // it rather than skip the level.
    for (const std::string& bad : {kA + "\\", kA + "\\\\X"}) {
        EXPECT_FALSE(b.store.CreateKey(bad)) << bad;
    }
}

TEST(RegistryContract, TypedValuesOfAnySizeComeBackWhole) {
    Backend b;
    ASSERT_TRUE(b.store.CreateKey(kA));
    // Each entry is an edge: a string with its NUL counted in the data, an empty value, one of
    // 5000 bytes, a type given only as a number, and a value whose name is empty.
    const RegistryValue values[] = {
        {"Text", kRegString, {'a', 'b', 0}}, {"Number", kRegDword, {0x11, 0x27, 0, 0}},
        {"Empty", kRegBinary, {}},           {"Big", kRegBinary, Bytes(5000, 3)},
        {"Other", 7, {'x', 0, 0}},           {"", kRegString, {'d', 0}},
    };
    for (const auto& v : values)
        ASSERT_TRUE(b.store.SetValue(kA, v)) << v.name;
    // Reading starts only after the last write, so a value that disturbed an earlier one would
    // show up here.
    for (const auto& v : values) {
        RegistryValue got;
        ASSERT_TRUE(b.store.QueryValue(kA, v.name, got)) << v.name;
        EXPECT_EQ(got, v) << v.name;
    }
    // Writing to an existing name replaces type and data together: four bytes of one type become
    // one byte of another.
    ASSERT_TRUE(b.store.SetValue(kA, {"Number", kRegBinary, {1}}));
    RegistryValue replaced;
    ASSERT_TRUE(b.store.QueryValue(kA, "Number", replaced));
    EXPECT_EQ(replaced, (RegistryValue{"Number", kRegBinary, {1}}));
}

TEST(RegistryContract, ShortBuffersThroughTheBroker) {
    Backend b;
    ASSERT_TRUE(b.store.CreateKey(kA));
    // The data is 1000 bytes with no NUL at the end. QueryString must add one, so it needs 1001
    // bytes and refuses a buffer of 1000.
    ASSERT_TRUE(b.store.SetValue(kA, {"Long", kRegString, std::vector<uint8_t>(1000, 'x')}));
    ASSERT_TRUE(b.store.SetValue(kA, {"Hash", kRegBinary, Bytes(64, 1)}));
    ASSERT_TRUE(b.store.SetValue(kA, {"Wide", kRegDword, Bytes(8, 1)}));
    CRegistryBroker broker(b.store);
    ASSERT_TRUE(broker.Open(RegistryRoot::LocalMachine, "SOFTWARE\\Contract", false));
    char text[1000];
    EXPECT_FALSE(broker.QueryString("Long", text, sizeof text)) << "no room for the NUL";
    uint8_t hash[28];
    // The size goes in as the room in the buffer and comes back as the length of the value, even
    // when the call fails: 28 in, 64 out.
    uint32_t size = sizeof hash;
    EXPECT_FALSE(broker.QueryBinary("Hash", hash, size));
    EXPECT_EQ(size, 64u) << "the value's length is told";
    // A value of eight bytes does not fit a dword. The 77 shows that the failed query leaves the
    // output alone.
    uint32_t dword = 77;
    EXPECT_FALSE(broker.QueryDword("Wide", dword));
    EXPECT_EQ(dword, 77u);
}

TEST(RegistryContract, EnumerationInNameOrder) {
    Backend b;
    // The keys are made out of order and each gets a level below it, so the sorted result cannot
    // come from insertion order, and a listing that descended would show extra names.
    for (const char* name : {"b", "a", "c"})
        ASSERT_TRUE(b.store.CreateKey(kA + "\\" + name + "\\deeper"));
    ASSERT_TRUE(b.store.SetValue(kA, {"z", kRegString, {0}}));
    ASSERT_TRUE(b.store.SetValue(kA, {"m", kRegString, {0}}));
    std::vector<std::string> names;
    ASSERT_TRUE(b.store.EnumSubkeys(kA, names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"})) << "direct subkeys only";
    std::vector<RegistryValue> values;
    ASSERT_TRUE(b.store.EnumValues(kA, values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "m");
    EXPECT_EQ(values[1].name, "z");
}

TEST(RegistryContract, TreeDeleteAndMissingKeys) {
    Backend b;
    ASSERT_TRUE(b.store.CreateKey(kA + "\\Gone\\SecureData\\12"));
    ASSERT_TRUE(
        b.store.SetValue(kA + "\\Gone\\SecureData\\12", {"HashData", kRegBinary, Bytes(28, 9)}));
    ASSERT_TRUE(b.store.CreateKey(kA + "\\Stays"));
    ASSERT_TRUE(b.store.DeleteTree(kA + "\\Gone"));
    EXPECT_FALSE(b.store.KeyExists(kA + "\\Gone"));
    EXPECT_FALSE(b.store.KeyExists(kA + "\\Gone\\SecureData\\12"));
    EXPECT_TRUE(b.store.KeyExists(kA + "\\Stays"));

    RegistryValue v;
    // The list starts with an entry so that the test can tell a failed enumeration that clears it
    // from one that leaves it untouched.
    std::vector<std::string> names{"left"};
    std::vector<RegistryValue> values{v};
    EXPECT_FALSE(b.store.DeleteTree(kA + "\\Gone"));
    EXPECT_FALSE(b.store.QueryValue(kA + "\\Gone", "x", v));
    EXPECT_FALSE(b.store.SetValue(kA + "\\Gone", {"x", kRegString, {0}})) << "the key must exist";
    EXPECT_FALSE(b.store.EnumSubkeys(kA + "\\Gone", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(b.store.EnumValues(kA + "\\Gone", values));
    EXPECT_FALSE(b.store.QueryValue(kA + "\\Stays", "missing", v));
}

TEST(RegistryContract, TheProfileStoreOnTop) {
    Backend b;
    ProfileList saved{Profile("anna", "10.0.0.5", 7000, 1, "first"), Profile("boris"),
                      Profile("\xC2\xE5\xF0\xE0", "h", 1, 0, "\xCA\xEE\xEC")};
    ASSERT_TRUE(SaveProfiles(saved, b.store));
    // This subkey is created behind the profile code's back. The later save has to remove it along
    // with boris although no profile list mentions it.
    ASSERT_TRUE(b.store.CreateKey(kHklm + "\\" + ProfilesKeyPath + "\\boris\\SecureData\\12"));
    ProfileList loaded;
    ASSERT_TRUE(LoadProfiles(loaded, b.store));
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_STREQ(loaded[0].operatorName, "anna");
    EXPECT_STREQ(loaded[0].host, "10.0.0.5");
    EXPECT_EQ(loaded[0].port, 7000u);
    EXPECT_EQ(loaded[0].secureMode, 1u);
    EXPECT_STREQ(loaded[2].comment, "\xCA\xEE\xEC");
    // Profiles load in the name order of their keys, so index 1 is boris. Saving the shortened
    // list must delete the key that no longer has a profile.
    loaded.erase(loaded.begin() + 1);
    ASSERT_TRUE(SaveProfiles(loaded, b.store));
    EXPECT_FALSE(b.store.KeyExists(kHklm + "\\" + ProfilesKeyPath + "\\boris"))
        << "removed with its cache";
    ProfileList again;
    LoadProfiles(again, b.store);
    EXPECT_EQ(again.size(), 2u);
}

// The one rule where the backends differ.
TEST(RegistryContract, LetterCaseInNames) {
    Backend b;
    ASSERT_TRUE(b.store.CreateKey(kA + "\\Operator"));
    ASSERT_TRUE(b.store.SetValue(kA + "\\Operator", {"Port", kRegDword, {1, 0, 0, 0}}));
    RegistryValue v;
    EXPECT_EQ(b.store.KeyExists(kA + "\\OPERATOR"), Backend::kNamesIgnoreCase);
    EXPECT_EQ(b.store.QueryValue(kA + "\\Operator", "PORT", v), Backend::kNamesIgnoreCase);
    // Creation succeeds under both rules, for different reasons: with case ignored the key already
    // exists, otherwise a second key appears beside it. The count below tells the two apart.
    ASSERT_TRUE(b.store.CreateKey(kA + "\\operator"));
    std::vector<std::string> names;
    ASSERT_TRUE(b.store.EnumSubkeys(kA, names));
    EXPECT_EQ(names.size(), Backend::kNamesIgnoreCase ? 1u : 2u);
}

}  // namespace
}  // namespace kolt::test
