#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>

#include "support/ExporterRun.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// A certificate for 127.0.0.1 of that key type ("rsa:2048", "ec"), made by
// openssl into dir as NAME.crt and NAME.key; false when it could not be.
bool MakeCertificate(const TempDir& dir, const QString& name, const QStringList& key) {
    QProcess openssl;
    openssl.start(
        "openssl",
        QStringList{"req", "-x509", "-newkey"} + key +
            QStringList{"-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                        QString::fromStdString(dir.File(name.toStdString() + ".key")), "-out",
                        QString::fromStdString(dir.File(name.toStdString() + ".crt"))});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// openssl s_client's handshake with these options: the suite agreed on,
// empty when there was none.
std::string Handshake(quint16 port, const QStringList& options) {
    QProcess client;
    client.start("openssl",
                 QStringList{"s_client", "-connect", QString("127.0.0.1:%1").arg(port)} + options);
    client.closeWriteChannel();
    if (!client.waitForFinished(15000))
        return "s_client did not finish";
    const std::string out = client.readAllStandardOutput().toStdString();
    static constexpr char kCipher[] = "Cipher is ";
    const size_t at = out.find(kCipher);
    if (client.exitCode() != 0 || at == std::string::npos)
        return {};
    const size_t from = at + sizeof kCipher - 1;
    return out.substr(from, out.find('\n', from) - from);
}

// openssl ciphers' answer: whether the client can offer that suite at all,
// so that a refusal is the server's.
bool ClientOffers(const QString& suite) {
    QProcess openssl;
    openssl.start("openssl", {"ciphers", "-s", "-tls1_2", suite + ":@SECLEVEL=0"});
    return openssl.waitForFinished(10000) && openssl.exitCode() == 0 &&
           openssl.readAllStandardOutput().trimmed() == suite.toUtf8();
}

// TLS 1.2 with forward-secret AEAD suites alone, for an RSA key and for an
// EC key; TLS 1.3 with its own suites as before.
TEST(ExporterTlsSuites, OnlyForwardSecretAeadSuitesUnderTls12) {
    TempDir dir;
    ASSERT_TRUE(MakeCertificate(dir, "rsa", {"rsa:2048"}));
    ASSERT_TRUE(MakeCertificate(dir, "ec", {"ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"}));
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    const auto start = [&](const char* name) {
        const QString web = QString::fromStdString(dir.File(std::string(name) + ".yml"));
        EXPECT_TRUE(WriteFile(web, QByteArray("tls_server_config:\n  cert_file: ") + name +
                                       ".crt\n  key_file: " + name + ".key\n"));
        return std::make_unique<ExporterRun>(
            QStringList{"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                        "--web.config.file", web});
    };
    const auto rsa = start("rsa");
    const auto ec = start("ec");
    ASSERT_NE(rsa->port, 0) << rsa->Log();
    ASSERT_NE(ec->port, 0) << ec->Log();

    const struct {
        const char* suite;
        bool rsaKey;    // against the RSA certificate, else the EC one
        bool accepted;  // why not: key exchange, then cipher
    } tls12[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", true, true},
        {"ECDHE-RSA-AES256-GCM-SHA384", true, true},
        {"ECDHE-RSA-CHACHA20-POLY1305", true, true},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", false, true},
        {"ECDHE-ECDSA-AES256-GCM-SHA384", false, true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", false, true},
        {"AES128-SHA", true, false},                  // RSA, CBC with SHA-1
        {"AES256-SHA256", true, false},               // RSA, CBC
        {"AES128-GCM-SHA256", true, false},           // RSA
        {"AES256-GCM-SHA384", true, false},           // RSA
        {"DHE-RSA-AES128-GCM-SHA256", true, false},   // finite-field DH
        {"DHE-RSA-CHACHA20-POLY1305", true, false},   // finite-field DH
        {"ECDHE-RSA-AES128-SHA", true, false},        // CBC with SHA-1
        {"ECDHE-RSA-AES256-SHA384", true, false},     // CBC
        {"ECDHE-ECDSA-AES128-SHA", false, false},     // CBC with SHA-1
        {"ECDHE-ECDSA-AES128-SHA256", false, false},  // CBC
        {"ECDHE-ECDSA-AES256-SHA384", false, false},  // CBC
    };
    for (const auto& c : tls12) {
        ASSERT_TRUE(ClientOffers(c.suite)) << c.suite << ": this openssl cannot offer it";
        const std::string agreed = Handshake(
            (c.rsaKey ? rsa : ec)->port, {"-tls1_2", "-cipher", QString(c.suite) + ":@SECLEVEL=0"});
        EXPECT_EQ(agreed, c.accepted ? c.suite : "") << c.suite;
    }
    for (const char* suite :
         {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}) {
        for (const auto* exporter : {rsa.get(), ec.get()})
            EXPECT_EQ(Handshake(exporter->port, {"-tls1_3", "-ciphersuites", suite}), suite);
    }
}

}  // namespace
}  // namespace kolt::test
