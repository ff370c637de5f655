// kolt-admin's access check against custor-sim.
#include <gtest/gtest.h>

#include <QFile>
#include <fstream>
#include <sstream>

#include "AccessOutcomeText.h"
#include "AdminCommands.h"
#include "CustorConfig.h"
#include "platform/Cp1251.h"
#include "platform/SqliteRegistryStore.h"
#include "support/AdminAccessShared.h"
#include "support/CustorProcess.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// The operators are written in UTF-8, as the docs show; the simulator and
// kolt-admin both turn them into CP1251 before hashing and comparing.
TEST(AdminAccess, CheckAgainstTheSimulator) {
    // The simulator's whole configuration. anna and vera share a password, so the two can be told
    // apart by name alone. Борис has Cyrillic letters in both name and password, which puts the
    // conversion to work, and 7 is the code the rows with a wrong password expect. The station
    // password holds an escape byte, which --show-password has to print as the four characters
    // \x1b.
    CustorProcess custor(
        "operator anna password=12345678 rights=18,20\n"
        "operator vera password=12345678 rights=18   # the same password as anna\n"
        "operator Борис password=Пароль rights=18\n"
        "refuse 7\n"
        "station host=10.1.2.3 port=10005 password=ab\x1b[31m\n");
    // Without a port no row could succeed, so the test stops here and shows what the simulator
    // wrote to its error stream.
    ASSERT_NE(custor.port, 0) << custor.sim->Stderr().toStdString();
    const std::string port = std::to_string(custor.port);
    const std::vector<std::string> base{"access", "check", "--host", "127.0.0.1", "--port", port};
    // Takes a fresh copy of base for each row, so the options of one row don't leak into the next.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const std::string station = "station host: 10.1.2.3\nstation port: 10005\nstation password: ";
    const struct {
        const char* name;
        std::vector<std::string> args;
        // In these rows 1 goes with a refusal by the access manager and 2 with arguments
        // kolt-admin turns down. Борис holds right 18 alone: with the correct password, action 20
        // ends in code 28, not in the 7 of a wrong password.
        int code;
        std::string out;  // whole, when the code is 0
        std::string err;  // a part of it
    } cases[] = {
        {"Masked", with({"--operator", "anna", "--password", "12345678"}), 0,
         station + "******** (--show-password prints it)\n", ""},
        {"ShownEscaped", with({"--operator", "anna", "--password", "12345678", "--show-password"}),
         0, station + "\"ab\\x1b[31m\"\n", ""},
        {"SamePasswordOtherOperator", with({"--operator", "vera", "--password", "12345678"}), 0,
         station + "******** (--show-password prints it)\n", ""},
        {"CyrillicNameAndPassword", with({"--operator", "Борис", "--password", "Пароль"}), 0,
         station + "******** (--show-password prints it)\n", ""},
        {"DigestOfTheCp1251Password", with({"--operator", "Борис", "--digest", kPasswordDigestHex}),
         0, station + "******** (--show-password prints it)\n", ""},
        {"WrongPassword", with({"--operator", "anna", "--password", "87654321"}), 1, "",
         "kolt-admin: access manager refused the operator or the password (code 7)\n"},
        {"PasswordOfAnotherOperator", with({"--operator", "Борис", "--password", "12345678"}), 1,
         "", "refused the operator or the password (code 7)\n"},
        {"NoRightForTheAction",
         with({"--operator", "Борис", "--password", "Пароль", "--action", "20"}), 1, "",
         "access manager refused: the operator has no right for action 20 (code 28)\n"},
        {"NameOutsideCp1251", with({"--operator", "日本", "--password", "12345678"}), 2, "",
         "outside CP1251"},
        {"BadDigest", with({"--operator", "anna", "--digest", "abc"}), 2, "", "40 hex digits"},
        {"BothPasswordAndDigest",
         with({"--operator", "anna", "--password", "1", "--digest", kPasswordDigestHex}), 2, "",
         "either"},
        {"ActionOutOfRange", with({"--operator", "anna", "--password", "1", "--action", "256"}), 2,
         "", "--action"},
        {"NoOperator", with({"--password", "12345678"}), 2, "", "--operator"},
        {"UnknownOption", with({"--operator", "anna", "--pasword", "1"}), 2, "", "unknown option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AdminRun r = Admin(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == 0) {
            // Compared whole, so a station password printed without --show-password would fail the
            // masked rows.
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_EQ(r.out, "");
            // An empty err would be found at position 0 of whatever was printed, so a failing row
            // has to name some part of its message to check anything.
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace kolt::test
