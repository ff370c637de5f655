// The exposition over HTTP, the collector started.
#include <gtest/gtest.h>
#include <prometheus/client_metric.h>
#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>
#include <sys/socket.h>
#include <zlib.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <clocale>
#include <cmath>
#include <csignal>
#include <limits>
#include <mutex>

#include "MetricsText.h"
#include "ProcessCollector.h"
#include "ResponseStream.h"
#include "StationCollector.h"
#include "StationFamilies.h"
#include "StationRecords.h"
#include "platform/Cp1251.h"
#include "support/Env.h"
#include "support/ExpositionBodies.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// The server runs in the user's locale: a Russian one writes "0,5", and the
// header's quality must still read as one half.
TEST(ResponseStream, AcceptEncodingQualityWhateverTheLocale) {
    TempDir dir;
    const QString locale = QString::fromStdString(dir.File("ru_RU.UTF-8"));
    // QProcess::execute returns a negative number when the program cannot be started or crashes,
    // so a machine without localedef skips the test like one where the compilation fails.
    if (QProcess::execute("localedef", {"-i", "ru_RU", "-f", "UTF-8", locale}) != 0)
        GTEST_SKIP() << "localedef and the ru_RU sources of the locales package";
    // LOCPATH makes glibc look for locales in this directory, so it has to be set before setlocale
    // asks for the one just compiled.
    ScopedEnv locales("LOCPATH", dir.path);
    // Kept as a copy: the pointer setlocale returns may be overwritten by the next call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr);
    // With a decimal comma, strtod would stop at the point of "0.5" and give 0, which means gzip
    // is refused.
    EXPECT_TRUE(ResponseStream::AcceptsGzip("gzip;q=0.5"));
    // gzip is not named here, so the star's 0.1 decides; read as 0 it would turn the answer to
    // false.
    EXPECT_TRUE(ResponseStream::AcceptsGzip("deflate;q=1, *;q=0.1"));
    EXPECT_FALSE(ResponseStream::AcceptsGzip("gzip;q=0.0"));
    // The locale belongs to the whole process, so leaving it set would change how later tests read
    // and print numbers. The ASSERT above may return early, but then setlocale has failed and
    // changed nothing.
    std::setlocale(LC_NUMERIC, before.c_str());
}

std::string Head(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n\r\n") + 4);
}

std::string Body(const std::string& answer) {
    // An answer with no blank line yields an empty body, the same as one whose body is empty; the
    // callers check the status line or the content as well.
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// A collector watching a station that rejects its password, and one that
// is down, both with series that stay as they are.
class ExpositionOverHttp : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator was started by the member initialisers, before SetUp runs; a port of 0
        // means it never announced one.
        ASSERT_NE(rejectingPort, 0u);
        // Bound but never listening: connections to the port are refused, and no other process can
        // be given it while the test runs.
        ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
        // Started here and not as a member initialiser, since its arguments need both ports. It
        // listens on port 0, so the system picks a free one and WaitListening reads which.
        exporter = std::make_unique<ToolProcess>(
            KOLT_EXPORTER_PATH,
            QStringList{"--station", QString("rejected=127.0.0.1:%1").arg(rejectingPort),
                        "--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                        "--listen", "127.0.0.1:0"});
        port = exporter->WaitListening();
        ASSERT_NE(port, 0) << exporter->Stderr().toStdString();
        // The tests compare scrapes with each other, so they must not begin while the rejected
        // station is still connecting. Its state sample turning 1 marks the end of its changes.
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto text = HttpGet(port, "/probe?station=rejected");
                return text && text->find("state=\"rejected\"} 1") != std::string::npos;
            },
            15000));
    }
    // Members are initialised in the order declared, and rejectingPort calls into this process, so
    // it must stay above it. Destruction runs the other way: the exporter goes first, while the
    // simulator and the bound port are still there.
    ToolProcess rejecting{PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--reject-login"}};
    quint16 rejectingPort = rejecting.WaitListening();
    QTcpSocket bound;
    std::unique_ptr<ToolProcess> exporter;
    quint16 port = 0;
};

// /probe answers one station's series with its station label, and nothing
// of the others or of the collector; a missing name is 400, an unknown 404.
TEST_F(ExpositionOverHttp, ProbeAnswersOneStation) {
    // The edges of the query parsing: other parameters are passed over, "stations" does not count
    // as "station", and "dow" does not match by prefix. "%64" is the letter d, so "%64own" finds
    // "down", while a decoded zero byte must not cut "down%00x" to "down".
    const struct {
        const char* target;
        const char* status;
    } cases[] = {
        {"/probe?station=rejected", "200 OK"},      {"/probe?station=down", "200 OK"},
        {"/probe?module=1&station=down", "200 OK"}, {"/probe", "400 Bad Request"},
        {"/probe?station=", "400 Bad Request"},     {"/probe?stations=down", "400 Bad Request"},
        {"/probe?station=nobody", "404 Not Found"}, {"/probe?station=dow", "404 Not Found"},
        {"/probe/x?station=down", "404 Not Found"}, {"/probe?station=down%00x", "404 Not Found"},
        {"/probe?station=%64own", "200 OK"},
    };
    for (const auto& c : cases) {
        const std::string answer =
            Exchange(port, std::string("GET ") + c.target + " HTTP/1.0\r\n\r\n");
        // rfind with position 0 can match only at the start, so this compares the status line with
        // the beginning of the answer. The server answers as HTTP/1.1 to a 1.0 request too.
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u)
            << c.target << ": " << answer;
        const std::string head =
            Exchange(port, std::string("HEAD ") + c.target + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(head.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << c.target;
        EXPECT_EQ(Body(head), "") << c.target << ": a HEAD has no body";
        if (std::string(c.status) != "200 OK") {
            EXPECT_FALSE(Body(answer).empty()) << answer;
        }
    }

    const std::string probe = Body(Exchange(port, "GET /probe?station=down HTTP/1.0\r\n\r\n"));
    const std::string all = HttpGet(port, "/metrics").value_or("");
    int samples = 0;
    std::istringstream lines(probe);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        ++samples;
        // The opening brace in the pattern requires station to be the first label.
        EXPECT_NE(line.find("{station=\"down\""), std::string::npos) << line;
        // The line is cut after its last space, which drops the value, since that may differ
        // between two scrapes: kolt_station_up{station="down"} 0 is looked up without the 0.
        EXPECT_NE(all.find(line.substr(0, line.rfind(' ') + 1)), std::string::npos)
            << line << ": a series of /metrics too";
    }
    // An empty probe would pass the loop without checking a line.
    EXPECT_GT(samples, 10);
    EXPECT_EQ(probe.find("kolt_exporter_"), std::string::npos);
    EXPECT_EQ(probe.find("process_"), std::string::npos);
    // Shows that the other station does have series to leave out.
    EXPECT_NE(all.find("station=\"rejected\""), std::string::npos);
}

// --probe-only: /metrics has the collector's own series and no station's,
// /probe answers as before. A reload applies it and the families left out
// as the config file now says.
TEST(ExpositionProbeOnly, MetricsWithoutTheStationsUntilAReload) {
    QTcpSocket bound;  // a station that is down
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("exporter.conf"));
    // Replaces the whole file: the station line stays and the second line varies. The file is
    // closed when the lambda returns, so the new text is in place before the reload is asked for.
    const auto write = [&](const char* more) {
        QFile f(config);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(QString("station down=127.0.0.1:%1\n%2")
                           .arg(bound.localPort())
                           .arg(more)
                           .toUtf8()) > 0;
    };
    ASSERT_TRUE(write("probe-only\n"));
    ToolProcess exporter(KOLT_EXPORTER_PATH, {"--config", config, "--listen", "127.0.0.1:0"});
    const quint16 port = exporter.WaitListening();
    ASSERT_NE(port, 0) << exporter.Stderr().toStdString();
    const auto get = [&](const char* path) { return HttpGet(port, path).value_or(""); };
    constexpr char kDown[] = "kolt_station_up{station=\"down\"} 0";

    const std::string own = get("/metrics");
    // The space after the name keeps a longer family name from matching.
    for (const char* family : {"kolt_exporter_build_info", "kolt_exporter_collect_duration_seconds",
                               "process_start_time_seconds", "exposer_scrapes_total"})
        EXPECT_NE(own.find(std::string("# TYPE ") + family + " "), std::string::npos) << family;
    EXPECT_EQ(own.find("kolt_station_"), std::string::npos) << own;
    EXPECT_EQ(own.find("station=\""), std::string::npos) << own;
    const std::string probe = get("/probe?station=down");
    EXPECT_NE(probe.find(kDown), std::string::npos) << probe;
    // The family is there before the reload, which gives its absence afterwards a meaning.
    EXPECT_NE(probe.find("# TYPE kolt_station_link_state "), std::string::npos);

    // One reload changes two things: probe-only is gone from the file and a family is now left
    // out.
    ASSERT_TRUE(write("no-family kolt_station_link_state\n"));
    ::kill(static_cast<pid_t>(exporter.process.processId()), SIGHUP);
    // The signal is handled at some later moment, so the test polls. The station showing up in
    // /metrics is the sign that the new config is in force, and only after it can the missing
    // family be checked.
    EXPECT_TRUE(WaitFor([&] { return get("/metrics").find(kDown) != std::string::npos; }, 10000))
        << exporter.Stderr().toStdString();
    EXPECT_EQ(get("/metrics").find("kolt_station_link_state"), std::string::npos);
    const std::string after = get("/probe?station=down");
    EXPECT_NE(after.find(kDown), std::string::npos) << after;
    EXPECT_EQ(after.find("kolt_station_link_state"), std::string::npos) << after;
}

// The same text plain, gzip, chunked (HTTP/1.1) and up to the close
// (HTTP/1.0); a HEAD names the same headers and sends no body.
TEST_F(ExpositionOverHttp, GzipAndChunkedBodiesAreThePlainText) {
    for (const char* target : {"/probe?station=rejected", "/metrics"}) {
        // The reference for the cases below: a 1.0 request without Accept-Encoding gets neither
        // chunks nor gzip, so its body is the bare text.
        const std::string plain =
            Exchange(port, std::string("GET ") + target + " HTTP/1.0\r\n\r\n");
        EXPECT_NE(Head(plain).find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
                  std::string::npos)
            << plain;
        EXPECT_EQ(Head(plain).find("Transfer-Encoding"), std::string::npos) << Head(plain);
        EXPECT_EQ(Head(plain).find("Content-Encoding"), std::string::npos) << Head(plain);
        // Chunking follows the HTTP version and gzip the header, so the rows cover plain chunks,
        // gzip within chunks, gzip up to the close, and a gzip refused by q=0.
        const struct {
            const char* version;
            const char* extra;
            bool gzip;
        } cases[] = {
            {"1.1", "", false},
            {"1.1", "Accept-Encoding: gzip\r\n", true},
            {"1.0", "Accept-Encoding: deflate, gzip\r\n", true},
            {"1.1", "Accept-Encoding: gzip;q=0\r\n", false},
        };
        for (const auto& c : cases) {
            const std::string what = std::string(target) + " HTTP/" + c.version + " " + c.extra;
            // Begins with the space after the method, so GET and HEAD send otherwise identical
            // requests.
            const std::string request = std::string(" ") + target + " HTTP/" + c.version +
                                        "\r\nHost: 127.0.0.1\r\n" + c.extra + "\r\n";
            const std::string answer = Exchange(port, "GET" + request);
            const std::string head = Exchange(port, "HEAD" + request);
            const bool chunked = std::string(c.version) == "1.1";
            const bool gzip = Head(answer).find("Content-Encoding: gzip\r\n") != std::string::npos;
            EXPECT_EQ(gzip, c.gzip) << what;
            EXPECT_EQ(Head(answer).find("Transfer-Encoding: chunked\r\n") != std::string::npos,
                      chunked)
                << what;
            EXPECT_EQ(Head(head), Head(answer)) << what;
            EXPECT_EQ(Body(head), "") << what;
            std::string body = Body(answer);
            bool ok = true;
            // Chunks come off first and gzip second, the reverse of sending: the chunks wrap the
            // compressed bytes.
            if (chunked) {
                body = Unchunk(body, ok);
                ASSERT_TRUE(ok) << what << ": " << Body(answer).substr(0, 200);
            }
            if (gzip) {
                body = Gunzip(body, ok);
                ASSERT_TRUE(ok) << what;
            }
            if (std::string(target) == "/metrics") {
                // The collector's own figures move between two scrapes.
                EXPECT_EQ(FamilyText(body, "kolt_station_link_state"),
                          FamilyText(Body(plain), "kolt_station_link_state"))
                    << what;
                // Only the start of the family is compared. Were it missing, find would give npos
                // and substr would throw, failing the test.
                EXPECT_EQ(body.substr(body.find("# HELP kolt_exporter_build_info")).substr(0, 100),
                          Body(plain)
                              .substr(Body(plain).find("# HELP kolt_exporter_build_info"))
                              .substr(0, 100))
                    << what;
            } else {
                EXPECT_EQ(body, Body(plain)) << what;
            }
        }
    }
}

// The scrape counts of the server: earlier answers and their bytes as sent.
TEST_F(ExpositionOverHttp, ScrapesAndTheirBytesAreCounted) {
    const auto counts = [&] {
        const auto s = Samples(HttpGet(port, "/metrics").value_or(""));
        return std::make_pair(s.at("exposer_scrapes_total"),
                              s.at("exposer_transferred_bytes_total"));
    };
    // A scrape reports the ones before it and not itself. If this one reads n, it makes n + 1 when
    // it ends and the probe n + 2; the 404 and the HEAD add nothing, so the second reading is n +
    // 2.
    const auto [scrapes, bytes] = counts();
    const std::string probe = Body(Exchange(port, "GET /probe?station=down HTTP/1.0\r\n\r\n"));
    Exchange(port, "GET /probe?station=nobody HTTP/1.0\r\n\r\n");  // no scrape
    Exchange(port, "HEAD /metrics HTTP/1.0\r\n\r\n");              // neither
    const auto [after, afterBytes] = counts();
    EXPECT_EQ(after, scrapes + 2) << "the first count's scrape and the probe";
    // A lower bound only, as the first count's own answer was sent in between as well.
    EXPECT_GT(afterBytes, bytes + static_cast<double>(probe.size()));
}

// A client that goes after the first bytes of a big scrape ends its
// writing; the next scrape is served whole.
TEST(ExpositionBig, AClientGoneMidScrapeEndsItsWriting) {
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("stations.conf"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Long names make long lines: a big scrape of few stations.
        const QString name = "station_with_a_long_name_that_every_line_of_its_series_repeats_";
        // All the stations share the one bound port, so each is refused. To reach the 8 MiB asked
        // for below, 5000 stations need about 1700 bytes each.
        for (int i = 0; i < 5000; ++i)
            f.write(QString("station %1%2=127.0.0.1:%3\n")
                        .arg(name)
                        .arg(i)
                        .arg(bound.localPort())
                        .toUtf8());
    }
    // Two log lines a station: to a file, which never fills as a pipe would.
    QProcess exporter;
    const QString log = QString::fromStdString(dir.File("exporter.log"));
    exporter.setStandardErrorFile(log);
    exporter.start(KOLT_EXPORTER_PATH, {"--config", config, "--listen", "127.0.0.1:0"});
    static const QRegularExpression listening("listening on [^\\s]*:(\\d+)");
    quint16 port = 0;
    WaitFor(
        [&] {
            // The log is read anew at each try; until the line is there, port stays 0 and the wait
            // goes on.
            QFile f(log);
            const auto m = f.open(QIODevice::ReadOnly) ? listening.match(f.readAll())
                                                       : QRegularExpressionMatch();
            port = m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
            return port != 0;
        },
        10000);
    ASSERT_NE(port, 0);
    // Asked over HTTP/1.1 because the last chunk tells a whole answer from a broken one; up to the
    // close, both would look alike. A broken answer comes back as an empty string.
    const auto whole = [&] {
        const std::string answer =
            Exchange(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        bool ok = false;
        const std::string text = Unchunk(Body(answer), ok);
        return ok ? text : std::string();
    };
    const std::string first = whole();
    // A smaller answer could fit into the kernel's buffers, and the server would finish writing
    // without noticing that the client had gone.
    ASSERT_GT(first.size(), 8u << 20) << "bigger than the sockets' buffers";
    const auto counts = [](const std::string& text) {
        const auto s = Samples(text);
        return std::make_pair(s.at("exposer_scrapes_total"),
                              s.at("exposer_transferred_bytes_total"));
    };
    const auto [scrapes, bytes] = counts(first);

    constexpr int kGone = 3;
    for (int i = 0; i < kGone; ++i) {
        QTcpSocket client;
        client.connectToHost("127.0.0.1", port);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The client leaves only after the first bytes have come, so the server is already in the
        // middle of this answer.
        ASSERT_TRUE(client.waitForReadyRead(10000));
        ASSERT_TRUE(client.read(100).startsWith("HTTP/1.1 200 OK"));
        // Closed with its data unread: the server's next write fails.
        const linger hard{1, 0};
        ::setsockopt(static_cast<int>(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                     sizeof hard);
        client.abort();
    }
    // Served whole, once the gone clients' scrapes have ended; each whole
    // one about as long as the first.
    int whole_ones = 0;
    double gone = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = whole();
            if (text.empty())
                return false;
            ++whole_ones;
            // This scrape's counts hold the first one, the three gone clients' and the earlier
            // whole ones of this loop: scrapes + 4 on the first try, scrapes + 5 on the second.
            const auto [c, b] = counts(text);
            // What is left of the bytes sent since the first count after taking off the whole
            // answers: on the first try that is the first scrape alone, on the second also the
            // loop's earlier one. It means something only once the scrape count below matches.
            gone = b - bytes - static_cast<double>(first.size()) * whole_ones;
            return c == scrapes + 1 + kGone + (whole_ones - 1);
        },
        20000));
    // Three full answers would come to about three times the first one's size; the limit is one
    // and a half.
    EXPECT_LT(gone, static_cast<double>(first.size()) * kGone / 2)
        << "the gone clients' scrapes stopped short: " << gone << " bytes of "
        << first.size() * kGone;
    // Writing to a reset connection can raise SIGPIPE, which by default ends the process.
    EXPECT_EQ(exporter.state(), QProcess::Running);
    exporter.kill();
    exporter.waitForFinished(5000);
}

}  // namespace
}  // namespace kolt::test
