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
#include "support/ExporterRun.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using Verdict = BasicAuth::Verdict;

std::string Header(const QByteArray& scheme, const QByteArray& pair) {
    return (scheme + " " + pair.toBase64()).toStdString();
}

// A hash of that prefix and cost, otherwise well-formed.
std::string HashOf(const std::string& prefix, const std::string& cost) {
    return prefix + cost + std::string(kS3cretHash).substr(6);
}

// A hash the server could never check, or one that makes every check take
// seconds, stops the start; a file of more than one YAML document too.
TEST(ExporterWebConfigChecks, HashesAndDocumentsAreCheckedAtStart) {
    const std::string hash = kS3cretHash;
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
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        } else if (!c.text.empty()) {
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

TEST(ExporterBasicAuth, ReadsTheHeaderOfAnyCaseAndRefusesANul) {
    const struct {
        std::string header;
        const char* user;  // null: refused
        const char* password;
    } cases[] = {
        {Header("Basic", "prom:s3cret"), "prom", "s3cret"},
        {Header("basic", "prom:s3cret"), "prom", "s3cret"},
        {Header("BASIC", "prom:s3cret"), "prom", "s3cret"},
        {Header("bAsIc", "prom:a:b"), "prom", "a:b"},
        {"Basic   " + QByteArray("p:").toBase64().toStdString() + "  ", "p", ""},
        {Header("Basic", QByteArray("prom:s3cret\0x", 13)), nullptr, nullptr},
        {Header("Basic", QByteArray("pr\0om:s3cret", 12)), nullptr, nullptr},
        {Header("Basic", "prom"), nullptr, nullptr},
        {Header("Bearer", "prom:s3cret"), nullptr, nullptr},
        {Header("Basicx", "prom:s3cret"), nullptr, nullptr},
        {"Basic" + QByteArray("prom:s3cret").toBase64().toStdString(), nullptr, nullptr},
        {"Basic cHJvbTpzM2NyZXQ", nullptr, nullptr},
        {"Basic", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::string user = "-", password = "-";
        EXPECT_EQ(BasicAuth::Credentials(c.header, user, password), c.user != nullptr) << c.header;
        if (c.user != nullptr) {
            EXPECT_EQ(user, c.user) << c.header;
            EXPECT_EQ(password, c.password) << c.header;
        }
    }
}

// The bcrypts a BasicAuth runs, by the hash each was against.
struct Checks {
    std::mutex lock;
    std::vector<std::string> hashes;
    BasicAuth::Check Recorder() {
        return [this](const std::string& hash, const std::string& password) {
            std::lock_guard<std::mutex> hold(lock);
            hashes.push_back(hash);
            return password == "s3cret";
        };
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return hashes.size();
    }
};

// An unknown user costs a bcrypt of the same cost as a known one's, a
// real one that no password passes.
TEST(ExporterBasicAuth, AnUnknownUserCostsAsMuchAsAWrongPassword) {
    const std::string cost12 = HashOf("$2b$", "12");
    Checks checks;
    BasicAuth auth(std::map<std::string, std::string>{{"prom", kS3cretHash}, {"slow", cost12}},
                   checks.Recorder());
    EXPECT_EQ(WebConfig::BcryptCost(auth.DummyHash()), 12) << "the users' highest";
    EXPECT_EQ(auth.Verify(Header("Basic", "nobody:s3cret").c_str()), Verdict::Refused);
    ASSERT_EQ(checks.Count(), 1u);
    EXPECT_EQ(checks.hashes[0], auth.DummyHash());

    // The dummy as crypt takes it: a bcrypt computed, not a refusal at once.
    BasicAuth cost10(std::map<std::string, std::string>{{"prom", kS3cretHash}});
    auto data = std::make_unique<crypt_data>();
    const char* result = crypt_r("s3cret", cost10.DummyHash().c_str(), data.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result).substr(0, 29), cost10.DummyHash().substr(0, 29));
    EXPECT_EQ(std::string(result).size(), WebConfig::kBcryptLength);
    EXPECT_FALSE(WebConfig::CheckPassword(cost10.DummyHash(), "s3cret"));
    EXPECT_EQ(cost10.Verify(Header("Basic", "prom:s3cret").c_str()), Verdict::Allowed)
        << "the system's bcrypt";
    EXPECT_EQ(cost10.Verify(Header("Basic", "prom:wrong").c_str()), Verdict::Refused);
}

// A verified header is taken again without a bcrypt while it is in use;
// a minute unused, it costs one again. Refused headers never push the
// verified ones out.
TEST(ExporterBasicAuth, RemembersVerifiedHeadersForAWhile) {
    Checks checks;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    BasicAuth auth(std::map<std::string, std::string>{{"prom", kS3cretHash}}, checks.Recorder(),
                   [&] { return now; });
    const std::string right = Header("Basic", "prom:s3cret");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(auth.Verify(right.c_str()), Verdict::Allowed);
        now += BasicAuth::kRemembered - std::chrono::seconds(1);
    }
    EXPECT_EQ(checks.Count(), 1u) << "one bcrypt while in use";
    EXPECT_EQ(auth.Verify(Header("basic", "prom:s3cret").c_str()), Verdict::Allowed);
    EXPECT_EQ(checks.Count(), 2u) << "another header, another bcrypt";

    for (size_t i = 0; i < 3 * BasicAuth::kRememberedMax; ++i)
        EXPECT_EQ(auth.Verify(Header("Basic", "prom:wrong" + QByteArray::number(int(i))).c_str()),
                  Verdict::Refused);
    const size_t afterFlood = checks.Count();
    EXPECT_EQ(afterFlood, 2 + 3 * BasicAuth::kRememberedMax);
    EXPECT_EQ(auth.Verify(right.c_str()), Verdict::Allowed);
    EXPECT_EQ(checks.Count(), afterFlood) << "still remembered after the wrong ones";

    now += BasicAuth::kRemembered;
    EXPECT_EQ(auth.Verify(right.c_str()), Verdict::Allowed);
    EXPECT_EQ(checks.Count(), afterFlood + 1) << "forgotten after a minute unused";
}

// Past kChecksAtOnce bcrypts under way a new header is answered Busy at
// once, not queued on a worker; the same header as one under way waits
// for that one's verdict.
TEST(ExporterBasicAuth, OnlyAFewBcryptsRunAtOnce) {
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    std::atomic<int> calls{0};
    BasicAuth auth(std::map<std::string, std::string>{{"prom", kS3cretHash}},
                   [&](const std::string&, const std::string& password) {
                       std::unique_lock<std::mutex> hold(lock);
                       ++running;
                       ++calls;
                       changed.notify_all();
                       changed.wait(hold, [&] { return release; });
                       return password == "s3cret";
                   });
    std::vector<std::thread> threads;
    std::vector<Verdict> verdicts(BasicAuth::kChecksAtOnce + 2, Verdict::Busy);
    for (int i = 0; i < BasicAuth::kChecksAtOnce; ++i) {
        threads.emplace_back([&, i] {
            verdicts[static_cast<size_t>(i)] =
                auth.Verify(Header("Basic", i == 0 ? "prom:s3cret" : "prom:wrong").c_str());
        });
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10),
                                     [&] { return running == BasicAuth::kChecksAtOnce; }));
    }
    EXPECT_EQ(auth.Verify(Header("Basic", "prom:other").c_str()), Verdict::Busy);
    // The same header as the first: its verdict, without a bcrypt of its own.
    threads.emplace_back([&] {
        verdicts[BasicAuth::kChecksAtOnce] = auth.Verify(Header("Basic", "prom:s3cret").c_str());
    });
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
        changed.notify_all();
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(verdicts[0], Verdict::Allowed);
    EXPECT_EQ(verdicts[1], Verdict::Refused);
    EXPECT_EQ(verdicts[BasicAuth::kChecksAtOnce], Verdict::Allowed);
    EXPECT_EQ(calls.load(), BasicAuth::kChecksAtOnce);
    EXPECT_EQ(auth.Verify(Header("Basic", "prom:other").c_str()), Verdict::Refused)
        << "checked once the others are done";
}

// The program: the scheme in any case, a NUL in the password refused.
TEST(ExporterBasicAuth, TheCollectorTakesTheSchemeInAnyCase) {
    TempDir dir;
    const QString web = QString::fromStdString(dir.File("web.yml"));
    ASSERT_TRUE(WriteFile(web, QByteArray("basic_auth_users:\n  prom: '") + kS3cretHash + "'\n"));
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ExporterRun exporter({"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                          "--web.config.file", web});
    ASSERT_NE(exporter.port, 0) << exporter.Log();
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
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")).find(c.status), 8u)
            << c.header << ": " << answer.substr(0, 200);
    }
}

}  // namespace
}  // namespace kolt::test
