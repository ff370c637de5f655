// The collector at the edge of its file limit: the stations it can watch
// beside its HTTP server, and an HTTP side that answers when the process
// has no descriptor left.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <cstdlib>
#include <set>
#include <string>

#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// A config file of that many stations, all on this port.
QString StationsConfig(TempDir& dir, int count, quint16 port) {
    const QString path = QString::fromStdString(dir.File("stations-" + std::to_string(count)));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        for (int i = 1; i <= count; ++i)
            f.write(QString("station s%1=127.0.0.1:%2\n").arg(i).arg(port).toUtf8());
    }
    return path;
}

// The lowest descriptor number the process has free: a soft limit of it
// leaves no descriptor to open.
rlim_t LowestFree(pid_t pid) {
    std::set<long> used;
    DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    while (d != nullptr) {
        const dirent* e = ::readdir(d);
        if (e == nullptr)
            break;
        if (e->d_name[0] != '.')
            used.insert(std::strtol(e->d_name, nullptr, 10));
    }
    if (d != nullptr)
        ::closedir(d);
    long free = 0;
    while (used.count(free) != 0)
        ++free;
    return static_cast<rlim_t>(free);
}

// Stations that do not fit in the file limit beside the HTTP server stop the
// start with how many fit; that many start and are all watched. A soft limit
// below the hard one is raised first.
TEST(ExporterLimits, StationsThatDoNotFitStopTheStartWithHowManyFit) {
    TempDir dir;
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "1"});
    const quint16 simPort = sim.WaitListening();
    ASSERT_NE(simPort, 0);
    const QString many = StationsConfig(dir, 300, simPort);

    ToolProcess refused("prlimit", {"--nofile=256:256", "--", KOLT_EXPORTER_PATH, "--config", many,
                                    "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(refused.process.waitForFinished(10000));
    EXPECT_EQ(refused.process.exitCode(), 2);
    const QString err = QString::fromUtf8(refused.Stderr());
    const auto m = QRegularExpression(
                       "станций 300, а в ограничение открытых файлов 256 .* "
                       "помещается не больше (\\d+)")
                       .match(err);
    ASSERT_TRUE(m.hasMatch()) << err.toStdString();
    const int fit = m.captured(1).toInt();
    EXPECT_GT(fit, 100);
    EXPECT_LT(fit, 256 - 16);

    ToolProcess fitting("prlimit", {"--nofile=256:256", "--", KOLT_EXPORTER_PATH, "--config",
                                    StationsConfig(dir, fit, simPort), "--listen", "127.0.0.1:0"});
    const quint16 port = fitting.WaitListening();
    ASSERT_NE(port, 0) << fitting.Stderr().toStdString();
    const std::string last = "kolt_station_up{station=\"s" + std::to_string(fit) + "\"}";
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto text = HttpGet(port, "/metrics");
            if (!text)
                return false;
            const auto s = Samples(*text);
            int up = 0;
            for (int i = 1; i <= fit; ++i) {
                const auto it = s.find("kolt_station_up{station=\"s" + std::to_string(i) + "\"}");
                up += it != s.end() && it->second == 1;
            }
            return up == fit;
        },
        30000))
        << "every station that fits is watched";

    // Soft 256, hard 4096: raised, and the 300 fit.
    ToolProcess raised("prlimit", {"--nofile=256:4096", "--", KOLT_EXPORTER_PATH, "--config", many,
                                   "--listen", "127.0.0.1:0"});
    const quint16 raisedPort = raised.WaitListening();
    ASSERT_NE(raisedPort, 0) << raised.Stderr().toStdString();
    const auto text = HttpGet(raisedPort, "/metrics");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(Samples(*text).at("process_max_fds"), 4096);
}

// With no descriptor left the HTTP side still answers (a refusal, at once)
// and says why once it can serve again.
TEST(ExporterLimits, OutOfDescriptorsTheHttpSideRefusesAndSaysWhy) {
    // A station that stays up: its link opens and closes no descriptor.
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "1"});
    const quint16 simPort = sim.WaitListening();
    ASSERT_NE(simPort, 0);
    ToolProcess exporter(KOLT_EXPORTER_PATH, {"--station", QString("up=127.0.0.1:%1").arg(simPort),
                                              "--listen", "127.0.0.1:0"});
    const quint16 port = exporter.WaitListening();
    ASSERT_NE(port, 0) << exporter.Stderr().toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto text = HttpGet(port, "/metrics");
            return text && text->find("kolt_station_up{station=\"up\"} 1") != std::string::npos;
        },
        10000));
    const auto pid = static_cast<pid_t>(exporter.process.processId());
    rlimit before{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &before), 0);
    // A descriptor the process closes meanwhile (the last answer's) leaves a
    // hole below the limit: that connection is served, and the limit set
    // again at the new lowest free one.
    int refused = 0;
    for (int attempt = 0; attempt < 20 && refused < 3; ++attempt) {
        rlimit full = before;
        full.rlim_cur = LowestFree(pid);
        ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &full, nullptr), 0);
        QElapsedTimer timer;
        timer.start();
        const std::string answer = Exchange(port, "GET /metrics HTTP/1.0\r\n\r\n", 5000);
        if (answer.rfind("HTTP/1.1 503 ", 0) == 0) {
            ++refused;
            EXPECT_LT(timer.elapsed(), 2000);
        } else {
            EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << "no answer: " << answer;
        }
    }
    EXPECT_EQ(refused, 3);
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &before, nullptr), 0);
    const auto text = HttpGet(port, "/metrics");
    ASSERT_TRUE(text.has_value());
    const auto s = Samples(*text);
    EXPECT_EQ(s.at("kolt_exporter_http_connections_refused_total{reason=\"descriptors\"}"), 3);
    EXPECT_EQ(s.at("kolt_exporter_http_connections_refused_total{reason=\"client_limit\"}"), 0);
}

}  // namespace
}  // namespace kolt::test
