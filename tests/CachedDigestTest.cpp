/*
 * Checks the stored password digest from its bit layout up to the registry entry, and the machine
 * serial that binds an entry to one computer. A record holds cache number, serial and digest; it
 * is bit-scrambled into 28 bytes, written under a key for operator and number, then inspected and
 * read back. The reader accepts it when length, number and serial agree. The later tests cover
 * where the serial comes from and the file modes of the store.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "access/CCryptographer.h"
#include "connections/CachedDigestRecord.h"
#include "platform/VolumeSerial.h"
#include "support/Env.h"
#include "support/RefusingRegistry.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/SqliteRegistryStore.h"
#endif

namespace kolt::test {
namespace {

// Works on 28 bytes as eight planes of 28 bits. Undoing the layout sends bit i of byte j to plain
// bit 28 i + j: bit 0 of byte 0 stays where it is, while bit 1 of byte 0 goes to plain bit 28,
// which is byte 3, bit 4, or 0x10.
TEST(BitPlanes, SingleBitsLandInTheirPlanesAndARecordRoundTrips) {
    uint8_t one[28] = {0x01};
    DeinterleaveBitPlanes(one, sizeof one);
    EXPECT_EQ(one[0], 0x01);
    for (int i = 1; i < 28; ++i)
        EXPECT_EQ(one[i], 0) << i;

    uint8_t two[28] = {0x02};
    DeinterleaveBitPlanes(two, sizeof two);
    EXPECT_EQ(two[3], 0x10) << "plain bit 28";
    EXPECT_EQ(two[0], 0);

    CachedDigestRecord record;
    record.cacheNumber = 12;
    record.volumeSerial = 0xDEADBEEF;
    ComputePasswordDigest("12345678", record.digest);
    const auto stored = record.Stored();
    EXPECT_NE(stored, record.Plain());
    const CachedDigestRecord back = CachedDigestRecord::FromStored(stored.data());
    EXPECT_EQ(back.cacheNumber, 12);
    EXPECT_EQ(back.volumeSerial, 0xDEADBEEFu);
    EXPECT_EQ(back.digest, record.digest);
    // Stored bit i of byte j is plain bit 28 i + j: the cache number's low
    // byte (12 = bits 2 and 3) lands in bit 0 of stored bytes 2 and 3.
    EXPECT_EQ(stored[2] & 1, 1);
    EXPECT_EQ(stored[3] & 1, 1);
    // Plain bit 1 of 12 (binary 1100) is clear, so the low bit of stored byte 1 must be clear too.
    EXPECT_EQ(stored[1] & 1, 0);

    EXPECT_EQ(CachedDigestRecord::KeyPath("Duty1", 12),
              "SOFTWARE\\Varno\\Connections\\Duty1\\SecureData\\12");
}

// What the writer stores the reader takes back only where and as it was
// made; anything else in its place is told apart.
TEST(CachedDigestEntry, WrittenThenFoundValidOnlyOnItsMachineAndNumber) {
    using State = CachedDigestEntry::State;
    PasswordDigest digest;
    ComputePasswordDigest("12345678", digest);
    const std::string key = kConnections + "\\duty\\SecureData\\12";
    // A well-formed record with the right serial but number 11, placed below under the key of
    // number 12. Nothing but the number inside it can give it away.
    CachedDigestRecord eleven;
    eleven.cacheNumber = 11;
    eleven.volumeSerial = 0xDEADBEEF;
    eleven.digest = digest;
    const auto elevenStored = eleven.Stored();
    const struct {
        const char* name;
        std::vector<uint8_t> value;  // in place of the written entry; empty: as written
        uint32_t serial;             // the reader's machine
        State state;
        size_t size;
    } cases[] = {
        {"as written", {}, 0xDEADBEEF, State::Valid, 28},
        {"another machine", {}, 0x0BADF00D, State::OtherMachine, 28},
        {"short", std::vector<uint8_t>(27, 1), 0xDEADBEEF, State::NotARecord, 27},
        {"long", std::vector<uint8_t>(29, 1), 0xDEADBEEF, State::NotARecord, 29},
        {"another number's record",
         {elevenStored.begin(), elevenStored.end()},
         0xDEADBEEF,
         State::OtherCacheNumber,
         28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry registry;
        ASSERT_TRUE(WriteCachedDigestTo(registry, "duty", 12, 0xDEADBEEF, digest));
        // Confirms that key and value name are where the writer puts the entry, so that the
        // replacement below hits the very value the reader opens.
        ASSERT_EQ(registry.keys[key].count("HashData"), 1u);
        if (!c.value.empty())
            registry.keys[key]["HashData"].data = c.value;
        const CachedDigestEntry entry = InspectCachedDigestIn(registry, "duty", 12, c.serial);
        EXPECT_EQ(entry.state, c.state);
        // The size reported is that of the value found, also when it is refused: 27 and 29 for the
        // short and long ones.
        EXPECT_EQ(entry.size, c.size);
        // Reading has to agree with inspecting: it succeeds for Valid and returns false for the
        // other states.
        PasswordDigest read;
        EXPECT_EQ(ReadCachedDigestFrom(registry, "duty", 12, c.serial, read),
                  c.state == State::Valid);
        if (c.state == State::Valid) {
            EXPECT_EQ(read, digest);
        }
    }
    MemoryRegistry empty;
    EXPECT_EQ(InspectCachedDigestIn(empty, "duty", 12, 0).state, State::Missing);
    // Writing number 12 must not make number 11 appear.
    ASSERT_TRUE(WriteCachedDigestTo(empty, "duty", 12, 0, digest));
    EXPECT_EQ(InspectCachedDigestIn(empty, "duty", 11, 0).state, State::Missing)
        << "each number its own entry";
}

TEST(CachedDigestEntry, AStoreThatRefusesKeepsWhatItHad) {
    PasswordDigest digest;
    ComputePasswordDigest("12345678", digest);
    RefusingRegistry registry;
    ASSERT_TRUE(WriteCachedDigestTo(registry, "duty", 12, 1, digest));
    // The refusal starts after the first write, so there is an entry to keep. It is set on the
    // operator's key and takes effect for the numbered keys beneath it.
    registry.readOnly = {kConnections + "\\duty"};
    PasswordDigest other;
    ComputePasswordDigest("87654321", other);
    EXPECT_FALSE(WriteCachedDigestTo(registry, "duty", 12, 1, other));
    // A refused write for a number with no entry must leave none behind; the state is checked at
    // the end.
    EXPECT_FALSE(WriteCachedDigestTo(registry, "duty", 13, 1, other));
    PasswordDigest read;
    ASSERT_TRUE(ReadCachedDigestFrom(registry, "duty", 12, 1, read));
    EXPECT_EQ(read, digest);
    EXPECT_EQ(InspectCachedDigestIn(registry, "duty", 13, 1).state,
              CachedDigestEntry::State::Missing);
}

// The serial is the value of the first eight characters read as hex; what follows them, such as a
// line break, is ignored. Fewer than eight characters, or a blank or other non-hex character among
// them, gives 0.
TEST(VolumeSerial, MachineIdsFirstEightHexDigits) {
    const struct {
        const char* text;
        uint32_t serial;
    } cases[] = {
        {"3d1219c7c4c5404aaa1f6d2a48adfda4", 0x3d1219c7u},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"0000000a\n", 0x0000000au},
        {"3d1219c", 0},
        {"3d12 9c7c4c5", 0},
        {"", 0},
        {"zz1219c7c4c5404a", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachineIdSerial(c.text), c.serial) << c.text;
}

#ifdef _WIN32
TEST(VolumeSerial, TheWindowsDirectorysVolume) {
    const uint32_t serial = GetSystemVolumeSerial();
    EXPECT_NE(serial, 0u);
    EXPECT_EQ(GetSystemVolumeSerial(), serial) << "stable";
}
#else
TEST(VolumeSerial, TheMachineIdFile) {
    TempDir dir;
    const std::string file = dir.File("machine-id");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the serial is read.
    std::ofstream(file) << "0123abcd0000000000000000\n";
    SetEnv("KOLT_MACHINE_ID_FILE", file);
    EXPECT_EQ(GetSystemVolumeSerial(), 0x0123abcdu);
    SetEnv("KOLT_MACHINE_ID_FILE", dir.File("missing"));
    EXPECT_EQ(GetSystemVolumeSerial(), 0u) << "unreadable: 0";
    // The environment belongs to the whole process, so the override is removed before other tests
    // run.
    UnsetEnv("KOLT_MACHINE_ID_FILE");
}

TEST(RegistryStoreFile, ANewStoreIsPrivateToItsOwner) {
    TempDir dir;
    const std::string file = dir.File("new/deeper/registry.sqlite");
    {
        // The store lives in its own block so that it is closed before the modes are read.
        SqliteRegistryStore store(file);
        ASSERT_TRUE(store.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    }
    // Masking with 0777 leaves the permission bits and drops the file type. Both missing
    // directories are created by the store and must be closed to others, as the file is.
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.File("new/deeper").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(dir.File("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string existing = dir.File("shared.sqlite");
    // An empty file is something SQLite opens as a new database, so the store can use it while its
    // 0644 mode stays.
    std::ofstream(existing).close();
    chmod(existing.c_str(), 0644);
    {
        SqliteRegistryStore store(existing);
        ASSERT_TRUE(store.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    }
    ASSERT_EQ(stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "an existing store keeps its mode";
}
#endif

}  // namespace
}  // namespace kolt::test
