// The collector's web configuration file, its bcrypt checks and the
// Authorization header's encoding.
#include <gtest/gtest.h>

#include <string>

#include "WebConfig.h"
#include "platform/TextCodec.h"
#include "support/BcryptSecret.h"

namespace kolt::test {
namespace {

TEST(ExporterWebConfig, ParsesTheExportersFileAndChecksBcryptHashes) {
    WebConfig web;
    // Parse returns the error text, empty on success, and fills its last argument. The second hash
    // has only the form of bcrypt: 22 characters of salt and 31 of digest after $2y$10$, 60 in
    // all.
    ASSERT_EQ(WebConfig::Parse(std::string("basic_auth_users:\n  prom: '") + kSecretHash +
                                   "'\n  other: $2y$10$abcdefghijklmnopqrstuu"
                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\n"
                                   "tls_server_config:\n  cert_file: tls/server.crt\n"
                                   "  key_file: /etc/k.key\n",
                               "/etc/kolt", web),
              "");
    EXPECT_EQ(web.users.size(), 2u);
    EXPECT_EQ(web.certFile, "/etc/kolt/tls/server.crt") << "relative to the file's folder";
    EXPECT_EQ(web.keyFile, "/etc/k.key");
    EXPECT_FALSE(web.tls13Only) << "TLS 1.2 and later by default";
    WebConfig tls13;
    // Nothing creates c or k, yet this succeeds: Parse judges the text, and whether the files are
    // usable shows when the server starts.
    ASSERT_EQ(WebConfig::Parse("tls_server_config:\n  cert_file: c\n  key_file: k\n"
                               "  min_version: TLS13\n",
                               "", tls13),
              "");
    EXPECT_TRUE(tls13.tls13Only);
    WebConfig empty;
    EXPECT_EQ(WebConfig::Parse("", ".", empty), "");
    EXPECT_TRUE(empty.users.empty());
    EXPECT_FALSE(empty.Tls());

    // Some rows hold two faults and fix which is reported: 'a:b' also has a malformed hash, but
    // the name is named. A colon cannot be in a user name because basic authentication splits name
    // from password at the first one.
    const struct {
        const char* text;
        const char* error;  // a part of the message
    } refused[] = {
        {"basic_auth_user:\n  prom: x\n", "basic_auth_user is not supported"},
        {"basic_auth_users:\n  prom: plain\n", "not a bcrypt hash"},
        {"basic_auth_users:\n  'a:b': $2y$10$x\n", "not a user name"},
        {"basic_auth_users: [a, b]\n", "not a mapping"},
        {"tls_server_config:\n  cert_file: c\n", "both cert_file and key_file"},
        {"tls_server_config:\n  client_auth_type: RequireAndVerifyClientCert\n",
         "client_auth_type is not supported"},
        {"tls_server_config:\n  cert_file: c\n  key_file: k\n  min_version: TLS11\n",
         "min_version TLS11 is not supported"},
        {"tls_server_config:\n  cert_file: c\n  key_file: k\n  min_version: [TLS13]\n", "not YAML"},
        {"basic_auth_users: {\n", "not YAML"},
        {"- a\n- b\n", "not a YAML mapping"},
    };
    for (const auto& c : refused) {
        WebConfig out;
        // A marker entry, to show that a refused text leaves the caller's configuration as it was.
        out.users["kept"] = kSecretHash;
        const std::string error = WebConfig::Parse(c.text, ".", out);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(out.users.count("kept"), 1u) << "unchanged on an error";
    }

    // Swaps the three-character version prefix for $2y and keeps cost, salt and digest; both
    // spellings must accept the same password.
    const std::string secret2y = "$2y" + std::string(kSecretHash).substr(3);
    // The password counts to the last character, so a trailing space is wrong. A truncated hash or
    // one of another scheme gives false like a wrong password.
    const struct {
        std::string hash;
        const char* password;
        bool ok;
    } checks[] = {
        {kSecretHash, "s3cret", true},     {secret2y, "s3cret", true},
        {kSecretHash, "s3cret ", false},   {kSecretHash, "", false},
        {"$2b$10$short", "s3cret", false}, {"$1$md5$notbcrypt", "s3cret", false},
    };
    for (const auto& c : checks)
        EXPECT_EQ(WebConfig::CheckPassword(c.hash, c.password), c.ok)
            << c.hash << " " << c.password;

    // The Authorization header's encoding.
    const struct {
        const char* base64;
        const char* bytes;  // null: refused
    } codes[] = {
        {"cHJvbTpzM2NyZXQ=", "prom:s3cret"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"", ""},
        {"YQ=", nullptr},
        {"Y===", nullptr},
        {"YW*j", nullptr},
        {"=YWJ", nullptr},
    };
    for (const auto& c : codes) {
        // The preset text tells a refusal, which must leave out alone, from the empty input, which
        // succeeds and clears it.
        std::string out = "unchanged";
        EXPECT_EQ(TextCodec::FromBase64(c.base64, out), c.bytes != nullptr) << c.base64;
        EXPECT_EQ(out, c.bytes ? c.bytes : "unchanged") << c.base64;
    }
}

}  // namespace
}  // namespace kolt::test
