// The collector's HTTP server: idle clients, the landing page and its own
// figures, HEAD, an IPv6 listen address, basic authentication.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>

#include <memory>
#include <vector>

#include "support/BcryptSecret.h"
#include "support/Curl.h"
#include "support/ExporterProcess.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// Clients that send half a request and wait hold a worker each, until the
// request time-out drops them; a scrape still gets one of its own.
TEST(Exporter, IdleHalfRequestsDoNotStopAScrape) {
    QTcpSocket bound;  // the station is down: the scrape has series all the same
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    const QString station = QString("down=127.0.0.1:%1").arg(bound.localPort());
    // The limit on the number of connections is a start option, so each case runs a collector of
    // its own.
    const struct {
        QStringList extra;
        int idle;
        qint64 withinMs;
    } cases[] = {
        {{}, 8, 1000},                              // fewer idle clients than workers
        {{"--web.max-connections", "2"}, 3, 9000},  // more: the time-out frees a worker
    };
    for (const auto& c : cases) {
        ExporterProcess exporter(QStringList{"--station", station} + c.extra);
        ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
        // Shows that the collector serves before the idle clients come, so a later failure is due
        // to them.
        ASSERT_TRUE(exporter.Scrape().has_value());
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < c.idle; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost("127.0.0.1", exporter.port);
            ASSERT_TRUE(socket->waitForConnected(5000));
            // The request line alone: no empty line ends the headers, so the server has to go on
            // waiting for the rest.
            socket->write("GET /metrics HTTP/1.1\r\n");
            // No event loop runs here, so the bytes could stay in Qt's own buffer; this wait gets
            // them out to the server.
            ASSERT_TRUE(socket->waitForBytesWritten(5000));
            idle.push_back(std::move(socket));
        }
        QElapsedTimer timer;
        timer.start();
        // The client waits far longer than either case allows, so a late answer is reported with
        // its time rather than as no answer.
        const auto text = HttpGet(exporter.port, "/metrics", 40000);
        const qint64 took = timer.elapsed();
        ASSERT_TRUE(text.has_value()) << c.idle;
        EXPECT_NE(text->find("kolt_station_up{station=\"down\"}"), std::string::npos);
        EXPECT_LT(took, c.withinMs) << c.idle << " idle clients";
        // Destroying the sockets closes them. The server notices in its own time, hence the
        // repeated tries below.
        idle.clear();
        EXPECT_TRUE(
            WaitFor([&] { return HttpGet(exporter.port, "/metrics", 2000).has_value(); }, 10000))
            << "served again when they went";
    }
}

// What an exporter serves besides the stations: a landing page, its build,
// its process and how long building the stations' families took.
TEST(Exporter, LandingPageBuildInfoAndProcessFigures) {
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ExporterProcess exporter({"--station", QString("down=127.0.0.1:%1").arg(bound.localPort())});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    const auto page = HttpGet(exporter.port, "/");
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(page->find("<a href=\"/metrics\">"), std::string::npos) << *page;
    const auto text = exporter.Scrape();
    ASSERT_TRUE(text.has_value());
    // Keyed by the name with its labels. A figure that is missing makes at() throw, which fails
    // the test.
    const Series s = Samples(*text);
    bool buildInfo = false;
    for (const auto& [name, v] : s) {
        // The version and revision differ from build to build, so only the start of the name and
        // the presence of the second label are matched; rfind with position 0 is a test for a
        // prefix.
        if (name.rfind("kolt_exporter_build_info{version=\"", 0) == 0) {
            buildInfo = v == 1 && name.find(",revision=\"") != std::string::npos;
        }
    }
    EXPECT_TRUE(buildInfo) << *text;
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // Both processes read the same machine's clock; the 120 s leave room for a slow start.
    EXPECT_NEAR(s.at("process_start_time_seconds"), now, 120) << "started just now";
    EXPECT_GT(s.at("process_resident_memory_bytes"), 1e6);
    // Resident pages are a part of the address space, so the virtual size cannot be the smaller
    // one.
    EXPECT_GE(s.at("process_virtual_memory_bytes"), s.at("process_resident_memory_bytes"));
    EXPECT_GE(s.at("process_open_fds"), 3);
    EXPECT_GT(s.at("process_max_fds"), s.at("process_open_fds"));
    EXPECT_GE(s.at("process_cpu_seconds_total"), 0);
    EXPECT_GT(s.at("kolt_exporter_collect_duration_seconds"), 0);
    EXPECT_LT(s.at("kolt_exporter_collect_duration_seconds"), 1);
    EXPECT_FALSE(HttpGet(exporter.port, "/nothing").has_value()) << "404";
}

// HEAD answers with the headers that GET sends and no body; a [::1] listen
// address is served as 127.0.0.1 is.
TEST(Exporter, HeadRequestsAndAnIpv6ListenAddress) {
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    const QString station = QString("down=127.0.0.1:%1").arg(bound.localPort());
    ExporterProcess exporter({"--station", station});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // Gives the whole header line, or an empty string when there is none. Two answers that both
    // lack it would compare equal, so the loop below first checks that GET's is not empty.
    const auto type = [](const std::string& answer) {
        const size_t at = answer.find("Content-Type: ");
        return at == std::string::npos ? std::string()
                                       : answer.substr(at, answer.find("\r\n", at) - at);
    };
    for (const std::string path : {"/", "/metrics"}) {
        const std::string get = Exchange(exporter.port, "GET " + path + " HTTP/1.0\r\n\r\n");
        const std::string head = Exchange(exporter.port, "HEAD " + path + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path << ": " << head;
        // Must stop the test here: with no empty line found, npos + 4 wraps round to 3 and the
        // next check would take the text from there as the body.
        ASSERT_NE(head.find("\r\n\r\n"), std::string::npos) << path;
        EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "") << path << ": no body";
        EXPECT_FALSE(type(get).empty()) << path;
        EXPECT_EQ(type(head), type(get)) << path;
    }

    // Comes after the IPv4 checks, so a machine without ::1 has still run those; the skip leaves
    // the function at once.
    if (!CanListenOnIpv6Loopback())
        GTEST_SKIP() << "this machine cannot listen on ::1";
    Ipv6Exporter six({"--station", station});
    ASSERT_NE(six.port, 0) << six.process.Stderr().toStdString();
    EXPECT_TRUE(six.Reported()) << six.process.Stderr().toStdString();
    // -g turns off curl's globbing, which would otherwise read the brackets of [::1] as a range.
    const std::string body = CurlBody(six.Url("http", "/metrics"), {"-g"});
    EXPECT_NE(body.find("kolt_station_up{station=\"down\"} 0\n"), std::string::npos) << body;
}

// basic_auth_users of the web configuration file: every path wants a user
// whose password matches the bcrypt hash.
TEST(Exporter, BasicAuthenticationFromTheWebConfigFile) {
    TempDir dir;
    const QString web = QString::fromStdString(dir.File("web.yml"));
    {
        QFile f(web);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The hash is in single quotes, which YAML takes literally. The file is closed at the end
        // of this block, so its text is on disk before the collector starts.
        f.write(QByteArray("basic_auth_users:\n  prom: '") + kSecretHash + "'\n");
    }
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ExporterProcess exporter({"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                              "--web.config.file", web});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    const QString base = QString("http://127.0.0.1:%1").arg(exporter.port);
    // No credentials, a wrong password and an unknown user are all refused alike, and the landing
    // page is guarded as /metrics is.
    const struct {
        const char* path;
        const char* credentials;
        int status;
    } cases[] = {
        {"/metrics", "", 401}, {"/metrics", "prom:wrong", 401},  {"/metrics", "other:s3cret", 401},
        {"/", "", 401},        {"/metrics", "prom:s3cret", 200}, {"/", "prom:s3cret", 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurlStatus(base + c.path, c.credentials), c.status)
            << c.path << " " << c.credentials;
    // A HEAD without the password: the refusal's headers, no body.
    const std::string head = Exchange(exporter.port, "HEAD /metrics HTTP/1.0\r\n\r\n");
    EXPECT_EQ(head.rfind("HTTP/1.1 401 ", 0), 0u) << head;
    // The empty line must be the last thing in the answer: its position plus its 4 characters is
    // then the whole length.
    EXPECT_EQ(head.find("\r\n\r\n") + 4, head.size()) << head;

    // A file the server cannot honour stops the start.
    const struct {
        // In turn a password in plain text, a key that is not supported, and a certificate file
        // that this test never creates.
        const char* text;
        const char* message;
    } bad[] = {
        {"basic_auth_users:\n  prom: s3cret\n", "not a bcrypt hash"},
        {"basic_auth:\n", "basic_auth is not supported"},
        {"tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n", "a.crt: не читается"},
    };
    for (const auto& c : bad) {
        // The same path is used for each text, so what the previous one left is cut off first.
        QFile f(web);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // f stays in scope while the collector runs, so it is closed by hand: otherwise the text
        // might still sit in QFile's buffer.
        f.close();
        QProcess p;
        // Run as a plain QProcess, as it is expected to exit by itself; one that started serving
        // would fail the wait below after 10 s.
        p.start(KOLT_EXPORTER_PATH, {"--station", "a=h:1", "--web.config.file", web});
        ASSERT_TRUE(p.waitForFinished(10000));
        // The exit code alone would not tell the three refusals apart, so the message on stderr is
        // checked too.
        EXPECT_EQ(p.exitCode(), 2) << c.text;
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace kolt::test
