// The collector over TLS: certificates and keys of the web configuration
// file, its versions, basic authentication, bad files at start.
#include <gtest/gtest.h>

#include <QDir>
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

// A certificate for 127.0.0.1 and ::1 with its key, and another pair, made once with
// openssl; web configuration files beside them; a station that is down.
class ExporterTls : public ::testing::Test {
protected:
    // Runs once before the first test. The folder comes first because MakeCertificate reaches it
    // through File(), which dereferences dir. No assertion is made here: the result goes into
    // made, and each SetUp turns a false into a failure of its test. If the first pair fails, the
    // second is not attempted.
    static void SetUpTestSuite() {
        dir = new TempDir;
        made = MakeCertificate("server") && MakeCertificate("other");
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made) << "openssl made no certificate";
        // Bound but never listening, so a connection to this port is refused and the station stays
        // down. Port 0 lets the system pick a free one, which Args reads back with localPort();
        // holding the socket for the whole test keeps other programs off that port.
        ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    }
    static bool MakeCertificate(const QString& name) {
        QProcess openssl;
        // The addresses stand in subjectAltName because curl checks an IP address in the URL
        // against it. -nodes leaves the key unencrypted, so the server can load it without a
        // passphrase.
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,IP:::1",
                                  "-keyout", File(name + ".key"), "-out", File(name + ".crt")});
        // The exit code means something only after a normal exit, hence the order. waitForFinished
        // is also false when openssl could not be started.
        return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
               openssl.exitCode() == 0;
    }
    static QString File(const QString& name) {
        return QString::fromStdString(dir->File(name.toStdString()));
    }
    // Gives back the full path. The file is closed when f goes out of scope, so the text is on
    // disk before a process started with that path reads it. Truncating matters because web.yml is
    // written again and again in one test.
    static QString Write(const QString& name, const QByteArray& text) {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return f.fileName();
    }
    // The collector's arguments with the web configuration of that text.
    QStringList Args(const QByteArray& webConfig) {
        // Building the arguments also writes the file, and under one name: a second call replaces
        // the configuration of the first.
        return {"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                "--web.config.file", Write("web.yml", webConfig)};
    }
    // The names are relative to the folder of web.yml, where the pairs lie too; an absolute path
    // such as /dev/zero is used as it is. The text ends inside the tls_server_config mapping with
    // a newline, so a caller can append an indented line to that section or begin a new top-level
    // key.
    static QByteArray Tls(const QByteArray& cert = "server.crt",
                          const QByteArray& key = "server.key") {
        return "tls_server_config:\n  cert_file: " + cert + "\n  key_file: " + key + "\n";
    }
    // The certificate is self-signed, so it serves as its own authority. Each call returns a fresh
    // list, to which tests append further options with <<.
    static QStringList Trusted() { return {"--cacert", File("server.crt")}; }
    static QString Https(quint16 port, const char* path) {
        return QString("https://127.0.0.1:%1%2").arg(port).arg(path);
    }

    static inline TempDir* dir = nullptr;
    static inline bool made = false;
    QTcpSocket bound;
};

// /metrics over TLS with the certificate of cert_file and the key of
// key_file; plain HTTP gets nothing. The server once died after the first
// handshake: scrapes in a row and side by side leave it serving.
TEST_F(ExporterTls, ServesOverTlsOnlyScrapeAfterScrape) {
    ExporterProcess exporter(Args(Tls()));
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    QProcess curl;
    // curl's own limit of 10 seconds is below the 15 of the wait, so a hanging server ends in a
    // curl error that the failure message can show.
    curl.start("curl", QStringList{"-sS", "--max-time", "10"} + Trusted() +
                           QStringList{Https(exporter.port, "/metrics")});
    ASSERT_TRUE(curl.waitForFinished(15000));
    const std::string body = curl.readAllStandardOutput().toStdString();
    // A station that is down does not fail the scrape: the page still comes, with the value 0.
    EXPECT_NE(body.find("kolt_station_up{station=\"down\"} 0"), std::string::npos)
        << body << curl.readAllStandardError().toStdString()
        << exporter.process.Stderr().toStdString();
    EXPECT_EQ(CurlStatus(Https(exporter.port, "/"), {}, Trusted()), 200);
    // Status 0 stands for no HTTP answer at all; without --cacert curl gives up during the
    // handshake.
    EXPECT_EQ(CurlStatus(Https(exporter.port, "/metrics")), 0)
        << "a certificate curl does not trust";
    EXPECT_EQ(CurlStatus(QString("http://127.0.0.1:%1/metrics").arg(exporter.port)), 0);
    EXPECT_FALSE(HttpGet(exporter.port, "/metrics").has_value()) << "plain HTTP";

    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(CurlStatus(Https(exporter.port, "/metrics"), {}, Trusted()), 200) << i;
    constexpr int kSideBySide = 8;  // fewer than the workers
    for (int round = 0; round < 3; ++round) {
        // All eight are started before any is waited for, so that they overlap. QProcess cannot be
        // copied or moved, hence the pointers.
        std::vector<std::unique_ptr<QProcess>> scrapes;
        for (int i = 0; i < kSideBySide; ++i) {
            scrapes.push_back(std::make_unique<QProcess>());
            scrapes.back()->start(
                "curl",
                QStringList{"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10"} +
                    Trusted() + QStringList{Https(exporter.port, "/metrics")});
        }
        // The body goes to /dev/null and -w prints the status alone, so the whole output must be
        // exactly 200.
        for (auto& s : scrapes) {
            ASSERT_TRUE(s->waitForFinished(15000));
            EXPECT_EQ(s->readAllStandardOutput(), "200") << "round " << round;
        }
    }
    EXPECT_EQ(exporter.process.process.state(), QProcess::Running)
        << exporter.process.Stderr().toStdString();
}

// A [::1] listen address over TLS, as 127.0.0.1; plain HTTP gets nothing there either.
TEST_F(ExporterTls, ServesOverTlsOnAnIpv6Address) {
    if (!CanListenOnIpv6Loopback())
        GTEST_SKIP() << "this machine cannot listen on ::1";
    Ipv6Exporter six(Args(Tls()));
    ASSERT_NE(six.port, 0) << six.process.Stderr().toStdString();
    EXPECT_TRUE(six.Reported()) << six.process.Stderr().toStdString();
    // -g turns off curl's URL globbing, in which the brackets around ::1 have a meaning of their
    // own.
    const std::string body = CurlBody(six.Url("https", "/metrics"), Trusted() << "-g");
    EXPECT_NE(body.find("kolt_station_up{station=\"down\"} 0\n"), std::string::npos)
        << body << six.process.Stderr().toStdString();
    EXPECT_EQ(CurlStatus(six.Url("http", "/metrics"), {}, {"-g"}), 0);
}

// min_version: TLS 1.2 and later by default, TLS 1.3 alone when asked; never
// anything older.
TEST_F(ExporterTls, MinVersionOfTheWebConfigFile) {
    const struct {
        const char* line;
        int tls12;  // the status of a client that speaks TLS 1.2 at most
    } cases[] = {
        {"", 200},
        {"  min_version: TLS12\n", 200},
        {"  min_version: TLS13\n", 0},
    };
    for (const auto& c : cases) {
        // The configuration is handed over at start, so each case needs its own collector; it is
        // gone at the end of the pass, before the next Args rewrites web.yml.
        ExporterProcess exporter(Args(Tls() + c.line));
        ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
        const QString url = Https(exporter.port, "/metrics");
        // --tls-max only caps the version. With min_version TLS13 the two sides share none, so the
        // status is 0 instead of 200.
        EXPECT_EQ(CurlStatus(url, {},
                             Trusted() << "--tls-max"
                                       << "1.2"),
                  c.tls12)
            << c.line;
        EXPECT_EQ(CurlStatus(url, {}, Trusted() << "--tlsv1.3"), 200) << c.line;
        // Lower and upper bound together pin the client to TLS 1.1.
        EXPECT_EQ(CurlStatus(url, {},
                             Trusted() << "--tlsv1.1"
                                       << "--tls-max"
                                       << "1.1"),
                  0)
            << c.line;
    }
}

TEST_F(ExporterTls, BasicAuthenticationOverTls) {
    ExporterProcess exporter(
        Args(Tls() + QByteArray("basic_auth_users:\n  prom: '") + kSecretHash + "'\n"));
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    const struct {
        const char* credentials;
        int status;
    } cases[] = {{"", 401}, {"prom:wrong", 401}, {"prom:s3cret", 200}, {"", 401}};
    // The last row repeats the first after a login that passed: one client's success must not open
    // the page to the next.
    for (const auto& c : cases)
        EXPECT_EQ(CurlStatus(Https(exporter.port, "/metrics"), c.credentials, Trusted()), c.status)
            << c.credentials;
}

// A certificate or key the server cannot use stops the start with a message
// naming the file, and never shows the key.
TEST_F(ExporterTls, RefusesABadCertificateOrKeyAtStart) {
    Write("garbage.pem", "not a certificate\n");
    // 2 << 20 is 2097152 bytes, enough to be refused for its size before the content matters.
    Write("big.pem", QByteArray(2 << 20, 'A'));
    QFile key(File("server.key"));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QList<QByteArray> keyLines = key.readAll().split('\n');
    ASSERT_GT(keyLines.size(), 2);
    const struct {
        QByteArray config;
        const char* message;
    } cases[] = {
        {Tls("garbage.pem"), "garbage.pem"},
        {Tls("server.crt", "other.key"), "key values mismatch"},
        {Tls("server.crt", "garbage.pem"), "garbage.pem"},
        {Tls("server.crt", "none.key"), "none.key: не читается"},
        {Tls("/dev/zero"), "/dev/zero: не обычный файл"},
        {Tls("big.pem"), "big.pem: слишком велик"},
        {Tls() + "  min_version: TLS10\n", "min_version TLS10 is not supported"},
        {Tls() + "  max_version: TLS13\n", "max_version is not supported"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(KOLT_EXPORTER_PATH, Args(c.config) << "--listen"
                                                   << "127.0.0.1:0");
        // A collector that accepted the configuration would go on serving and fail here after ten
        // seconds.
        ASSERT_TRUE(p.waitForFinished(10000)) << c.config.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.config.toStdString();
        EXPECT_EQ(p.exitCode(), 2) << c.config.toStdString();
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_FALSE(err.contains(keyLines[1])) << err.toStdString();
    }

    // The program without the OpenSSL libraries beside it: a message, no
    // system library in their place.
    ASSERT_TRUE(QDir().mkpath(File("alone/bin")));
    const QString alone = File("alone/bin/kolt-exporter");
    // Only the executable is copied, so alone/lib does not exist. The configuration used with it
    // is a good one, which leaves the libraries as the reason for the refusal.
    ASSERT_TRUE(QFile::copy(KOLT_EXPORTER_PATH, alone));
    QProcess p;
    p.start(alone, Args(Tls()) << "--listen"
                               << "127.0.0.1:0");
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    const QByteArray err = p.readAllStandardError();
    // The path is expected as joined from the executable's folder, with the ".." still in it.
    EXPECT_TRUE(err.contains("не загружена библиотека " +
                             File("alone/bin/../lib/kolt-exporter/libcrypto.so").toUtf8()))
        << err.toStdString();
}

}  // namespace
}  // namespace kolt::test
