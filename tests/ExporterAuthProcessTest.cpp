// The collector's web configuration and Basic authentication, the collector started.
#include <gtest/gtest.h>

#include <crypt.h>
#include <QTcpSocket>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

#include "BasicAuth.h"
#include "WebConfig.h"
#include "support/BasicAuthCases.h"
#include "support/ExporterRun.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// A hash the server could never check, or one that makes every check take
// seconds, stops the start; a file of more than one YAML document too.
TEST(ExporterWebConfigChecks, HashesAndDocumentsAreCheckedAtStart) {
    const std::string hash = kS3cretHash;
    // Costs from 10 to 14 are taken. 09 comes back as 9 in the message, so the cost is read as a
    // number. A bcrypt hash has 60 characters, and the cases of 59 and 61 lie on both sides of
    // that. The prefix $2x$ gets a message of its own, apart from the one for a damaged hash.
    const struct {
        std::string hash;
        const char* error;  // a part of the message; null: accepted
    } hashes[] = {
        {hash, nullptr},
        {HashOf("$2a$", "10"), nullptr},
        {HashOf("$2y$", "14"), nullptr},
        {HashOf("$2y$", "31"), "стоимость хеша bcrypt 31, а допустимы 10..14"},
        {HashOf("$2b$", "15"), "стоимость хеша bcrypt 15"},
        {HashOf("$2b$", "09"), "стоимость хеша bcrypt 9"},
        {"$2y$garbage", "хеш bcrypt искажён"},
        {"$2y$99$", "хеш bcrypt искажён"},
        {hash.substr(0, 59), "хеш bcrypt искажён"},
        {hash + "x", "хеш bcrypt искажён"},
        {hash.substr(0, 30) + "!" + hash.substr(31), "хеш bcrypt искажён"},
        {"$2b$1x" + hash.substr(6), "хеш bcrypt искажён"},
        {"$2b$10!" + hash.substr(7), "хеш bcrypt искажён"},
        {"$2x$10" + hash.substr(6), "not a bcrypt hash"},
    };
    for (const auto& c : hashes) {
        WebConfig web;
        // Parse returns its message, or an empty text when it took the configuration. The single
        // quotes make YAML take the hash as plain text, whatever signs it holds.
        const std::string error =
            WebConfig::Parse("basic_auth_users:\n  prom: '" + c.hash + "'\n", ".", web);
        if (c.error == nullptr) {
            EXPECT_EQ(error, "") << c.hash;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.hash << ": " << error;
        }
    }

    const std::string users = "basic_auth_users:\n  prom: '" + hash + "'\n";
    const std::string many = "больше одного документа YAML";
    // A --- opens a document and ... ends one, so a single document may have both. With two ---
    // before the users the first document is empty and the users are in the second, where a reader
    // of the first alone would miss them.
    const struct {
        std::string text;
        bool ok;
        std::string refusal;
    } documents[] = {
        {users, true, ""},
        {"---\n" + users, true, ""},
        {"---\n" + users + "...\n", true, ""},
        {"", true, ""},
        {"---\n---\n" + users, false, many},
        {users + "---\n" + "tls_server_config:\n  cert_file: c\n  key_file: k\n", false, many},
        {"---\n...\n---\n" + users, false, many},
        {"---\n---\n---\n" + users, false, many},
        // Texts on which the parser's loop over every document never ends.
        {",", false, ""},
        {"[a, b]]", false, ""},
    };
    for (const auto& c : documents) {
        WebConfig web;
        const std::string error = WebConfig::Parse(c.text, ".", web);
        EXPECT_EQ(error.empty(), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            // An empty refusal is found in any message, so for those texts it is enough that there
            // is an error.
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        } else if (!c.text.empty()) {
            // The empty text is accepted but names no user, hence the condition.
            EXPECT_EQ(web.users.count("prom"), 1u) << c.text;
        }
    }

    // As the program starts: the message, and no port opened.
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("web.yml"));
    for (const std::string& text :
         {"---\n---\n" + users, "basic_auth_users:\n  prom: '" + HashOf("$2y$", "31") + "'\n"}) {
        ASSERT_TRUE(WriteFile(file, QByteArray::fromStdString(text)));
        std::string log;
        EXPECT_EQ(FailedStart({"--station", "a=h:1", "--web.config.file", file}, log), 2) << text;
        EXPECT_NE(log.find("файл настроек HTTP " + file.toStdString()), std::string::npos) << log;
        EXPECT_EQ(log.find("listening on"), std::string::npos) << log;
    }
}

// The program: the scheme in any case, a NUL in the password refused.
TEST(ExporterBasicAuth, TheCollectorTakesTheSchemeInAnyCase) {
    TempDir dir;
    const QString web = QString::fromStdString(dir.File("web.yml"));
    ASSERT_TRUE(WriteFile(web, QByteArray("basic_auth_users:\n  prom: '") + kS3cretHash + "'\n"));
    QTcpSocket bound;
    // Bound but not listening: the port stays taken and refuses connections, so the station is
    // down for the whole test, while /metrics has to answer 200 all the same.
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ExporterRun exporter({"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                          "--web.config.file", web});
    ASSERT_NE(exporter.port, 0) << exporter.Log();
    // The length 16 is given because the text holds a NUL: 11 characters, the NUL and 4 more.
    // Without it the QByteArray would end at the NUL and carry the right password. The trailing
    // space of the last case belongs to the password and makes it wrong.
    const struct {
        std::string header;
        const char* status;
    } cases[] = {
        {Header("Basic", "prom:s3cret"), " 200 "},
        {Header("basic", "prom:s3cret"), " 200 "},
        {Header("BASIC", "prom:s3cret"), " 200 "},
        {Header("Basic", QByteArray("prom:s3cret\0junk", 16)), " 401 "},
        {Header("Basic", "nobody:s3cret"), " 401 "},
        {Header("Basic", "prom:s3cret "), " 401 "},
    };
    for (const auto& c : cases) {
        const std::string answer = Exchange(
            exporter.port, "GET /metrics HTTP/1.0\r\nAuthorization: " + c.header + "\r\n\r\n");
        // HTTP/1.x takes 8 characters, so a match at 8 is the code of the status line itself.
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")).find(c.status), 8u)
            << c.header << ": " << answer.substr(0, 200);
    }
}

}  // namespace
}  // namespace kolt::test
