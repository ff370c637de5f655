/*
 * Checks BasicAuth inside the test process: first the reading of a header into user and password,
 * then the verdicts of Verify. The password check and the clock are passed in where a test has to
 * count checks, hold them under way or let time go by; without a check passed in, the system's
 * bcrypt runs. A remembered or shared verdict looks like a fresh one, so the tests tell them apart
 * by the number of checks.
 */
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
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using Verdict = BasicAuth::Verdict;

// The password is all that follows the first colon, so prom:a:b gives a:b, and it may be empty.
// Spaces around the base64 text are skipped, but one after the scheme is required. A text without
// a colon is refused, and so is a base64 text of 15 characters, which is no multiple of four.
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
        // Set to a dash so that an empty password has to be written, not just left as it was.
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
    // The function keeps this, so a Checks has to outlive the BasicAuth it is given to. It looks
    // at the password alone and passes s3cret against whatever hash.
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
    // The recorder says yes to this password even against the dummy, so the refusal has to come
    // from the user being unknown.
    EXPECT_EQ(auth.Verify(Header("Basic", "nobody:s3cret").c_str()), Verdict::Refused);
    ASSERT_EQ(checks.Count(), 1u);
    EXPECT_EQ(checks.hashes[0], auth.DummyHash());

    // The dummy as crypt takes it: a bcrypt computed, not a refusal at once.
    BasicAuth cost10(std::map<std::string, std::string>{{"prom", kS3cretHash}});
    // make_unique zeroes the structure, as crypt_r needs before its first use. The result points
    // into it, so it has to live as long.
    auto data = std::make_unique<crypt_data>();
    const char* result = crypt_r("s3cret", cost10.DummyHash().c_str(), data.get());
    ASSERT_NE(result, nullptr);
    // The first 29 characters are the prefix with the cost and the salt, 7 + 22, which a computed
    // hash repeats and a failure does not.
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
    // Each use comes a second short of kRemembered after the one before. The five together span
    // far more than that, so each use has to renew the time.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(auth.Verify(right.c_str()), Verdict::Allowed);
        now += BasicAuth::kRemembered - std::chrono::seconds(1);
    }
    EXPECT_EQ(checks.Count(), 1u) << "one bcrypt while in use";
    // What is remembered is the header as sent, so the same user and password under another
    // spelling of the scheme are checked anew.
    EXPECT_EQ(auth.Verify(Header("basic", "prom:s3cret").c_str()), Verdict::Allowed);
    EXPECT_EQ(checks.Count(), 2u) << "another header, another bcrypt";

    // Three times what the store holds, each header different: were refusals kept, they would push
    // the verified one out.
    for (size_t i = 0; i < 3 * BasicAuth::kRememberedMax; ++i)
        EXPECT_EQ(auth.Verify(Header("Basic", "prom:wrong" + QByteArray::number(int(i))).c_str()),
                  Verdict::Refused);
    const size_t afterFlood = checks.Count();
    EXPECT_EQ(afterFlood, 2 + 3 * BasicAuth::kRememberedMax);
    EXPECT_EQ(auth.Verify(right.c_str()), Verdict::Allowed);
    EXPECT_EQ(checks.Count(), afterFlood) << "still remembered after the wrong ones";

    // Exactly kRemembered after the last use is already too late.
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
                       // Holds the check under way until release. As release stays true, the check
                       // at the end of the test passes straight through.
                       changed.wait(hold, [&] { return release; });
                       return password == "s3cret";
                   });
    std::vector<std::thread> threads;
    std::vector<Verdict> verdicts(BasicAuth::kChecksAtOnce + 2, Verdict::Busy);
    for (int i = 0; i < BasicAuth::kChecksAtOnce; ++i) {
        threads.emplace_back([&, i] {
            // Equal headers share one check, so running reaches kChecksAtOnce only if each
            // thread's header differs.
            verdicts[static_cast<size_t>(i)] =
                auth.Verify(Header("Basic", i == 0 ? "prom:s3cret" : "prom:wrong").c_str());
        });
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10),
                                     [&] { return running == BasicAuth::kChecksAtOnce; }));
    }
    // Runs before release is set, so a Verify that waited for a free place would hang here.
    EXPECT_EQ(auth.Verify(Header("Basic", "prom:other").c_str()), Verdict::Busy);
    // The same header as the first: its verdict, without a bcrypt of its own.
    threads.emplace_back([&] {
        // Whether this comes before the first check ends or after, it costs no check: it waits for
        // the verdict or finds it remembered.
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
    // The earlier Busy was no verdict on this header, so it is checked now and refused for its
    // password.
    EXPECT_EQ(auth.Verify(Header("Basic", "prom:other").c_str()), Verdict::Refused)
        << "checked once the others are done";
}

}  // namespace
}  // namespace kolt::test
