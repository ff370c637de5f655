// The collector's clients: probes beside held connections, slow readers, request targets.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "ExporterOptions.h"
#include "support/QtLinkHarness.h"
#include "support/RawClient.h"
#include "support/Scrape.h"

namespace kolt::test {
namespace {

constexpr char kOther[] = "127.0.0.2";  // the holding client's address
constexpr char kRefusedForClient[] =
    "kolt_exporter_http_connections_refused_total{reason=\"client_limit\"}";

// A collector of several stations with every module live, so that /metrics
// outgrows what the sockets' buffers take in at once.
class ExporterWithStations {
public:
    static constexpr int kStations = 20;
    ExporterWithStations() {
        QStringList simArgs = {"--listen",        "127.0.0.1:0", "--modules",
                               "0,1,2,3,4,5,6,7", "--tick-ms",   "50"};
        for (int m = 0; m < 8; ++m)
            simArgs << "--live" << QString("%1:0-15").arg(m);
        sim = std::make_unique<ToolProcess>(PONTIX_SIM_PATH, simArgs);
        const quint16 simPort = sim->WaitListening();
        QStringList args = {"--listen", "127.0.0.1:0"};
        for (int i = 1; i <= kStations; ++i)
            args << "--station" << QString("s%1=127.0.0.1:%2").arg(i).arg(simPort);
        exporter = std::make_unique<ToolProcess>(KOLT_EXPORTER_PATH, args);
        port = simPort == 0 ? 0 : exporter->WaitListening();
    }
    // Waits until /metrics is at least this long.
    bool Grown(size_t bytes) {
        return WaitFor(
            [&] {
                const auto text = HttpGet(port, "/metrics");
                return text && text->size() >= bytes;
            },
            30000);
    }
    std::unique_ptr<ToolProcess> sim;
    std::unique_ptr<ToolProcess> exporter;
    quint16 port = 0;
};

// While another client address holds idle connections, slow readers or slow
// uploads (each by itself as many as there are workers, and all together),
// a probe gets its answer within a second; the connections it holds beyond
// its share are refused at once and counted.
TEST(ExporterClients, AProbeIsAnsweredWhileAnotherClientHoldsConnections) {
    ExporterWithStations fixture;
    ASSERT_NE(fixture.port, 0) << fixture.exporter->Stderr().toStdString();
    ASSERT_TRUE(fixture.Grown(256 * 1024));
    const quint16 port = fixture.port;
    const struct {
        const char* what;
        int idle;
        int slowReaders;
        int slowUploads;
    } cases[] = {
        {"idle connections", 200, 0, 0},
        {"slow readers", 0, 16, 0},
        {"slow uploads", 0, 0, 16},
        {"all of them", 200, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < c.slowReaders; ++i) {
            // Takes in next to nothing and never reads.
            held.push_back(std::make_unique<RawClient>(port, kOther, 2048));
            held.back()->Send("GET /metrics HTTP/1.0\r\nHost: x\r\n\r\n");
        }
        for (int i = 0; i < c.slowUploads; ++i) {
            held.push_back(std::make_unique<RawClient>(port, kOther));
            held.back()->Send(
                "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 12000000\r\n\r\n" +
                std::string(1024, 'x'));
        }
        for (int i = 0; i < c.idle; ++i)
            held.push_back(std::make_unique<RawClient>(port, kOther));
        // The held ones are accepted or refused by now.
        QThread::msleep(300);

        QElapsedTimer timer;
        timer.start();
        const auto text = HttpGet(port, "/probe?station=s1", 20000);
        const qint64 took = timer.elapsed();
        ASSERT_TRUE(text.has_value());
        EXPECT_NE(text->find("kolt_station_up{station=\"s1\"}"), std::string::npos);
        EXPECT_LT(took, 1000);
        held.clear();
        // Free again for the next case.
        ASSERT_TRUE(
            WaitFor([&] { return HttpGet(port, "/probe?station=s1", 1000).has_value(); }, 20000));
    }
    const auto text = HttpGet(port, "/metrics");
    ASSERT_TRUE(text.has_value());
    const auto refused = Samples(*text);
    ASSERT_EQ(refused.count(kRefusedForClient), 1u);
    EXPECT_GE(refused.at(kRefusedForClient), 200 - 12) << "all but its share of 16 workers";
}

// A reader that keeps taking a little (a small buffer's worth every 100 ms,
// some 20 KB/s) gets no whole answer: it is dropped once it falls below the
// minimum rate, its worker freed.
TEST(ExporterClients, AReaderBelowTheMinimumRateIsDropped) {
    ExporterWithStations fixture;
    ASSERT_NE(fixture.port, 0) << fixture.exporter->Stderr().toStdString();
    ASSERT_TRUE(fixture.Grown(512 * 1024));
    RawClient reader(fixture.port, "127.0.0.1", 2048);
    ASSERT_TRUE(reader.connected);
    ASSERT_TRUE(reader.Send("GET /metrics HTTP/1.0\r\nHost: x\r\n\r\n"));
    QElapsedTimer timer;
    timer.start();
    std::string got;
    ssize_t n = 0;
    while (timer.elapsed() < 60000 && (n = reader.Receive(got, 4096, 1000)) != 0)
        QThread::msleep(100);
    EXPECT_EQ(n, 0) << "still open after a minute";
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_LT(got.size(), 400u * 1024) << "the whole answer came";
}

// Targets the server does not route get an answer of their own, never a
// bare close: OPTIONS * its methods, an absolute-form target of this server
// its page, one of another server a refusal.
TEST(ExporterClients, AsteriskAndAbsoluteFormTargetsGetAnAnswer) {
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ToolProcess exporter(KOLT_EXPORTER_PATH,
                         {"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                          "--listen", "127.0.0.1:0"});
    const quint16 port = exporter.WaitListening();
    ASSERT_NE(port, 0) << exporter.Stderr().toStdString();
    const std::string self = "http://127.0.0.1:" + std::to_string(port);
    const struct {
        std::string request;
        const char* status;
        const char* contains;
    } cases[] = {
        {"OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", " 200 ", "Allow: GET, HEAD\r\n"},
        {"OPTIONS * HTTP/1.0\r\n\r\n", " 200 ", "Content-Length: 0\r\n"},
        {"GET * HTTP/1.1\r\nHost: x\r\n\r\n", " 400 ", "OPTIONS"},
        {"HEAD * HTTP/1.0\r\n\r\n", " 400 ", "Connection: close"},
        {"GET " + self + "/metrics HTTP/1.1\r\nHost: x\r\n\r\n", " 200 ",
         "kolt_station_up{station=\"down\"}"},
        {"GET HTTP://LOCALHOST:" + std::to_string(port) + "/ HTTP/1.0\r\n\r\n", " 200 ",
         "<h1>kolt-exporter</h1>"},
        {"GET http://host/metrics HTTP/1.1\r\nHost: host\r\n\r\n", " 421 ", "другому серверу"},
        {"GET https://127.0.0.1:1/probe?station=down HTTP/1.0\r\n\r\n", " 421 ",
         "Connection: close"},
        // Already answered by the server itself: one answer, not two.
        {"OPTIONS * HTTP/2.0\r\n\r\n", " 505 ", "505"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string answer = Exchange(port, c.request, 5000);
        EXPECT_EQ(answer.rfind("HTTP/", 0), 0u) << answer;
        EXPECT_EQ(answer.substr(0, 16).find(c.status), 8u) << answer;
        EXPECT_NE(answer.find(c.contains), std::string::npos) << answer;
        EXPECT_EQ(answer.find("HTTP/", 1), std::string::npos) << "a second answer: " << answer;
    }
}

}  // namespace
}  // namespace kolt::test
