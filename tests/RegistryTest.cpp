/*
 * Checks the SQLite registry store from three heights: directly, through the broker that holds one
 * opened key, and through LoadProfiles and SaveProfiles, which take the backend itself. Each test
 * works on files in its own temporary directory. The Store helper plants raw values underneath the
 * broker and reads back what the upper layers wrote. The later tests break a save halfway with a
 * subclass of the store, or run several processes on one file, and then compare whole contents to
 * show that a save happens completely or not at all.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstring>
#include <fstream>

#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "platform/SqliteRegistryStore.h"
#include "support/Profiles.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

const RegistryRoot HKLM = RegistryRoot::LocalMachine;

// The member order matters: file is made from dir and backend from file, and on destruction the
// backend goes first, before its directory.
struct Store {
    TempDir dir;
    std::string file = dir.File("sub/registry.sqlite");
    SqliteRegistryStore backend{file};
    // Writes past the broker's typed setters, so a test can plant wrong sizes and strings without
    // a NUL. The key is created first because SetValue refuses a missing one. A failing ASSERT
    // leaves only this helper; the test itself carries on with the failure recorded.
    void Raw(const std::string& key, const std::string& name, uint32_t type,
             std::vector<uint8_t> data) {
        const std::string full = CRegistryBroker::FullPath(HKLM, key);
        ASSERT_TRUE(backend.CreateKey(full));
        ASSERT_TRUE(backend.SetValue(full, {name, type, std::move(data)}));
    }
    void Key(const std::string& key) {
        ASSERT_TRUE(backend.CreateKey(CRegistryBroker::FullPath(HKLM, key)));
    }
    bool Exists(const std::string& key) {
        return backend.KeyExists(CRegistryBroker::FullPath(HKLM, key));
    }
    // The result of the enumeration is dropped. A missing key therefore looks the same as one
    // without subkeys: both give an empty list.
    std::vector<std::string> Subkeys(const std::string& key) {
        std::vector<std::string> names;
        CRegistryBroker(backend).EnumSubkeys(HKLM, key, names);
        return names;
    }
    // The fallback comes back both when the key cannot be opened and when the value cannot be
    // read, because a failed QueryDword leaves v unchanged.
    uint32_t Dword(const std::string& key, const char* name, uint32_t missing = 0xDEAD) {
        CRegistryBroker b(backend);
        uint32_t v = missing;
        if (b.Open(HKLM, key, false))
            b.QueryDword(name, v);
        return v;
    }
};

// Strings are stored with their NUL, so the expected data for "ab" is three bytes, not two.
std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> d(s.begin(), s.end());
    d.push_back(0);
    return d;
}

TEST(RegistryBroker, OperationsAndSizeRules) {
    Store s;
    CRegistryBroker b(s.backend);
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(b.EnumSubkeys(HKLM, "SOFTWARE\\Nope", names));
    EXPECT_TRUE(names.empty());

    ASSERT_TRUE(b.Open(HKLM, "SOFTWARE\\A\\B\\C", true)) << "missing levels created";
    EXPECT_TRUE(s.Exists("SOFTWARE\\A\\B"));
    EXPECT_TRUE(b.SetString("Empty", ""));
    EXPECT_TRUE(b.SetDword("D", 0x01020304));
    EXPECT_TRUE(b.SetString("S", "12345"));
    b.Close();
    EXPECT_FALSE(b.SetDword("X", 1)) << "no key held";

    // These reads go to the backend, to check the stored bytes and not just what the broker makes
    // of them. An empty string is one NUL byte, and 0x01020304 is stored lowest byte first as 4,
    // 3, 2, 1.
    RegistryValue v;
    ASSERT_TRUE(s.backend.QueryValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B\\C", "Empty", v));
    EXPECT_EQ(v.type, kRegString);
    EXPECT_EQ(v.data, std::vector<uint8_t>{0});
    ASSERT_TRUE(s.backend.QueryValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B\\C", "D", v));
    EXPECT_EQ(v.type, kRegDword);
    EXPECT_EQ(v.data, (std::vector<uint8_t>{4, 3, 2, 1}));

    EXPECT_TRUE(b.EnumSubkeys(HKLM, "SOFTWARE\\A\\B\\C", names));
    EXPECT_TRUE(names.empty()) << "values are not subkeys";
    EXPECT_TRUE(b.EnumSubkeys(HKLM, "SOFTWARE", names));
    EXPECT_EQ(names, std::vector<std::string>{"A"}) << "direct subkeys only";

    // Sizes the broker's own setters would not produce: five bytes and two bytes to be read as a
    // dword, and a string without its NUL.
    s.Raw("K", "Five", kRegBinary, {1, 2, 3, 4, 5});
    s.Raw("K", "Two", kRegBinary, {7, 1});
    s.Raw("K", "Unterminated", kRegString, {'a', 'b'});
    ASSERT_TRUE(b.Open(HKLM, "K", false));
    uint32_t d = 77;
    EXPECT_FALSE(b.QueryDword("Missing", d));
    EXPECT_FALSE(b.QueryDword("Five", d));
    EXPECT_EQ(d, 77u) << "unchanged on failure";
    // A value shorter than four bytes is accepted and the upper bytes count as zero: 7 + 1 * 256 =
    // 263, which is 0x107.
    EXPECT_TRUE(b.QueryDword("Two", d));
    EXPECT_EQ(d, 0x107u);

    char buf[6];
    ASSERT_TRUE(b.Open(HKLM, "SOFTWARE\\A\\B\\C", false));
    EXPECT_TRUE(b.QueryString("S", buf, 6)) << "five characters and the NUL fit";
    EXPECT_STREQ(buf, "12345");
    EXPECT_FALSE(b.QueryString("S", buf, 5));
    EXPECT_FALSE(b.QueryString("Missing", buf, 6));
    ASSERT_TRUE(b.Open(HKLM, "K", false));
    // The two stored bytes need room for three, since the broker adds the NUL that the data lacks.
    EXPECT_TRUE(b.QueryString("Unterminated", buf, 3));
    EXPECT_STREQ(buf, "ab");

    uint8_t bin[4];
    uint32_t size = 4;
    EXPECT_FALSE(b.QueryBinary("Five", bin, size));
    EXPECT_EQ(size, 5u) << "the value's length";
    // The failed call above left 5 in size, so it must be set back to the real room in bin before
    // the next query.
    size = 4;
    EXPECT_TRUE(b.QueryBinary("Two", bin, size));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(bin[0], 7);

    // K was open until here and has a value Two. The failed Open must drop it, or the next query
    // would quietly read from the old key. Opening without the create flag must also leave no part
    // of the path behind.
    EXPECT_FALSE(b.Open(HKLM, "Nope\\Deeper", false));
    EXPECT_FALSE(b.QueryDword("Two", d)) << "after a failed Open nothing is held";
    EXPECT_FALSE(s.Exists("Nope"));

    // DeleteTree takes a root and a path, so it does not depend on a held key. The parent stays,
    // and deleting the same tree again reports failure.
    EXPECT_TRUE(b.DeleteTree(HKLM, "SOFTWARE\\A"));
    EXPECT_FALSE(s.Exists("SOFTWARE\\A\\B\\C"));
    EXPECT_TRUE(s.Exists("SOFTWARE"));
    EXPECT_FALSE(b.DeleteTree(HKLM, "SOFTWARE\\A"));
}

TEST(RegistryBroker, SubkeyOrderAndLongNames) {
    Store s;
    // By byte value the order is B (0x42), a (0x61), b (0x62), x (0x78), then 0xCE. The last one
    // comes at the end only if bytes compare as unsigned. The two letter cases stay separate keys.
    for (const std::string& name : std::vector<std::string>{
             "b", "B", "a", std::string(99, 'x'), std::string(100, 'y'), std::string("\xCE\xEF")}) {
        s.Key("P\\" + name);
    }
    EXPECT_EQ(s.Subkeys("P"),
              (std::vector<std::string>{"B", "a", "b", std::string(99, 'x'), "\xCE\xEF"}))
        << "byte order; 100 characters and more passed over";
    EXPECT_TRUE(s.Exists("P\\b"));
    EXPECT_FALSE(s.Exists("P\\b\\"));
}

TEST(RegistryStoreFile, DamagedOrForeignFilesAreNeverOverwritten) {
    TempDir dir;
    const std::string garbage = dir.File("garbage.sqlite");
    std::ofstream(garbage) << std::string(3000, 'z');
    const std::string foreign = dir.File("foreign.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Reads the file as raw bytes for an exact comparison. A directory has no such contents, so a
    // fixed marker stands for it.
    auto contents = [](const std::string& path) {
        if (!std::filesystem::is_regular_file(path))
            return std::string("<dir>");
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // No tables, but another program's id: not ours either.
    const std::string claimed = dir.File("claimed.sqlite");
    ASSERT_EQ(sqlite3_open(claimed.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA application_id = 1234;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    for (const std::string& path : {garbage, foreign, claimed, dir.path}) {
        SCOPED_TRACE(path);
        // Taken before the store is constructed, so a change made by merely opening the file would
        // count as well.
        const std::string before = contents(path);
        SqliteRegistryStore store(path);
        ProfileList list;
        // Loading still succeeds on a file the store will not use and yields the one default
        // profile. Only the save reports the problem, so callers must check its result.
        EXPECT_TRUE(LoadProfiles(list, store));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].operatorName, "Operator");
        EXPECT_FALSE(SaveProfiles(list, store));
        EXPECT_EQ(contents(path), before);
    }
}

TEST(RegistryStoreFile, ReadOnlyFolderLoadsDefaultsAndRefusesTheSave) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    TempDir ro;
    // Read and search permission remain, so paths in the folder can still be looked up, but no
    // database file can be created there.
    std::filesystem::permissions(
        ro.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SqliteRegistryStore store(ro.File("registry.sqlite"));
    ProfileList list;
    EXPECT_TRUE(LoadProfiles(list, store));
    EXPECT_FALSE(SaveProfiles(list, store));
}

const std::string kConn = ProfilesKeyPath;

TEST(ProfileStore, DefaultsAndTruncation) {
    {
        Store s;  // no Connections key
        ProfileList list;
        EXPECT_TRUE(LoadProfiles(list, s.backend));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].comment, "Default connection");
        EXPECT_STREQ(list[0].operatorName, "Operator");
        EXPECT_STREQ(list[0].host, "localhost");
        EXPECT_EQ(list[0].port, 10001u);
        EXPECT_EQ(list[0].secureMode, 0u);
        EXPECT_TRUE(SaveProfiles(list, s.backend));
        EXPECT_EQ(s.Subkeys(kConn), std::vector<std::string>{"Operator"});
        EXPECT_EQ(s.Dword(kConn + "\\Operator", "IsUsed"), 1u);
        EXPECT_EQ(s.Dword(kConn + "\\Operator", "Port"), 10001u);
        RegistryValue v;
        s.backend.QueryValue(CRegistryBroker::FullPath(HKLM, kConn + "\\Operator"), "IP", v);
        EXPECT_EQ(v.data, Text("localhost"));
    }
    {
        Store s;
        // A Connections key without subkeys must give the same default profile as no key at all.
        s.Key(kConn);  // empty Connections key
        ProfileList list;
        LoadProfiles(list, s.backend);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].operatorName, "Operator");
    }
    Store s;
    s.Key(kConn + "\\Bare");
    s.Raw(kConn + "\\Secure", "SecureMode", kRegDword, {5, 0, 0, 0});
    // Long text is cut, not rejected: 150 characters of Name become 100, and 70 of IP become 50.
    // SecureMode 5 is kept as it is, not reduced to 0 or 1.
    s.Raw(kConn + "\\Secure", "Name", kRegString, Text(std::string(150, 'n')));
    s.Raw(kConn + "\\Secure", "IP", kRegString, Text(std::string(70, 'i')));
    // The limit on reading a string lies between these two. With the NUL, 1000 characters take
    // 1001 bytes, which is too much, so the default comment is used; 999 take 1000 bytes, are
    // read, and are then cut to 100.
    s.Raw(kConn + "\\Huge", "Name", kRegString, Text(std::string(1000, 'h')));
    s.Raw(kConn + "\\Fits", "Name", kRegString, Text(std::string(999, 'f')));
    s.Raw(kConn + "\\Cyr", "Name", kRegString, Text("\xCA\xEE\xEC\xEC\xE5\xED\xF2"));
    s.Key(kConn + "\\" + std::string(25, 'L'));
    ProfileList list;
    LoadProfiles(list, s.backend);
    ASSERT_EQ(list.size(), 6u);
    // Returns a reference into list, valid while the list is not changed. A miss records a failure
    // and returns a static profile, so the caller still has something valid to look at.
    auto find = [&](const std::string& op) -> const ConnectionProfile& {
        for (const auto& p : list) {
            if (op == p.operatorName)
                return p;
        }
        static ConnectionProfile none;
        ADD_FAILURE() << "no profile " << op;
        return none;
    };
    const auto& bare = find("Bare");
    EXPECT_STREQ(bare.host, "localhost");
    EXPECT_EQ(bare.port, 10001u);
    EXPECT_EQ(bare.secureMode, 0u);
    EXPECT_STREQ(bare.comment, "Default connection");
    EXPECT_EQ(find("Secure").secureMode, 5u);
    EXPECT_EQ(std::string(find("Secure").comment), std::string(100, 'n'));
    EXPECT_EQ(std::string(find("Secure").host), std::string(50, 'i'));
    EXPECT_STREQ(find("Huge").comment, "Default connection");
    EXPECT_EQ(std::string(find("Fits").comment), std::string(100, 'f'));
    EXPECT_STREQ(find("Cyr").comment, "\xCA\xEE\xEC\xEC\xE5\xED\xF2");
    // Called only for the failure it records on a miss: the key name of 25 characters must have
    // been cut to 18 on loading.
    find(std::string(18, 'L'));

    // The list now holds the cut name, so the save writes a key of 18 characters and sweeps away
    // the one of 25, which matches no profile any more.
    EXPECT_TRUE(SaveProfiles(list, s.backend));
    EXPECT_EQ(s.Dword(kConn + "\\Secure", "SecureMode"), 5u);
    EXPECT_FALSE(s.Exists(kConn + "\\" + std::string(25, 'L')));
    EXPECT_TRUE(s.Exists(kConn + "\\" + std::string(18, 'L')));
    EXPECT_EQ(s.Dword(kConn + "\\Bare", "Port"), 10001u) << "defaults written out";
}

TEST(ProfileStore, SweepDeletesRemovedProfilesWithTheirCache) {
    Store s;
    ProfileList list{Profile("anna"), Profile("boris"), Profile("vera")};
    ASSERT_TRUE(SaveProfiles(list, s.backend));
    // Cache keys are planted below two profiles, one that stays and one that goes, to show that
    // the save updates anna's key in place instead of deleting and rebuilding it.
    s.Raw(kConn + "\\anna\\SecureData\\12", "HashData", kRegBinary, {1, 2, 3});
    s.Raw(kConn + "\\boris\\SecureData\\12", "HashData", kRegBinary, {4, 5, 6});
    list.erase(list.begin() + 1);
    // After the erase, index 1 is vera. The new host must replace the stored one under the same
    // key.
    list[1] = Profile("vera", "other", 7, 1, "renamed host");
    ASSERT_TRUE(SaveProfiles(list, s.backend));
    EXPECT_EQ(s.Subkeys(kConn), (std::vector<std::string>{"anna", "vera"}));
    EXPECT_FALSE(s.Exists(kConn + "\\boris\\SecureData"));
    EXPECT_TRUE(s.Exists(kConn + "\\anna\\SecureData\\12"));
    ProfileList again;
    LoadProfiles(again, s.backend);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_STREQ(again[1].host, "other");
    EXPECT_EQ(again[1].secureMode, 1u);
}

// Every key and value under path, as text, to compare whole stores.
std::string Dump(IRegistryBackend& backend, const std::string& path = "HKEY_LOCAL_MACHINE") {
    std::string out = "[" + path + "]\n";
    std::vector<RegistryValue> values;
    backend.EnumValues(path, values);
    for (const auto& v : values) {
        out += v.name + "=" + std::to_string(v.type) + ":" +
               std::string(v.data.begin(), v.data.end()) + "\n";
    }
    std::vector<std::string> subkeys;
    backend.EnumSubkeys(path, subkeys);
    for (const auto& k : subkeys)
        out += Dump(backend, path + "\\" + k);
    return out;
}

// A store that fails in one of the ways a real one can, mid-save.
class FailingStore : public SqliteRegistryStore {
public:
    // kRefuseKey acts in CreateKey, kFailWrite and kOwnRollback act in SetValue. kDiskFull changes
    // nothing in the overrides and needs a call to FillDisk.
    enum Fault { kNone, kRefuseKey, kFailWrite, kOwnRollback, kDiskFull };
    FailingStore(const std::string& path, int busyMs) : SqliteRegistryStore(path, busyMs) {}
    Fault fault = kNone;
    int writes = 0;
    bool CreateKey(const std::string& path) override {
        if (fault == kRefuseKey && path.find("\\second") != std::string::npos)
            return false;
        return SqliteRegistryStore::CreateKey(path);
    }
    bool SetValue(const std::string& key, const RegistryValue& value) override {
        // The counter moves only while a fault is set, so the save that prepares the store is not
        // counted. The comparison is for equality, so just the ninth write is hit and later ones
        // pass.
        if (fault != kNone && ++writes == 9) {
            if (fault == kFailWrite)
                return false;
            // The rollback ends the transaction under the running save, and the write below then
            // goes ahead without it. The save must notice this and report failure, with none of
            // the later writes left in the file.
            if (fault == kOwnRollback)  // as SQLite does on some I/O errors
                sqlite3_exec(Connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return SqliteRegistryStore::SetValue(key, value);
    }
    // SQLite does not set this limit below the current size of the database, so 1 freezes the file
    // as it is. The limit belongs to this connection; one opened later can grow the file again.
    void FillDisk() {
        sqlite3_exec(Connection(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
    }
};

TEST(ProfileStore, AFailedSaveLeavesTheStoreAsItWas) {
    const struct {
        const char* name;
        FailingStore::Fault fault;
        bool lockHeld;
    } cases[] = {
        {"AKeyThatCannotBeCreated", FailingStore::kRefuseKey, false},
        {"AWriteThatFails", FailingStore::kFailWrite, false},
        {"TransactionRolledBackBySqlite", FailingStore::kOwnRollback, false},
        {"DiskFull", FailingStore::kDiskFull, false},
        {"LockHeldPastTheBusyTimeOut", FailingStore::kNone, true},
    };
    // Enough profiles that the save needs pages the file does not have.
    ProfileList next{Profile("first", "new"), Profile("second")};
    const std::string comment(100, 'c');
    for (int i = 0; i < 60; ++i)
        next.push_back(Profile(('p' + std::to_string(i)).c_str(), "h", 1, 0, comment.c_str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The busy time-out of 100 ms keeps the case with the held lock short.
        FailingStore store(dir.File("r.sqlite"), 100);
        ASSERT_TRUE(SaveProfiles({Profile("old"), Profile("first")}, store));
        const std::string before = Dump(store);
        sqlite3* other = nullptr;
        if (c.lockHeld) {
            ASSERT_EQ(sqlite3_open(store.Path().c_str(), &other), SQLITE_OK);
            // An immediate transaction takes the write lock at once. It is held until after the
            // save, so waiting cannot help the store.
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        store.fault = c.fault;
        if (c.fault == FailingStore::kDiskFull)
            store.FillDisk();
        // Under a lock, a list of existing keys only: nothing to create that
        // could fail by itself.
        const ProfileList changed{Profile("old", "changed"), Profile("first", "changed")};
        EXPECT_FALSE(SaveProfiles(c.lockHeld ? changed : next, store));
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        store.fault = FailingStore::kNone;
        // A new connection sees only what was committed, not what the failing store might still
        // have pending. The first store is still open here, so the save below would also fail if
        // it had kept its lock.
        SqliteRegistryStore reader(store.Path());
        EXPECT_EQ(Dump(reader), before);
        EXPECT_TRUE(SaveProfiles(next, reader)) << "the store is usable afterwards";
    }
}

// Sorting makes the comparison independent of order. The host is included because both writers
// save a profile called shared, and only its host tells whose it is.
std::vector<std::string> Names(const ProfileList& l) {
    std::vector<std::string> n;
    for (const auto& p : l)
        n.push_back(std::string(p.operatorName) + "@" + p.host);
    std::sort(n.begin(), n.end());
    return n;
}

TEST(ProfileStore, ConcurrentSavesLeaveOneList) {
    TempDir dir;
    const std::string file = dir.File("shared.sqlite");
    // A mixture can be recognised by name or by host: a1 next to shared@from-b belongs to neither
    // list.
    const ProfileList lists[2] = {
        {Profile("a1"), Profile("a2"), Profile("a3"), Profile("shared", "from-a")},
        {Profile("b1"), Profile("shared", "from-b"), Profile("b2")},
    };
    {
        // An SQLite connection must not be carried across a fork, so each process opens its own.
        // This first save also gives the reader a whole list to find before either writer has
        // finished.
        SqliteRegistryStore store(file);  // closed before the fork
        ASSERT_TRUE(SaveProfiles(lists[0], store));
    }
    // Two writers, and a reader that checks that every load sees one whole list.
    pid_t children[3];
    for (int c = 0; c < 3; ++c) {
        // The parent goes straight on to the next fork. A child never does, because both of its
        // branches end in _exit, which also skips destructors, so no child cleans up the directory
        // the others still use.
        children[c] = fork();
        if (children[c] != 0)
            continue;
        SqliteRegistryStore store(file);
        if (c < 2) {
            bool ok = true;
            for (int i = 0; i < 40; ++i)
                ok = SaveProfiles(lists[c], store) && ok;
            _exit(ok ? 0 : 1);
        }
        int mixed = 0;
        for (int i = 0; i < 150; ++i) {
            ProfileList seen;
            LoadProfiles(seen, store);
            const auto names = Names(seen);
            mixed += names == Names(lists[0]) || names == Names(lists[1]) ? 0 : 1;
        }
        _exit(mixed == 0 ? 0 : 2);
    }
    // The parent waits for all three before it looks at the file. Exit status 1 means that a save
    // failed, 2 that the reader saw a mixed list.
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "child " << child << " status " << status;
    }
    SqliteRegistryStore store(file);
    ProfileList result;
    LoadProfiles(result, store);
    const auto got = Names(result);
    // Which writer finished last is left open, so either list is right, provided it is whole.
    EXPECT_TRUE(got == Names(lists[0]) || got == Names(lists[1]))
        << "got a mix of " << got.size() << " profiles";
}

}  // namespace
}  // namespace kolt::test
