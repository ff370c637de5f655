#include <gtest/gtest.h>

#include <QFile>
#include <fstream>
#include <sstream>

#include "AccessOutcomeText.h"
#include "AdminCommands.h"
#include "CustorConfig.h"
#include "platform/Cp1251.h"
#include "platform/SqliteRegistryStore.h"
#include "support/CustorProcess.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

constexpr char kPasswordDigestHex[] =
    "79c5dc61483237bf5151fd2648d91a3627fd0871";  // CP1251 "Пароль"

struct AdminRun {
    int code;
    std::string out, err;
};

AdminRun Admin(const std::vector<std::string>& args) {
    TempDir dir;
    SqliteRegistryStore store(dir.File("r.sqlite"));
    std::ostringstream out, err;
    const int code = admin::Run(args, out, err, store);
    return {code, out.str(), err.str()};
}

TEST(AdminDigest, PrintsTheDigestOfTheCp1251Bytes) {
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"digest", "Пароль"}, 0, std::string(kPasswordDigestHex) + "\n"},
        {{"digest", "12345678"}, 0, "b22f227c8a827d9221592ff22493e8340d7c6380\n"},
        {{"digest", "日本"}, 2, ""},
        {{"digest"}, 2, ""},
        {{"digest", "a", "b"}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no password");
        const AdminRun r = Admin(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// The operators are written in UTF-8, as the docs show; the simulator and
// kolt-admin both turn them into CP1251 before hashing and comparing.
TEST(AdminAccess, CheckAgainstTheSimulator) {
    CustorProcess custor(
        "operator anna password=12345678 rights=18,20\n"
        "operator vera password=12345678 rights=18   # the same password as anna\n"
        "operator Борис password=Пароль rights=18\n"
        "refuse 7\n"
        "station host=10.1.2.3 port=10005 password=ab\x1b[31m\n");
    ASSERT_NE(custor.port, 0) << custor.sim->Stderr().toStdString();
    const std::string port = std::to_string(custor.port);
    const std::vector<std::string> base{"access", "check", "--host", "127.0.0.1", "--port", port};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const std::string station = "station host: 10.1.2.3\nstation port: 10005\nstation password: ";
    const struct {
        const char* name;
        std::vector<std::string> args;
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
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
}

// What the client left, in kolt-admin's words: the step, the cause, the code.
TEST(AdminAccess, SaysInEnglishWhatHappened) {
    using K = AccessFault::Kind;
    const auto at = [](bool verified, int code, AccessFault fault = {}) {
        return admin::AccessOutcome{"custor.example", 2809, 18, verified, code, fault};
    };
    const struct {
        admin::AccessOutcome outcome;
        std::string text;
    } cases[] = {
        {at(false, 35, {K::Unreachable, "TRANSIENT (TRANSIENT_ConnectFailed)"}),
         "access manager unreachable at custor.example:2809 (code 35): TRANSIENT "
         "(TRANSIENT_ConnectFailed)"},
        {at(true, 35, {K::Unreachable, ""}),
         "access manager unreachable at custor.example:2809 (code 35): an exception of no CORBA "
         "kind"},
        {at(false, 35, {K::NotAController, ""}),
         "access manager unreachable at custor.example:2809 (code 35): the object there is no "
         "IActionController"},
        {at(false, 35, {K::BadHost, ""}),
         "access manager host refused: it is not a plain name or address (code 35)"},
        {at(true, 35, {K::Closed, ""}),
         "the connection to the access manager was already closed (code 35)"},
        {at(false, 35, {K::DestroyFailed, "BAD_INV_ORDER"}),
         "the access manager's ORB did not end (code 35): BAD_INV_ORDER"},
        {at(false, 7), "access manager refused the operator or the password (code 7)"},
        {at(false, 28), "access manager refused the operator or the password (code 28)"},
        {at(true, 28), "access manager refused: the operator has no right for action 18 (code 28)"},
        {at(true, 5), "access manager refused action 18 (code 5)"},
        {at(false, 38), "the operator was not verified before asking for action 18 (code 38)"},
        {at(false, 45), "the access-manager client was already connected (code 45)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(admin::AccessOutcomeText(c.outcome), c.text);
    }
}

TEST(CustorConfig, TheReadmeExampleParses) {
    std::ifstream readme(KOLT_SOURCE_DIR "/docs/development.md");
    ASSERT_TRUE(readme);
    std::string line, example;
    bool inside = false;
    while (std::getline(readme, line)) {
        if (line.find("begins a comment):") != std::string::npos) {
            inside = true;
        } else if (inside && line.rfind("    ", 0) == 0) {
            example += line + "\n";
        } else if (inside && !example.empty()) {
            break;
        }
    }
    ASSERT_FALSE(example.empty());
    custor::CustorConfig config;
    std::string error;
    ASSERT_TRUE(custor::CustorConfig::Parse(example, config, error, Utf8ToCp1251)) << error;
    ASSERT_EQ(config.operators.size(), 1u);
    EXPECT_EQ(config.operators[0].name, "anna");
    EXPECT_EQ(config.operators[0].rights, (std::set<int>{18, 20}));
    EXPECT_EQ(config.refuseCode, 7);
    EXPECT_EQ(config.stationPort, 10001);
}

TEST(CustorConfig, NamesAndPasswordsAreHeldInCp1251) {
    custor::CustorConfig config;
    std::string error;
    ASSERT_TRUE(
        custor::CustorConfig::Parse("operator Анна password=Пароль\n", config, error, Utf8ToCp1251))
        << error;
    ASSERT_EQ(config.operators.size(), 1u);
    EXPECT_EQ(config.operators[0].name, "\xC0\xED\xED\xE0");
    EXPECT_EQ(config.operators[0].digest.ToHex(), kPasswordDigestHex);
    EXPECT_EQ(config.Find("\xC0\xED\xED\xE0", config.operators[0].digest), &config.operators[0]);

    const char* bad[] = {"operator 日本 password=1\n", "operator a password=日本\n",
                         "station password=日本\n", "operator a password=1 rights=x\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        custor::CustorConfig c;
        EXPECT_FALSE(custor::CustorConfig::Parse(text, c, error, Utf8ToCp1251));
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace kolt::test
