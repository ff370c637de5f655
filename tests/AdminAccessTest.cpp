/*
 * Checks the parts around the access check that need no running simulator: the digest kolt-admin
 * prints, the English text made from an access outcome, and the parsing of the simulator's
 * configuration. The digest and configuration tests meet in kPasswordDigestHex: the command line
 * and the parser must both arrive at it from the same Cyrillic password, or an operator's digest
 * would not match. The outcome texts are built from plain values, so no connection is made.
 */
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
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// Failing rows expect an empty output as well as code 2, so a word that CP1251 cannot hold must
// not yield a digest of something else.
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
        // The row with the verb alone has no args[1], hence the size check before the index.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no password");
        const AdminRun r = Admin(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// What the client left, in kolt-admin's words: the step, the cause, the code.
TEST(AdminAccess, SaysInEnglishWhatHappened) {
    using K = AccessFault::Kind;
    // Host, port and action stay fixed, so a row shows just what changes the wording: whether the
    // operator was verified, the code, and the fault.
    const auto at = [](bool verified, int code, AccessFault fault = {}) {
        return admin::AccessOutcome{"custor.example", 2809, 18, verified, code, fault};
    };
    // With no fault given, the code is read together with the verified flag. Code 28 before
    // verification is a refusal of the operator or password; after it, the same 28 means the right
    // for action 18 is missing.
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
    // Collecting starts after the line with the marker text and takes lines indented by four
    // spaces. Other lines before the first indented one are passed over, because example is still
    // empty; after it, the first line without the indent ends the example, a blank one too.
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
    // Fails if the marker sentence or the indentation in the document changes, before an empty
    // text reaches the parser.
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
    // Compares addresses: Find has to return the element inside config.operators, not an equal
    // operator elsewhere.
    EXPECT_EQ(config.Find("\xC0\xED\xED\xE0", config.operators[0].digest), &config.operators[0]);

    const char* bad[] = {"operator 日本 password=1\n", "operator a password=日本\n",
                         "station password=日本\n", "operator a password=1 rights=x\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        custor::CustorConfig c;
        EXPECT_FALSE(custor::CustorConfig::Parse(text, c, error, Utf8ToCp1251));
        // Searching backwards from position 0 can match at the start only, so the message must
        // begin with the line number.
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace kolt::test
