/*
 * Runs AdoptProfiles between two in-memory registries and compares its report, the target's keys
 * and the number of writes with what a careful copy would give. Predecessor fills the source,
 * while the target starts empty or with a profile of its own, so the profiles divide into copied,
 * kept and failed. The tests cover a first and a repeated run, a source without the Connections
 * key, and a target that refuses one key in the middle of a profile.
 */
#include <gtest/gtest.h>

#include "ProfileAdoption.h"
#include "support/RefusingRegistry.h"

namespace kolt::test {
namespace {

using admin::AdoptionReport;
using admin::AdoptProfiles;
using Names = std::vector<std::string>;

const std::string kDuty = "\xC4\xE5\xE6\xF3\xF0\xED\xFB\xE9";  // Дежурный in CP1251

// The data is the given byte and a NUL, so a text value reads as one character, while kRegBinary
// takes the same two bytes as they are. A failed ASSERT leaves this helper but not the test that
// called it.
void Put(MemoryRegistry& r, const std::string& key, const std::string& name, uint8_t byte,
         uint32_t type = kRegString) {
    ASSERT_TRUE(r.CreateKey(key));
    ASSERT_TRUE(r.SetValue(key, {name, type, {byte, 0}}));
}

// The predecessor's view: a profile with its cache, one that is also in the
// target, a value of the list's own key.
void Predecessor(MemoryRegistry& from) {
    Put(from, kConnections + "\\" + kDuty, "IP", 'a');
    Put(from, kConnections + "\\" + kDuty + "\\SecureData\\12", "HashData", 0xFF, kRegBinary);
    Put(from, kConnections + "\\both", "IP", 'o');
    Put(from, kConnections + "\\both", "Old", 'o');
    Put(from, kConnections, "Shared", 's');
}

TEST(ProfileAdoption, CopiesWhatIsMissingAndNeverOverwrites) {
    MemoryRegistry from;
    Predecessor(from);
    const auto before = from.keys;
    RefusingRegistry to;
    Put(to, kConnections + "\\both", "IP", 'n');
    // The source's "both" has IP 'o' and an extra value Old, the target's has IP 'n' alone.
    // Comparing with this snapshot shows that IP was not overwritten and that Old was not merged
    // in.
    const auto both = to.keys.at(kConnections + "\\both");

    AdoptionReport report;
    std::string error;
    ASSERT_TRUE(AdoptProfiles(from, to, kConnections, report, error)) << error;
    EXPECT_EQ(report.copied, Names{kDuty});
    EXPECT_EQ(report.kept, Names{"both"});
    EXPECT_EQ(report.values, Names{"Shared"});
    EXPECT_TRUE(report.failed.empty());
    for (const auto& key :
         {kConnections + "\\" + kDuty, kConnections + "\\" + kDuty + "\\SecureData",
          kConnections + "\\" + kDuty + "\\SecureData\\12"})
        EXPECT_EQ(to.keys.at(key), from.keys.at(key)) << key;
    EXPECT_EQ(to.keys.at(kConnections + "\\both"), both) << "the target's profile won";
    EXPECT_EQ(from.keys, before) << "the source is only read";

    // Once more: everything is there now, nothing is written.
    const int writes = to.writes;
    // The same report goes in again, so the empty lists below also require that the first run's
    // names do not linger in it.
    ASSERT_TRUE(AdoptProfiles(from, to, kConnections, report, error)) << error;
    EXPECT_TRUE(report.copied.empty() && report.values.empty());
    // The names come in unsigned byte order: 'b' is 0x62 and the first byte of kDuty is 0xC4.
    EXPECT_EQ(report.kept, (Names{"both", kDuty}));
    EXPECT_EQ(to.writes, writes);
}

TEST(ProfileAdoption, NoPredecessorIsNoFailure) {
    RefusingRegistry from, to;
    Put(from, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Other", "IP", 'a');
    AdoptionReport report;
    std::string error;
    EXPECT_TRUE(AdoptProfiles(from, to, kConnections, report, error));
    EXPECT_TRUE(report.copied.empty() && report.kept.empty() && report.failed.empty());
    EXPECT_EQ(to.writes, 0);
}

TEST(ProfileAdoption, AProfileNotCopiedWholeLeavesNothing) {
    MemoryRegistry from;
    Predecessor(from);
    Put(from, kConnections + "\\later", "IP", 'l');
    for (const bool atomic : {true, false}) {
        // Its cache refused half way, as the registry refuses a key; the
        // registry cannot undo the rest itself.
        RefusingRegistry to;
        to.atomic = atomic;
        to.readOnly = {kConnections + "\\" + kDuty + "\\SecureData"};
        AdoptionReport report;
        std::string error;
        EXPECT_FALSE(AdoptProfiles(from, to, kConnections, report, error));
        EXPECT_NE(error.find("administrator rights"), std::string::npos) << error;
        EXPECT_EQ(report.failed, Names{kDuty});
        EXPECT_FALSE(to.KeyExists(kConnections + "\\" + kDuty)) << "atomic " << atomic;
        // The target starts empty here, so "both" is copied, not kept as in the first test.
        EXPECT_EQ(report.copied, (Names{"both", "later"})) << "the others are copied";
        EXPECT_TRUE(to.KeyExists(kConnections + "\\later"));
    }
}

}  // namespace
}  // namespace kolt::test
