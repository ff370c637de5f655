// The collector's signals as a service manager and its operators send them:
// floods of reloads, and signals while it is still starting.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/AdminStore.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"

namespace kolt::test {
namespace {

constexpr char kReloaded[] = "станции перечитаны";
constexpr char kStopped[] = "остановка по сигналу";

// Whether the process has this file open.
bool HasOpen(pid_t pid, const std::string& path) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        char target[4096];
        const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        found = found || (n > 0 && std::string(target, static_cast<size_t>(n)) == path);
    }
    ::closedir(d);
    return found;
}

// SIGTERM ends it at once, as a clean stop with its log line.
void ExpectStopsOnSigterm(ToolProcess& exporter) {
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(exporter.process.processId()), SIGTERM);
    ASSERT_TRUE(exporter.process.waitForFinished(10000)) << "still running after SIGTERM";
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(exporter.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporter.process.exitCode(), 0);
    EXPECT_TRUE(exporter.Stderr().contains(kStopped)) << exporter.Stderr().toStdString();
}

// Six senders of 20 000 SIGHUPs each, side by side: the collector goes on
// answering, a reload after the flood still completes, and SIGTERM ends it.
TEST(ExporterSignals, AFloodOfReloadsLeavesItServingAndStoppable) {
    QTcpSocket bound;  // the station is down: its series are there all the same
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ToolProcess exporter(KOLT_EXPORTER_PATH,
                         {"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                          "--listen", "127.0.0.1:0"});
    const quint16 port = exporter.WaitListening();
    ASSERT_NE(port, 0) << exporter.Stderr().toStdString();
    const auto pid = static_cast<pid_t>(exporter.process.processId());

    constexpr int kSenders = 6;
    constexpr int kEach = 20000;
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([pid] {
            for (int n = 0; n < kEach; ++n)
                ::kill(pid, SIGHUP);
        });
    }
    // Scraped while the flood goes on, and after it.
    const auto scrape = [&] {
        const auto text = HttpGet(port, "/metrics", 5000);
        return text && text->find("kolt_station_up{station=\"down\"}") != std::string::npos;
    };
    EXPECT_TRUE(scrape()) << "during the flood";
    for (auto& s : senders)
        s.join();
    EXPECT_TRUE(WaitFor(scrape, 10000)) << "after the flood";
    EXPECT_TRUE(WaitFor([&] { return exporter.Stderr().count(kReloaded) >= 1; }, 10000));

    // The reloads of the flood are over: one more SIGHUP makes exactly one.
    int settled = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            const int now = static_cast<int>(exporter.Stderr().count(kReloaded));
            const bool same = now == settled;
            settled = now;
            QThread::msleep(300);
            return same;
        },
        20000));
    EXPECT_LT(settled, kSenders * kEach) << "the SIGHUPs coalesce";
    ::kill(pid, SIGHUP);
    EXPECT_TRUE(WaitFor([&] { return exporter.Stderr().count(kReloaded) == settled + 1; }, 10000))
        << exporter.Stderr().toStdString();
    EXPECT_TRUE(scrape());
    ExpectStopsOnSigterm(exporter);
}

// A signal while the start waits for a locked profile store: a SIGHUP
// neither kills it nor is lost (the start goes on and a reload follows), a
// SIGTERM ends it at once as a clean stop.
TEST(ExporterSignals, SignalsDuringASlowStart) {
    const struct {
        int signal;
        bool keepsRunning;
    } cases[] = {
        {SIGHUP, true},
        {SIGTERM, false},
        {SIGINT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::strsignal(c.signal));
        QTcpSocket bound;
        ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
        AdminStore store;
        store.Profiles({{"east", "127.0.0.1", bound.localPort(), false}});
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(store.path.toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        qputenv("KOLT_REGISTRY", store.path.toUtf8());
        ToolProcess exporter(KOLT_EXPORTER_PATH, {"--profiles", "--listen", "127.0.0.1:0"});
        qunsetenv("KOLT_REGISTRY");
        ASSERT_TRUE(exporter.process.waitForStarted(5000));
        const auto pid = static_cast<pid_t>(exporter.process.processId());
        // It waits in the store's busy time-out, listening on nothing yet.
        ASSERT_TRUE(WaitFor([&] { return HasOpen(pid, store.path.toStdString()); }, 5000));
        for (int i = 0; i < 3; ++i)
            ::kill(pid, c.signal);
        if (!c.keepsRunning) {
            QElapsedTimer timer;
            timer.start();
            ASSERT_TRUE(exporter.process.waitForFinished(5000));
            EXPECT_LT(timer.elapsed(), 3000) << "not held up by the store";
            EXPECT_EQ(exporter.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(exporter.process.exitCode(), 0);
            EXPECT_TRUE(exporter.Stderr().contains(kStopped)) << exporter.Stderr().toStdString();
        }
        EXPECT_FALSE(exporter.Stderr().contains("listening on"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        if (!c.keepsRunning)
            continue;
        const quint16 port = exporter.WaitListening();
        ASSERT_NE(port, 0) << exporter.Stderr().toStdString();
        EXPECT_TRUE(WaitFor([&] { return exporter.Stderr().count(kReloaded) == 1; }, 15000))
            << "one reload for the three SIGHUPs: " << exporter.Stderr().toStdString();
        const auto text = HttpGet(port, "/metrics");
        ASSERT_TRUE(text.has_value());
        EXPECT_NE(text->find("kolt_station_up{station=\"east\"}"), std::string::npos);
        ExpectStopsOnSigterm(exporter);
    }
}

}  // namespace
}  // namespace kolt::test
