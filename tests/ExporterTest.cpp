/*
 * Checks the station exporter at two levels: its option, password, web configuration and base64
 * parsers and its collector are called in process, while the built program is started as a child
 * and judged by what it serves, logs and exits with. The end-to-end tests start simulators or
 * plain sockets first, read back the port each one got, and build the exporter's arguments from
 * those ports. Values travel asynchronously from a station through the exporter to its metrics, so
 * tests poll under a time limit before they compare exact values. Locals are destroyed in reverse
 * order, so an exporter goes before the simulators and folders declared ahead of it. KOLT_REGISTRY
 * is state of the whole test process, set just before an exporter starts and unset right after.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>

#include <csignal>
#include <mutex>

#include "ExporterOptions.h"
#include "MetricsText.h"
#include "ProcessCollector.h"
#include "StationCollector.h"
#include "StationRunner.h"
#include "WebConfig.h"
#include "link/StationCodec.h"
#include "platform/TextCodec.h"
#include "support/AdminStore.h"
#include "support/CustorProcess.h"
#include "support/Promtool.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// Parses against a table of files in memory, so nesting, missing files and line numbers in
// messages can be tried without touching the disk. The first part checks one merged result and the
// defaults, the second a table of arguments that must be refused.
TEST(ExporterOptions, CommandLineAndConfigFile) {
    const std::map<std::string, std::string> files = {
        {"good.conf",
         "# two stations\nstation east=10.0.0.5:10001\nstation west=w.example:10002  # comment\n"
         "password-file west=/etc/kolt/west.pw\nlisten 0.0.0.0:9731\nprobe-only\n"},
        {"nested.conf", "config good.conf\n"},
        {"extra.conf", "station a=h:1 b=h:2\n"},
    };
    // Returns false and leaves text alone for a name that is not in the table; the missing.conf
    // case below gets its "cannot read" message this way.
    const FileReader read = [&](const std::string& path, std::string& text) {
        auto it = files.find(path);
        if (it == files.end())
            return false;
        text = it->second;
        return true;
    };
    ExporterOptions o;
    // Mixes the two option forms and two sources of stations. In "--station=x=h:1" only the first
    // '=' ends the option's name; the rest, "x=h:1", is the NAME=HOST:PORT value.
    ASSERT_EQ(
        ParseExporterOptions({"--config", "good.conf", "--station=x=h:1", "--profiles"}, o, read),
        "");
    // Fatal on a mismatch, because the next lines index into the vector. The three are east and
    // west from good.conf and x from the command line, with west expected at index 1.
    ASSERT_EQ(o.stations.size(), 3u);
    EXPECT_EQ(o.stations[1].name, "west");
    EXPECT_EQ(o.stations[1].host, "w.example");
    EXPECT_EQ(o.stations[1].port, 10002);
    // A password-file line is joined to its station by name: the one for west must reach west
    // alone, which is why station 0 is checked for an empty path as well.
    EXPECT_EQ(o.stations[1].passwordFile, "/etc/kolt/west.pw");
    EXPECT_EQ(o.stations[0].passwordFile, "");
    EXPECT_EQ(o.listen, "0.0.0.0:9731");
    EXPECT_TRUE(o.profiles);
    EXPECT_TRUE(o.probeOnly);
    // No arguments at all is no parse error, although it names no station. The program refuses
    // such a start at a later step, as the first case of RefusesBadStartsWithAClearMessage shows.
    ExporterOptions defaults;
    EXPECT_EQ(ParseExporterOptions({}, defaults, read), "");
    EXPECT_EQ(defaults.listen, "127.0.0.1:9731") << "loopback by default";
    EXPECT_FALSE(defaults.probeOnly);
    // Port 0 is accepted for listening, where it asks the system for a free port, while a
    // station's port 0 is refused in the table below. An IPv6 address needs its brackets and keeps
    // them in the stored text.
    ExporterOptions six;
    EXPECT_EQ(ParseExporterOptions({"--listen", "[::1]:0"}, six, read), "");
    EXPECT_EQ(six.listen, "[::1]:0");

    // Each row breaks one rule. Ports 0 and 65536 lie just outside the range 1 to 65535.
    // "::1:9731" is refused because without brackets the last group could be the port or a part of
    // the address. A password is refused both as a separate argument and after '=', since other
    // users can commonly see a command line in the process list.
    const struct {
        std::vector<std::string> args;
        const char* error;  // a part of the message
    } refused[] = {
        {{"--password", "123456"}, "never given on the command line"},
        {{"--password=123456"}, "never given on the command line"},
        {{"--station", "a=h:0"}, "NAME=HOST:PORT"},
        {{"--station", "a=h:65536"}, "NAME=HOST:PORT"},
        {{"--station", "a=h"}, "NAME=HOST:PORT"},
        {{"--station", "a b=h:1"}, "NAME=HOST:PORT"},
        {{"--station", "a\n=h:1"}, "NAME=HOST:PORT"},
        {{"--station", "=h:1"}, "NAME=HOST:PORT"},
        {{"--station"}, "needs a value"},
        {{"--station", "a=h:1", "--station", "a=g:2"}, "named twice"},
        {{"--password-file", "b=/f"}, "names no station"},
        {{"--listen", "nowhere"}, "ADDRESS:PORT"},
        {{"--listen", "::1:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[::1:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[]:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[::1]x:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[[::1]]:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--web.max-connections", "1"}, "2..1024"},
        {{"--web.max-connections", "lots"}, "2..1024"},
        {{"--verbose"}, "unknown option"},
        {{"east=h:1"}, "unexpected argument"},
        {{"--probe-only", "east=h:1"}, "unexpected argument"},
        {{"--config", "missing.conf"}, "cannot read"},
        {{"--config", "nested.conf"}, "cannot name another"},
        {{"--config", "extra.conf"}, "extra.conf:1: one value per line"},
    };
    // A fresh result for each row keeps stations of one case from causing a "named twice" in the
    // next. Each row holds at least one argument, so args[0] exists for the failure text.
    for (const auto& c : refused) {
        ExporterOptions out;
        const std::string error = ParseExporterOptions(c.args, out, read);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.args[0] << ": " << error;
    }
}

// The password is the first line, without its line end, and must have exactly six characters. A
// refused text leaves the caller's string as it was, which the "unchanged" start value makes
// visible.
TEST(ExporterOptions, PasswordFileText) {
    // Five and seven characters stand on either side of the accepted length. A missing line end is
    // fine, "\r\n" counts as a line end too, and text after the first line is ignored.
    const struct {
        const char* text;
        const char* password;  // null: refused
    } cases[] = {
        {"123456\n", "123456"}, {"123456\r\nignored\n", "123456"},
        {"123456", "123456"},   {"12345\n", nullptr},
        {"1234567\n", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string password = "unchanged";
        const std::string error = StationPasswordFromText(c.text, password);
        if (c.password) {
            EXPECT_EQ(error, "") << c.text;
            EXPECT_EQ(password, c.password);
        } else {
            EXPECT_NE(error, "") << c.text;
            EXPECT_EQ(password, "unchanged");
        }
    }
    std::string host;
    int port = 0;
    // The split is at the last colon: "::1:80" gives the host "::1" and leaves 80 as the port. An
    // empty host is refused even with the last argument true, and a minus sign is not taken as
    // part of a port number.
    EXPECT_TRUE(ParseHostPort("::1:80", host, port, true));
    EXPECT_EQ(host, "::1");
    EXPECT_FALSE(ParseHostPort(":80", host, port, true));
    EXPECT_FALSE(ParseHostPort("h:-1", host, port, false));
}

// A bcrypt hash of "s3cret" (cost 10), as htpasswd -B makes them.
constexpr char kSecretHash[] = "$2b$10$.Peo.JzEdiEdTHfjSq2bwuq2W0Ph5BYQ96uXisOO1f25zHmNqiv2e";

// Follows what password protection needs, step by step: reading the users and certificate paths
// from the file, checking a password against a stored hash, and decoding the base64 text that a
// client sends.
TEST(ExporterWebConfig, ParsesTheExportersFileAndChecksBcryptHashes) {
    WebConfig web;
    // The second user's hash belongs to no known password; it only has the right shape: 7
    // characters of prefix and cost, 22 of salt and 31 of digest, 60 in all. Parsing looks at that
    // shape and cannot tell whether a password fits.
    ASSERT_EQ(WebConfig::Parse(std::string("basic_auth_users:\n  prom: '") + kSecretHash +
                                   "'\n  other: $2y$10$abcdefghijklmnopqrstuu"
                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\n"
                                   "tls_server_config:\n  cert_file: tls/server.crt\n"
                                   "  key_file: /etc/k.key\n",
                               "/etc/kolt", web),
              "");
    EXPECT_EQ(web.users.size(), 2u);
    EXPECT_EQ(web.certFile, "/etc/kolt/tls/server.crt") << "relative to the file's folder";
    // An absolute path is kept as written; the folder passed to Parse matters to relative paths
    // only.
    EXPECT_EQ(web.keyFile, "/etc/k.key");
    EXPECT_FALSE(web.tls13Only) << "TLS 1.2 and later by default";
    WebConfig tls13;
    ASSERT_EQ(WebConfig::Parse("tls_server_config:\n  cert_file: c\n  key_file: k\n"
                               "  min_version: TLS13\n",
                               "", tls13),
              "");
    EXPECT_TRUE(tls13.tls13Only);
    // Empty text is a valid configuration with no users and TLS off, not an error.
    WebConfig empty;
    EXPECT_EQ(WebConfig::Parse("", ".", empty), "");
    EXPECT_TRUE(empty.users.empty());
    EXPECT_FALSE(empty.Tls());

    // A key that is not known is an error, not something to skip: in the first row basic_auth_user
    // lacks its last letter, and ignoring it would start a server without the password its owner
    // asked for. The last rows separate text that is not YAML from YAML of the wrong kind, such as
    // a list.
    const struct {
        const char* text;
        const char* error;  // a part of the message
    } refused[] = {
        {"basic_auth_user:\n  prom: x\n", "basic_auth_user is not supported"},
        {"basic_auth_users:\n  prom: plain\n", "not a bcrypt hash"},
        {"basic_auth_users:\n  'a:b': $2y$10$x\n", "not a user name"},
        {"basic_auth_users: [a, b]\n", "not a mapping"},
        {"tls_server_config:\n  cert_file: c\n", "both cert_file and key_file"},
        {"tls_server_config:\n  client_auth_type: RequireAndVerifyClientCert\n",
         "client_auth_type is not supported"},
        {"tls_server_config:\n  cert_file: c\n  key_file: k\n  min_version: TLS11\n",
         "min_version TLS11 is not supported"},
        {"tls_server_config:\n  cert_file: c\n  key_file: k\n  min_version: [TLS13]\n", "not YAML"},
        {"basic_auth_users: {\n", "not YAML"},
        {"- a\n- b\n", "not a YAML mapping"},
    };
    for (const auto& c : refused) {
        WebConfig out;
        // A user put in beforehand shows whether a failed Parse cleared or partly filled its
        // output. Callers can rely on the old value after an error.
        out.users["kept"] = kSecretHash;
        const std::string error = WebConfig::Parse(c.text, ".", out);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(out.users.count("kept"), 1u) << "unchanged on an error";
    }

    // substr(3) drops "$2b" and keeps everything from "$10$" on, so this is the same digest under
    // the "$2y" prefix. Both prefixes name the same algorithm and must accept the same password.
    const std::string secret2y = "$2y" + std::string(kSecretHash).substr(3);
    // A trailing space or an empty password must not match. A hash that is cut short or of another
    // scheme gives false like a wrong password, so the caller needs no separate error path.
    const struct {
        std::string hash;
        const char* password;
        bool ok;
    } checks[] = {
        {kSecretHash, "s3cret", true},     {secret2y, "s3cret", true},
        {kSecretHash, "s3cret ", false},   {kSecretHash, "", false},
        {"$2b$10$short", "s3cret", false}, {"$1$md5$notbcrypt", "s3cret", false},
    };
    for (const auto& c : checks)
        EXPECT_EQ(WebConfig::CheckPassword(c.hash, c.password), c.ok)
            << c.hash << " " << c.password;

    // The Authorization header's encoding.
    const struct {
        const char* base64;
        const char* bytes;  // null: refused
    } codes[] = {
        {"cHJvbTpzM2NyZXQ=", "prom:s3cret"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"", ""},
        {"YQ=", nullptr},
        {"Y===", nullptr},
        {"YW*j", nullptr},
        {"=YWJ", nullptr},
    };
    // Base64 turns three bytes into four characters, so "YQ=" with three characters is incomplete.
    // The other refused texts have three padding signs, a sign outside the alphabet, or padding in
    // front. Empty text is valid and gives no bytes; a refused one leaves out unchanged.
    for (const auto& c : codes) {
        std::string out = "unchanged";
        EXPECT_EQ(TextCodec::FromBase64(c.base64, out), c.bytes != nullptr) << c.base64;
        EXPECT_EQ(out, c.bytes ? c.bytes : "unchanged") << c.base64;
    }
}

using Series = std::map<std::string, double>;

// labels: those after the stream's, or empty.
std::string StreamKey(const char* family, const char* station, int module, int stream,
                      const std::string& labels) {
    // The key is compared as plain text, so the labels must stand in the exporter's own order:
    // station, module, stream, then any others. Family kolt_stream_fisu_total with "live", 2, 3
    // and no labels gives kolt_stream_fisu_total{station="live",module="2",stream="3"}. Nothing is
    // escaped here, so a station name with a quote or backslash would not match.
    return std::string(family) + "{station=\"" + station + "\",module=\"" + std::to_string(module) +
           "\",stream=\"" + std::to_string(stream) + "\"" + (labels.empty() ? "" : "," + labels) +
           "}";
}

// The collector's families against the conversation it reads, in process.
TEST(Exporter, CollectorMirrorsTheConversationsRecords) {
    // The simulator counts streams from 0 and the metrics from 1: "3:0-1" makes two live streams
    // on module 3, exported as streams 1 and 2. "6:" gives module 6 no live stream, to show that a
    // module alone adds no stream series.
    ToolProcess sim(PONTIX_SIM_PATH,
                    {"--listen", "127.0.0.1:0", "--password", "123456", "--modules", "3,6",
                     "--live", "3:0-1", "--live", "6:", "--tick-ms", "50"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    // One mutex is shared by the runner and the collector, so it is declared ahead of both and
    // outlives them. A vector of unique_ptr cannot be copied, so the collector works on this very
    // vector, which must stay alive as long.
    std::mutex lock;
    std::vector<std::unique_ptr<StationRunner>> runners;
    StationEntry entry{"east", "127.0.0.1", port, "", false, ""};
    runners.push_back(std::make_unique<StationRunner>(entry, "123456", lock));
    const StationCollector collector(runners, lock, {}, ProcessCollector("1", "r"));
    runners[0]->Start();
    const StationConversation& c = runners[0]->Conversation();
    // Both streams must have reported before the snapshot is taken, or the count of 40 alarm rows
    // below would fail. FindModule gives null until the module is known, hence the check.
    ASSERT_TRUE(WaitFor(
        [&] {
            const CModuleStatus* m = c.FindModule(3);
            return m != nullptr && m->CountLiveStreams() == 2;
        },
        20000));

    // Exporting takes two steps: TakeAll fills a snapshot of the records, then WriteStations
    // prints from that snapshot. The sink gathers the text part by part, and it is used only after
    // Finish() has succeeded.
    std::vector<StationRecords> stations;
    collector.TakeAll(stations);
    std::string text;
    MetricsText out([&](std::string_view part) {
        text += part;
        return true;
    });
    collector.WriteStations(stations, out);
    ASSERT_TRUE(out.Finish());
    // Held to the end of the test, because the flags below are read from the live conversation. It
    // is taken only after the collector is done: the collector was given the same mutex, and one
    // thread cannot lock a std::mutex twice.
    std::lock_guard<std::mutex> hold(lock);
    // The alarm flags in the order written: stream by stream, row by row.
    std::vector<std::pair<std::string, double>> alarms;
    // A metrics line is "name{labels} value", and a label value may hold spaces, so the line is
    // cut at its last space.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("kolt_stream_alarm{", 0) == 0)
            alarms.emplace_back(line.substr(0, line.rfind(' ')),
                                std::stod(line.substr(line.rfind(' '))));
    }
    ASSERT_EQ(alarms.size(), 2u * 20) << "two streams reported; module 6 has none\n" << text;
    const CModuleStatus* m3 = c.FindModule(3);
    // Each stream has 20 rows in a fixed order, so i / 20 is the stream counted from 0 and i % 20
    // its row. Entry 25 is row 5 of the second stream, whose label reads stream="2".
    for (size_t i = 0; i < alarms.size(); ++i) {
        const int stream = static_cast<int>(i / 20);
        const int row = static_cast<int>(i % 20);
        EXPECT_EQ(
            alarms[i].first.rfind("kolt_stream_alarm{station=\"east\",module=\"3\",stream=\"" +
                                      std::to_string(stream + 1) + "\",counter=\"",
                                  0),
            0u)
            << alarms[i].first;
        EXPECT_EQ(alarms[i].second, m3->GetStream(stream)->GetCounterFlag(row) ? 1 : 0) << i;
    }
    const Series s = Samples(text);
    // A module without a live stream still has its presence series, so the two counts add up to 2.
    EXPECT_EQ(s.count("kolt_module_present{station=\"east\",module=\"3\"}") +
                  s.count("kolt_module_present{station=\"east\",module=\"6\"}"),
              2u);
    EXPECT_EQ(s.at("kolt_station_up{station=\"east\"}"), 1);
    EXPECT_EQ(s.at("kolt_station_logins_total{station=\"east\"}"), 1);
    // Compared with the snapshot that was printed and not with the conversation, which may have
    // counted more records since.
    EXPECT_EQ(s.at("kolt_station_records_received_total{station=\"east\"}"),
              static_cast<double>(stations[0].counts.recordsReceived));
}

// The collector as a program, against simulated stations over loopback.
class ExporterProcess {
public:
    // The list is taken by value, so adding --listen does not change the caller's copy. Port 0
    // lets the system pick a free port and keeps test programs from colliding. A port of 0 after
    // construction means that none was reported, and tests check for it before their first scrape.
    explicit ExporterProcess(QStringList args)
        : process(KOLT_EXPORTER_PATH, args << "--listen"
                                           << "127.0.0.1:0") {
        port = process.WaitListening();
    }
    // Empty when the request brought no good answer; callers that then use value_or("") go on with
    // a map that has no series.
    std::optional<std::string> Scrape() { return HttpGet(port, "/metrics"); }
    // Scrapes until the series has the value.
    bool WaitSample(const std::string& series, const std::function<bool(double)>& ok,
                    int ms = 15000) {
        // Each try makes a new scrape. A failed scrape and a missing series both count as "not
        // yet", so a predicate that returns true for any number waits until the series exists. For
        // the same reason this cannot wait for a series to vanish; that needs WaitFor with a
        // search in the text.
        return WaitFor(
            [&] {
                const auto text = Scrape();
                if (!text)
                    return false;
                const Series s = Samples(*text);
                auto it = s.find(series);
                return it != s.end() && ok(it->second);
            },
            ms);
    }
    ToolProcess process;
    quint16 port = 0;
};

// One exporter watches four stations in different conditions at once, so the test shows both how
// each condition looks in the metrics and that a failing station does not disturb the live one.
TEST(Exporter, StationsUpDownRejectedAndSilentInItsMetrics) {
    // Declared ahead of the simulator that logs into it, so the folder outlives the program that
    // writes there.
    TempDir simDir;
    const QString liveLog = QString::fromStdString(simDir.File("live.log"));
    ToolProcess live(PONTIX_SIM_PATH,
                     {"--listen", "127.0.0.1:0", "--password", "123456", "--modules", "2,5",
                      "--live", "2:0-2", "--live", "5:0", "--silent-module", "5", "--after", "1",
                      "--tick-ms", "50", "--log", liveLog});
    ToolProcess dropping(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--drop-after", "2"});
    ToolProcess rejecting(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--reject-login"});
    const quint16 livePort = live.WaitListening();
    const quint16 rejectingPort = rejecting.WaitListening();
    const quint16 droppingPort = dropping.WaitListening();
    ASSERT_NE(livePort, 0);
    ASSERT_NE(droppingPort, 0);
    ASSERT_NE(rejectingPort, 0);
    // A port that is bound but never listens: the station is down.
    QTcpSocket bound;
    // The socket stays in scope to the end of the test. That keeps the port reserved, so no other
    // program can take it and answer, while connections to it are refused.
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    TempDir dir;
    const QString passwordFile = QString::fromStdString(dir.File("live.pw"));
    {
        // The inner block ends the file's life before the exporter starts, so the password is
        // flushed to disk and the file closed by the time it is read.
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("123456\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ExporterProcess exporter({"--station", QString("live=127.0.0.1:%1").arg(livePort),
                              "--password-file", "live=" + passwordFile, "--station",
                              QString("refusing=127.0.0.1:%1").arg(rejectingPort), "--station",
                              QString("down=127.0.0.1:%1").arg(bound.localPort()), "--station",
                              QString("dropping=127.0.0.1:%1").arg(droppingPort)});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();

    // Each station is awaited through its own series and with its own time limit, so it does not
    // matter which of them gets there first.
    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_up{station=\"live\"}", [](double v) { return v == 1; }));
    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_link_state{station=\"refusing\",state=\"rejected\"}",
                            [](double v) { return v == 1; }));
    EXPECT_TRUE(exporter.WaitSample("kolt_station_link_state{station=\"down\",state=\"searching\"}",
                                    [](double v) { return v == 1; }));
    // Traffic counts grow with the simulator's ticks; the alarm flags are 0 or 1.
    const std::string fisu = StreamKey("kolt_stream_fisu_total", "live", 2, 3, "");
    EXPECT_TRUE(exporter.WaitSample(fisu, [](double v) { return v > 0; }));
    double before = 0;
    {
        // If this scrape fails, the map is empty and at() throws, which fails the test instead of
        // going on with a count of 0.
        const Series s = Samples(exporter.Scrape().value_or(""));
        before = s.at(fisu);
        EXPECT_EQ(s.count(StreamKey("kolt_stream_fisu_total", "live", 2, 4, "")), 0u)
            << "a stream that never reported has no series";
        for (const auto& [name, v] : s) {
            if (name.rfind("kolt_stream_alarm{", 0) == 0) {
                EXPECT_TRUE(v == 0 || v == 1) << name;
            }
        }
    }
    // Waiting for more than the value seen before proves that the counter is still being fed,
    // which a single value above 0 would not.
    EXPECT_TRUE(exporter.WaitSample(
        fisu, [&](double v) { return v > before; }, 20000));
    // Module 5 stops answering after its first poll: no data at the seventh missed poll.
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_module_no_data{station=\"live\",module=\"5\"}", [](double v) { return v == 1; },
        45000));
    // At least one, not exactly one: the simulator keeps dropping its links, so more reconnects
    // may have happened by the time of the scrape. The login count then has to reach 2, which
    // shows that the link did not just go down but came back.
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_station_reconnects_total{station=\"dropping\"}", [](double v) { return v >= 1; },
        20000))
        << "the simulator drops each link after 2 s";
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_station_logins_total{station=\"dropping\"}", [](double v) { return v >= 2; }, 20000));
    EXPECT_TRUE(exporter.WaitSample("kolt_station_reconnects_total{station=\"live\"}",
                                    [](double v) { return v == 0; }))
        << "the others went on undisturbed";

    const auto text = exporter.Scrape();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("123456"), std::string::npos) << "no password in the metrics";
    // promtool checks the exposition and the naming conventions, of all
    // stations and of one station's probe.
    const auto probe = HttpGet(exporter.port, "/probe?station=live");
    ASSERT_TRUE(probe.has_value());
    EXPECT_NE(probe->find("kolt_station_up{station=\"live\"} 1"), std::string::npos) << *probe;
    // The pointers lead into the two optionals, which were checked above and stay alive through
    // the loop. An empty result from promtool's check means that it had no complaint.
    for (const std::string* exposition : {&*text, &*probe})
        EXPECT_EQ(PromtoolCheckMetrics(*exposition), "");

    // SIGTERM: every link closed, exit 0, and no password in the log.
    ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGTERM);
    ASSERT_TRUE(exporter.process.process.waitForFinished(10000));
    // A process that dies of the signal would be reported as CrashExit. NormalExit with code 0
    // shows that the exporter handled SIGTERM and left by its own path.
    EXPECT_EQ(exporter.process.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporter.process.process.exitCode(), 0);
    // Read after the process has ended, so the lines written during the shutdown are in it too.
    // The searched word is the exporter's Russian message for "stopping".
    const std::string log = exporter.process.Stderr().toStdString();
    EXPECT_EQ(log.find("123456"), std::string::npos) << log;
    EXPECT_NE(log.find("остановка"), std::string::npos) << log;
    // The simulator notices the closed link in its own time, perhaps after the exporter is gone,
    // so its log is polled. Opening the file anew on each try makes later lines visible.
    EXPECT_TRUE(WaitFor(
        [&] {
            QFile f(liveLog);
            return f.open(QIODevice::ReadOnly) &&
                   f.readAll().contains("\"event\":\"close\",\"reason\":\"peer closed\"");
        },
        5000))
        << "the collector closed its link";
}

// A stream's values and flags are exported only while current: not for a
// module aged into no data, not while the station is down, not from before a
// reconnect until the stream reported again. Its last report's time stays.
TEST(Exporter, StaleValuesAreAbsentAndTheLastReportStays) {
    // Module 5 answers three polls, so its stream 1 reports once, then falls silent.
    ToolProcess silent(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "5", "--live",
                                         "5:0", "--silent-module", "5", "--after", "3"});
    // A station is asked for its first stream 5.5 s after the login, so stream 1 has reported well
    // before the link is dropped at 12 s. Each link thus gives one window with values and one
    // without.
    ToolProcess dropping(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "1", "--live",
                                           "1:0-15", "--drop-after", "12"});
    const quint16 silentPort = silent.WaitListening();
    const quint16 droppingPort = dropping.WaitListening();
    ASSERT_NE(silentPort, 0);
    ASSERT_NE(droppingPort, 0);
    ExporterProcess exporter({"--station", QString("silent=127.0.0.1:%1").arg(silentPort),
                              "--station", QString("dropping=127.0.0.1:%1").arg(droppingPort)});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    const auto scrape = [&] { return Samples(exporter.Scrape().value_or("")); };
    // The two families name the same row under different labels, alarm="los" for the events and
    // counter="los" for the flag, so each needs a key of its own.
    const std::string silentValue =
        StreamKey("kolt_stream_alarm_events_total", "silent", 5, 1, "alarm=\"los\"");
    const std::string silentAlarm =
        StreamKey("kolt_stream_alarm", "silent", 5, 1, "counter=\"los\"");
    const std::string silentReport =
        "kolt_stream_last_report_timestamp_seconds{station=\"silent\",module=\"5\",stream=\"1\"}";
    const std::string present = "kolt_module_present{station=\"silent\",module=\"5\"}";
    const std::string droppingValue = StreamKey("kolt_stream_fisu_total", "dropping", 1, 1, "");
    const std::string droppingReport =
        "kolt_stream_last_report_timestamp_seconds{station=\"dropping\","
        "module=\"1\",stream=\"1\"}";
    const std::string droppingUp = "kolt_station_up{station=\"dropping\"}";
    const std::string droppingLogins = "kolt_station_logins_total{station=\"dropping\"}";

    // The predicate accepts any number: what is awaited is the first report, whose counter may
    // well be 0.
    ASSERT_TRUE(exporter.WaitSample(
        silentValue, [](double) { return true; }, 20000));
    {
        const Series s = scrape();
        EXPECT_EQ(s.at(present), 1);
        EXPECT_EQ(s.count(silentAlarm), 1u);
        // Prometheus timestamps are in seconds, so the milliseconds of the clock are divided by
        // 1000. The margin of 10 s covers the steps of polling and a slow machine.
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
        EXPECT_NEAR(s.at(silentReport), now, 10) << "reported just now";
    }

    // The dropping station: down, its values go; after the next login they
    // wait for the stream's next report.
    ASSERT_TRUE(exporter.WaitSample(
        droppingValue, [](double) { return true; }, 20000));
    ASSERT_TRUE(exporter.WaitSample(
        droppingUp, [](double v) { return v == 0; }, 20000));
    {
        const Series s = scrape();
        // The station may have logged in again between the last wait and this scrape. The checks
        // apply only if this very scrape still shows it down; otherwise they are skipped and not
        // failed.
        if (s.at(droppingUp) == 0) {
            EXPECT_EQ(s.count(droppingValue), 0u) << "no values while the station is down";
            EXPECT_EQ(s.count(droppingReport), 1u) << "the time of the last report stays";
        }
    }
    ASSERT_TRUE(exporter.WaitSample(
        droppingLogins, [](double v) { return v >= 2; }, 20000));
    {
        // Looks at state, logins and values within one scrape. If the station has already moved on
        // to a third login or is down again, the missing value would say nothing about the second
        // link.
        const Series s = scrape();
        // The stream's first request goes out 5.5 s after the login.
        if (s.at(droppingUp) == 1 && s.at(droppingLogins) == 2) {
            EXPECT_EQ(s.count(droppingValue), 0u) << "nothing from before the reconnect";
            EXPECT_EQ(s.count(droppingReport), 1u);
        }
    }
    // This is still the report time from before the drop, since the stream has no value on the new
    // link yet. A strictly later time afterwards proves a new report and not an old value shown
    // again.
    const double before = scrape().at(droppingReport);
    EXPECT_TRUE(exporter.WaitSample(
        droppingValue, [](double) { return true; }, 20000))
        << "reported again";
    EXPECT_GT(scrape().at(droppingReport), before);

    // Module 5 ages into no data: no longer present, its values gone, the
    // time of its last report kept.
    ASSERT_TRUE(exporter.WaitSample(
        present, [](double v) { return v == 0; }, 60000));
    const Series s = scrape();
    EXPECT_EQ(s.count(silentValue), 0u);
    EXPECT_EQ(s.count(silentAlarm), 0u);
    EXPECT_EQ(s.count(silentReport), 1u);
    // Together with the station still being up, this ties the missing values to the silent module
    // and not to a lost link.
    EXPECT_EQ(s.at("kolt_module_no_data{station=\"silent\",module=\"5\"}"), 1);
    EXPECT_EQ(s.at("kolt_station_up{station=\"silent\"}"), 1);
}

// What alerting needs: the station's address, the request queue and the
// time of a full request cycle, the records not understood (a station that
// floods garbage shows), and HELP texts that say how fresh the values are.
TEST(Exporter, StationInfoRequestCycleAndRecordsNotUnderstood) {
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "2,5", "--live",
                                      "2:0", "--tick-ms", "50"});
    const quint16 simPort = sim.WaitListening();
    ASSERT_NE(simPort, 0);
    // A station that logs in and then sends only records nobody can read.
    QTcpServer flooding;
    // The system completes connections for a listening socket by itself. The exporter can
    // therefore connect while this thread is still busy waiting for its start-up line, and the
    // connection is picked up later.
    ASSERT_TRUE(flooding.listen(QHostAddress::LocalHost, 0));
    ExporterProcess exporter({"--station", QString("east=127.0.0.1:%1").arg(simPort), "--station",
                              QString("flood=127.0.0.1:%1").arg(flooding.serverPort())});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // Taken already while the start-up line was awaited, or still to come.
    ASSERT_TRUE(flooding.hasPendingConnections() || flooding.waitForNewConnection(10000));
    // The socket is a child object of the server. It is declared later and so deleted first, and a
    // deleted child leaves its parent's list, so the server does not delete it again.
    std::unique_ptr<QTcpSocket> peer(flooding.nextPendingConnection());
    // The line may be in already: waitForReadyRead() waits only for more.
    ASSERT_TRUE(peer->bytesAvailable() > 0 || peer->waitForReadyRead(5000)) << "the login line";
    // The login answer and the frames go into one buffer, so the exporter may receive the first
    // frames in the same read as the answer line and must not lose them.
    QByteArray garbage = "BINARYMODE-OK\r\n";
    constexpr int kEach = 500;
    for (int i = 0; i < kEach; ++i) {
        // Each round adds two records, a short one of three bytes and a reply built by the codec.
        // Both are framed correctly, so they count as received records, yet neither is understood:
        // 500 rounds make 1000.
        for (const auto& record :
             {std::vector<uint8_t>{1, 2, 3}, StationCodec::Reply(true, 2, 77)}) {
            const auto frame = StationCodec::Frame(record);
            garbage.append(reinterpret_cast<const char*>(frame.data()),
                           static_cast<qsizetype>(frame.size()));
        }
    }
    peer->write(garbage);
    ASSERT_TRUE(peer->waitForBytesWritten(5000));

    // An exact count, so both a lost record and one counted twice would show.
    EXPECT_TRUE(exporter.WaitSample("kolt_station_records_not_understood_total{station=\"flood\"}",
                                    [](double v) { return v == 2 * kEach; }));
    // Two modules of 16 streams, one request each 0.5 s.
    EXPECT_TRUE(exporter.WaitSample("kolt_station_request_cycle_seconds{station=\"east\"}",
                                    [](double v) { return v == 16; }));
    // The queue is filled 5 s after the login, a cycle at a time, and drains.
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_station_request_queue_length{station=\"east\"}",
        [](double v) { return v > 0 && v <= 64; }, 15000));
    const auto text = exporter.Scrape();
    ASSERT_TRUE(text.has_value());
    const Series s = Samples(*text);
    EXPECT_EQ(s.at("kolt_station_records_not_understood_total{station=\"east\"}"), 0);
    // Equal to the number not understood: a record that nobody can read still counts as received,
    // so the two counters can be compared to see what share of the traffic is garbage.
    EXPECT_EQ(s.at("kolt_station_records_received_total{station=\"flood\"}"), 2 * kEach);
    // An info series carries its facts in the labels and has the constant value 1. A station named
    // on the command line has an empty operator label.
    EXPECT_EQ(s.at("kolt_station_info{station=\"east\",host=\"127.0.0.1\",port=\"" +
                   std::to_string(simPort) + "\",operator=\"\"}"),
              1);
    EXPECT_EQ(s.at("kolt_station_request_queue_length{station=\"flood\"}"), 0)
        << "no module, no request";
    // Only the family's own HELP line is searched, from "# HELP name " to the line end, so the
    // phrase in another family's text cannot satisfy the check. The Russian phrase means "once per
    // request cycle".
    for (const char* family : {"kolt_stream_alarm_events_total", "kolt_stream_slips_total",
                               "kolt_stream_errors_total", "kolt_stream_fisu_total",
                               "kolt_stream_alarm", "kolt_stream_last_report_timestamp_seconds"}) {
        const std::string help = std::string("# HELP ") + family + " ";
        const size_t at = text->find(help);
        ASSERT_NE(at, std::string::npos) << family;
        EXPECT_NE(text->substr(at, text->find('\n', at) - at).find("раз за цикл запросов"),
                  std::string::npos)
            << family;
    }
}

// --profiles: a plain profile, secured ones through the access manager with
// their cached digests, one without a cached password skipped.
TEST(Exporter, StationsOfTheProfileStore) {
    ToolProcess plain(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "735291"});
    ToolProcess secured(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "424242"});
    const quint16 plainPort = plain.WaitListening();
    const quint16 securedPort = secured.WaitListening();
    // The simulated access manager knows three operators and the one station it can hand out. The
    // duty and guest operators both have a matching password and differ in their rights: duty
    // comes up, guest ends in access_failed.
    CustorProcess custor(
        "operator duty password=12345678 rights=18\n"
        "operator guest password=87654321 rights=20\n"
        "operator nocache password=11112222 rights=18\n"
        "station host=127.0.0.1 port=" +
        QByteArray::number(securedPort) + " password=424242\n");
    ASSERT_NE(custor.port, 0);
    AdminStore store;
    // The secured profiles hold the access manager's port, not the station's. The exporter has to
    // ask the manager first, which knows the station's port and password.
    store.Profiles({{"plain", "127.0.0.1", plainPort, false},
                    {"duty", "127.0.0.1", custor.port, true},
                    {"guest", "127.0.0.1", custor.port, true},
                    {"nocache", "127.0.0.1", custor.port, true}});
    // The nocache operator is known to the manager but gets no cached password here, so the
    // exporter has nothing to present for it and must leave the station out.
    store.CachePassword("duty", "12345678");
    store.CachePassword("guest", "87654321");
    // A child takes over the environment when it starts, so the variable is needed only while the
    // exporter is constructed. Unsetting it at once keeps later tests from starting with a store
    // that is gone by then.
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ExporterProcess exporter({"--profiles"});
    qunsetenv("KOLT_REGISTRY");
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_up{station=\"plain\"}", [](double v) { return v == 1; }));
    EXPECT_TRUE(exporter.WaitSample("kolt_station_up{station=\"duty\"}", [](double v) {
        return v == 1;
    })) << exporter.process.Stderr().toStdString();
    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_link_state{station=\"guest\",state=\"access_failed\"}",
                            [](double v) { return v == 1; }));
    const Series s = Samples(exporter.Scrape().value_or(""));
    // A skipped profile has no series at all, not even one with the value 0. The log line below is
    // then the place that names it.
    EXPECT_EQ(s.count("kolt_station_up{station=\"nocache\"}"), 0u);
    const std::string log = exporter.process.Stderr().toStdString();
    EXPECT_NE(log.find("станция nocache пропущена"), std::string::npos) << log;
    for (const char* secret : {"12345678", "87654321", "424242"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Each case starts the program with one thing wrong and expects the same behaviour: it ends by
// itself, with exit code 2 and a message on stderr that names the cause.
TEST(Exporter, RefusesBadStartsWithAClearMessage) {
    // Keeps a port occupied for the whole test, so that the case which listens on it meets an
    // address already in use.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    TempDir dir;
    // Returns the full path for use in the arguments. The QFile ends with the call, so the text is
    // on disk before a program is started.
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(QString::fromStdString(dir.File(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString shortPw = write("short.pw", "12\n");
    // 1 << 20 is 1,048,576 digits with no line end, so the first line never ends within any
    // sensible length.
    const QString longLine = write("long.pw", QByteArray(1 << 20, '1'));
    const QString notAStore = write("registry.sqlite", "not a store\n");
    const QString fifo = QString::fromStdString(dir.File("fifo.pw"));
    // Opening a FIFO for reading normally blocks until someone writes, and nobody does here. The
    // program has to look at the kind of file before it reads, or this case would hang.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Only a name: no file is created there, so the cases that use it start with a store that does
    // not exist yet.
    const QString emptyStore = QString::fromStdString(dir.File("empty.sqlite"));
    const struct {
        QStringList args;
        const char* message;
        QString registry;  // KOLT_REGISTRY, when the case needs one
    } cases[] = {
        {{}, "не задано ни одной станции", {}},
        {{"--station", "a=h:1", "--password", "secret"}, "never given on the command line", {}},
        {{"--station", "a=h:1", "--password-file", "a=" + QString::fromStdString(dir.File("none"))},
         "не читается",
         {}},
        {{"--station", "a=h:1", "--password-file", "a=" + shortPw}, "6-character", {}},
        // Read no further than a short first line, and only from a plain file.
        {{"--station", "a=h:1", "--password-file", "a=" + longLine}, "6-character", {}},
        {{"--station", "a=h:1", "--password-file", "a=/dev/zero"},
         "/dev/zero: не обычный файл",
         {}},
        {{"--station", "a=h:1", "--password-file", "a=" + fifo}, "fifo.pw: не обычный файл", {}},
        {{"--station", "a=h:1", "--password-file", "a=" + QString::fromStdString(dir.path)},
         "не обычный файл",
         {}},
        {{"--station", "a=h:1", "--listen", QString("127.0.0.1:%1").arg(taken.serverPort())},
         "не удалось открыть",
         {}},
        // The stored profiles only: an empty store watches no station.
        {{"--profiles"}, "в хранилище нет ни одного профиля соединений", emptyStore},
        {{"--profiles"}, "не задано ни одной станции", emptyStore},
        {{"--profiles"}, "профили соединений не прочитаны", notAStore},
    };
    for (const auto& c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The copied environment is changed, not the test's own, so no case affects the next.
        // Cases with an empty path run with the environment as it is.
        if (!c.registry.isEmpty())
            env.insert("KOLT_REGISTRY", c.registry);
        p.setProcessEnvironment(env);
        p.start(KOLT_EXPORTER_PATH, c.args);
        // A program that hangs is reported, killed and waited for, and the loop goes on, so one
        // hanging case does not hide the results of the others.
        if (!p.waitForFinished(10000)) {
            ADD_FAILURE() << "still running: " << c.args.join(' ').toStdString();
            p.kill();
            p.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Checked in every case, though it bites in the one that passes a password on the command
        // line: the refusal must not repeat the value it refuses.
        EXPECT_EQ(err.find("secret"), std::string::npos) << err;
    }
}

// An access manager that takes the call and never answers: the ORB would
// wait for its call time-out, SIGTERM does not.
TEST(Exporter, StopsAtOnceWhileAnAccessCallHangs) {
    QTcpServer silent;  // accepts (the kernel does) and never replies
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    AdminStore store;
    store.Profiles({{"hangs", "127.0.0.1", silent.serverPort(), true}});
    store.CachePassword("hangs", "12345678");
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ExporterProcess exporter({"--profiles"});
    qunsetenv("KOLT_REGISTRY");
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // The call may have come in, and been taken, while the start-up line was
    // awaited: waitForNewConnection() waits only for one still to come.
    ASSERT_TRUE(silent.hasPendingConnections() || silent.waitForNewConnection(10000))
        << "the access call went out: " << exporter.process.Stderr().toStdString();
    std::unique_ptr<QTcpSocket> peer(silent.nextPendingConnection());
    // Bytes on this socket show that the exporter has sent its request and now waits for an
    // answer, so the signal below arrives in the middle of the call. A connection alone would not
    // prove that.
    ASSERT_TRUE(peer->bytesAvailable() > 0 || peer->waitForReadyRead(5000))
        << "a request, never answered";
    // Started before the signal is sent. The process gets up to 20 s to end although 2 s is the
    // limit, so a slow stop is reported with its measured time.
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGTERM);
    ASSERT_TRUE(exporter.process.process.waitForFinished(20000));
    EXPECT_LT(timer.elapsed(), 2000) << "not held up by the ORB's call time-out";
    EXPECT_EQ(exporter.process.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporter.process.process.exitCode(), 0);
    EXPECT_NE(exporter.process.Stderr().indexOf("остановка"), -1);
}

// Names from the store and texts from the access manager hold newlines and
// other control characters: each log line stays one line.
TEST(Exporter, LogLinesEscapeControlCharactersOfOutsideTexts) {
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "424242"});
    const quint16 simPort = sim.WaitListening();
    CustorProcess custor(
        "operator duty password=12345678 rights=18\n"
        "station host=127.0.0.1 port=" +
        QByteArray::number(simPort) + " password=424242\n");
    ASSERT_NE(custor.port, 0);
    AdminStore store;
    // The store keeps names percent-encoded: %0A is a newline and %1B the escape character.
    // Decoded, the name breaks into two lines, the second of which looks like a log message of its
    // own, followed by a terminal sequence that clears the screen.
    const QString split = QString::fromUtf8("станция%0Anl: Подключение%1B[2J");
    store.Profiles(
        {{split, "127.0.0.1", simPort, false}, {"refused%0Dx", "127.0.0.1", custor.port, true}});
    // The cached password is filed under the decoded name, with a real carriage return, while
    // Profiles above takes the encoded form.
    store.CachePassword(QString::fromUtf8("refused\rx"), "12345678");
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ExporterProcess exporter({"--profiles"});
    qunsetenv("KOLT_REGISTRY");
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // The doubled backslashes make these literal texts: a backslash, then x0d or x0a. Both names
    // have to appear before the exporter is stopped, or the checks on the log would have nothing
    // to look at.
    ASSERT_TRUE(WaitFor(
        [&] {
            const QByteArray log = exporter.process.Stderr();
            return log.contains("refused\\x0dx") && log.contains("\\x0anl");
        },
        20000))
        << exporter.process.Stderr().toStdString();
    ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGTERM);
    ASSERT_TRUE(exporter.process.process.waitForFinished(10000));
    // The simulated access manager is held to the same rule, since it logs the operator name it
    // was sent.
    const struct {
        QByteArray log;
        const char* prefix;
    } logs[] = {{exporter.process.Stderr(), "kolt-exporter: "},
                {custor.sim->Stderr(), "custor-sim: "}};
    for (const auto& l : logs) {
        EXPECT_FALSE(l.log.contains('\r') || l.log.contains('\x1b')) << l.log.toStdString();
        // Splitting at newlines leaves an empty piece after the last line, which is allowed. Any
        // other piece without the program's prefix would be the second half of a message that a
        // newline in a name had broken.
        for (const QByteArray& line : l.log.split('\n')) {
            EXPECT_TRUE(line.isEmpty() || line.startsWith(l.prefix)) << line.toStdString();
        }
    }
    // The name reached the manager with the real carriage return and was escaped for the log only;
    // escaping before the call would have asked about a different operator.
    EXPECT_TRUE(custor.sim->Stderr().contains("CheckOperator(refused\\x0dx"))
        << custor.sim->Stderr().toStdString();
}

// Clients that send half a request and wait hold a worker each, until the
// request time-out drops them; a scrape still gets one of its own.
TEST(Exporter, IdleHalfRequestsDoNotStopAScrape) {
    QTcpSocket bound;  // the station is down: the scrape has series all the same
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    const QString station = QString("down=127.0.0.1:%1").arg(bound.localPort());
    // With 8 idle clients a worker is still free and the scrape must take under 1 s. With 2
    // connections and 3 idle clients no worker is free at first, so the answer may wait for the
    // request time-out, up to 9 s.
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
        // A first scrape proves that the server answers, so a later failure can be put down to the
        // idle clients.
        ASSERT_TRUE(exporter.Scrape().has_value());
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < c.idle; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost("127.0.0.1", exporter.port);
            ASSERT_TRUE(socket->waitForConnected(5000));
            // A request line without the blank line that ends the headers: the server has to go on
            // waiting for the rest.
            socket->write("GET /metrics HTTP/1.1\r\n");
            ASSERT_TRUE(socket->waitForBytesWritten(5000));
            // The sockets are kept in the vector, because a socket destroyed here would close its
            // connection and free the worker.
            idle.push_back(std::move(socket));
        }
        QElapsedTimer timer;
        timer.start();
        // The client's own limit of 40 s is well above both allowed times, so a late answer fails
        // on the measured time and not as a missing reply.
        const auto text = HttpGet(exporter.port, "/metrics", 40000);
        const qint64 took = timer.elapsed();
        ASSERT_TRUE(text.has_value()) << c.idle;
        EXPECT_NE(text->find("kolt_station_up{station=\"down\"}"), std::string::npos);
        EXPECT_LT(took, c.withinMs) << c.idle << " idle clients";
        // Closes all idle connections at once. The server needs a moment to notice, so the scrape
        // after it is repeated until it succeeds.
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
    const Series s = Samples(*text);
    bool buildInfo = false;
    // Found by the start of its name, because the version and revision in the labels change with
    // each build. Only the value 1 and the presence of both labels are checked.
    for (const auto& [name, v] : s) {
        if (name.rfind("kolt_exporter_build_info{version=\"", 0) == 0) {
            buildInfo = v == 1 && name.find(",revision=\"") != std::string::npos;
        }
    }
    EXPECT_TRUE(buildInfo) << *text;
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    EXPECT_NEAR(s.at("process_start_time_seconds"), now, 120) << "started just now";
    // Limits instead of exact values, as these figures depend on the machine. At least the three
    // standard streams are open, resident memory cannot exceed virtual memory, and the limit on
    // open files must lie above the number in use.
    EXPECT_GT(s.at("process_resident_memory_bytes"), 1e6);
    EXPECT_GE(s.at("process_virtual_memory_bytes"), s.at("process_resident_memory_bytes"));
    EXPECT_GE(s.at("process_open_fds"), 3);
    EXPECT_GT(s.at("process_max_fds"), s.at("process_open_fds"));
    EXPECT_GE(s.at("process_cpu_seconds_total"), 0);
    EXPECT_GT(s.at("kolt_exporter_collect_duration_seconds"), 0);
    EXPECT_LT(s.at("kolt_exporter_collect_duration_seconds"), 1);
    EXPECT_FALSE(HttpGet(exporter.port, "/nothing").has_value()) << "404";
}

// curl's HTTP status for url (0: no HTTP answer), with user:password when
// given and curl's options extra.
int CurlStatus(const QString& url, const QString& credentials = {}, const QStringList& extra = {}) {
    // The body is thrown away and curl prints only the status code. Without an HTTP answer it
    // prints 000, which becomes 0. Its own limit of 10 s lies below the 15 s waited for it, so -1
    // means that curl could not be run or hung.
    QStringList args{"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10"};
    if (!credentials.isEmpty())
        args << "-u" << credentials;
    QProcess curl;
    curl.start("curl", args + extra << url);
    if (!curl.waitForFinished(15000))
        return -1;
    return curl.readAllStandardOutput().toInt();
}

// curl's body of url, with curl's options extra.
std::string CurlBody(const QString& url, const QStringList& extra = {}) {
    // Returns whatever body came, also that of an error page, since the status is not looked at.
    // Text is empty if curl could not be run or did not end in time.
    QProcess curl;
    curl.start("curl", QStringList{"-sS", "--max-time", "10"} + extra << url);
    if (!curl.waitForFinished(15000))
        return {};
    return curl.readAllStandardOutput().toStdString();
}

// Whether this machine lets a server listen on ::1 at all.
bool CanListenOnIpv6Loopback() {
    // Tries it out on a free port instead of reading the system's settings. The server is gone on
    // return, so the port is free again.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHostIPv6, 0);
}

// The collector on [::1]:0 with these arguments, and the port it reports.
struct Ipv6Exporter {
    // The counterpart of ExporterProcess for ::1. A port of 0 again means that none was reported.
    explicit Ipv6Exporter(QStringList args)
        : process(KOLT_EXPORTER_PATH, args << "--listen"
                                           << "[::1]:0") {
        port = process.WaitListening();
    }
    // "listening on [::1]:PORT", the address as it was given.
    bool Reported() {
        // The line end belongs to the searched text: without it port 973 would also be found in a
        // line that reports 9731.
        return process.Stderr().contains(QString("listening on [::1]:%1\n").arg(port).toUtf8());
    }
    QString Url(const char* scheme, const char* path) const {
        return QString("%1://[::1]:%2%3").arg(scheme).arg(port).arg(path);
    }
    ToolProcess process;
    quint16 port = 0;
};

// HEAD answers with the headers that GET sends and no body; a [::1] listen
// address is served as 127.0.0.1 is.
TEST(Exporter, HeadRequestsAndAnIpv6ListenAddress) {
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    const QString station = QString("down=127.0.0.1:%1").arg(bound.localPort());
    ExporterProcess exporter({"--station", station});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // Yields the whole Content-Type line of a raw answer without its line end, or an empty string
    // if there is none. Two answers without the header would compare equal, so the loop below
    // first checks that GET's is not empty.
    const auto type = [](const std::string& answer) {
        const size_t at = answer.find("Content-Type: ");
        return at == std::string::npos ? std::string()
                                       : answer.substr(at, answer.find("\r\n", at) - at);
    };
    // The requests are written out by hand to see the raw answer. In HTTP/1.0 a connection is not
    // kept open by default, so the end of the answer is the end of the connection.
    for (const std::string path : {"/", "/metrics"}) {
        const std::string get = Exchange(exporter.port, "GET " + path + " HTTP/1.0\r\n\r\n");
        const std::string head = Exchange(exporter.port, "HEAD " + path + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << path << ": " << head;
        // Fatal if the blank line is missing, because npos + 4 wraps around to 3 and the next line
        // would compare the wrong part. The 4 is the length of "\r\n\r\n".
        ASSERT_NE(head.find("\r\n\r\n"), std::string::npos) << path;
        EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "") << path << ": no body";
        EXPECT_FALSE(type(get).empty()) << path;
        EXPECT_EQ(type(head), type(get)) << path;
    }

    // Stands after the IPv4 checks, which have run by then. On a machine without ::1 the test is
    // reported as skipped, but a failure found above still counts.
    if (!CanListenOnIpv6Loopback())
        GTEST_SKIP() << "this machine cannot listen on ::1";
    Ipv6Exporter six({"--station", station});
    ASSERT_NE(six.port, 0) << six.process.Stderr().toStdString();
    EXPECT_TRUE(six.Reported()) << six.process.Stderr().toStdString();
    // The option -g turns off curl's globbing, which would otherwise read the square brackets of
    // the IPv6 address as a range.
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
        f.write(QByteArray("basic_auth_users:\n  prom: '") + kSecretHash + "'\n");
    }
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ExporterProcess exporter({"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                              "--web.config.file", web});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    const QString base = QString("http://127.0.0.1:%1").arg(exporter.port);
    // Covers no credentials, a wrong password and an unknown user with the right password, and the
    // landing page as well as the metrics. Empty credentials make CurlStatus leave out the user
    // option altogether.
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
    // The blank line must be the last thing in the answer. If there were none, npos + 4 would be
    // 3, which does not equal the size of an answer that starts with a status line.
    EXPECT_EQ(head.find("\r\n\r\n") + 4, head.size()) << head;

    // A file the server cannot honour stops the start.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"basic_auth_users:\n  prom: s3cret\n", "not a bcrypt hash"},
        {"basic_auth:\n", "basic_auth is not supported"},
        {"tls_server_config:\n  cert_file: a.crt\n  key_file: a.key\n", "a.crt: не читается"},
    };
    for (const auto& c : bad) {
        QFile f(web);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closed before the program starts, so that it reads the complete text and not what
        // happens to be flushed. The station "a=h:1" plays no part, as each of these starts is
        // refused.
        f.close();
        QProcess p;
        p.start(KOLT_EXPORTER_PATH, {"--station", "a=h:1", "--web.config.file", web});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << c.text;
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// A certificate for 127.0.0.1 and ::1 with its key, and another pair, made once with
// openssl; web configuration files beside them; a station that is down.
class ExporterTls : public ::testing::Test {
protected:
    // Making keys runs an outside program, so it is done once for all tests of the class. Success
    // is only noted here, and SetUp turns a failure into a clear message for each test.
    static void SetUpTestSuite() {
        dir = new TempDir;
        made = MakeCertificate("server") && MakeCertificate("other");
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its certificate.
        ASSERT_TRUE(made) << "openssl made no certificate";
        ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    }
    static bool MakeCertificate(const QString& name) {
        QProcess openssl;
        // The certificate is signed with its own key, so the same file can serve as the trusted
        // root in Trusted(). The key has no passphrase, since nobody could type one. The addresses
        // stand in subjectAltName because clients check an IP address there.
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,IP:::1",
                                  "-keyout", File(name + ".key"), "-out", File(name + ".crt")});
        return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
               openssl.exitCode() == 0;
    }
    static QString File(const QString& name) {
        return QString::fromStdString(dir->File(name.toStdString()));
    }
    static QString Write(const QString& name, const QByteArray& text) {
        QFile f(File(name));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so needs a
        // void function.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return f.fileName();
    }
    // The collector's arguments with the web configuration of that text.
    QStringList Args(const QByteArray& webConfig) {
        // Has a side effect: each call writes web.yml anew in the shared folder. A program must
        // therefore have been started with one configuration before Args is called for the next.
        return {"--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                "--web.config.file", Write("web.yml", webConfig)};
    }
    static QByteArray Tls(const QByteArray& cert = "server.crt",
                          const QByteArray& key = "server.key") {
        // Relative names are looked up beside web.yml, where the certificates lie. The text ends
        // with a complete line inside tls_server_config, so a caller can append "  min_version:
        // ..." to that section or begin a new one.
        return "tls_server_config:\n  cert_file: " + cert + "\n  key_file: " + key + "\n";
    }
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
    // Runs curl here and not through CurlBody, so that curl's own error text can be shown when the
    // body is not as expected.
    curl.start("curl", QStringList{"-sS", "--max-time", "10"} + Trusted() +
                           QStringList{Https(exporter.port, "/metrics")});
    ASSERT_TRUE(curl.waitForFinished(15000));
    const std::string body = curl.readAllStandardOutput().toStdString();
    EXPECT_NE(body.find("kolt_station_up{station=\"down\"} 0"), std::string::npos)
        << body << curl.readAllStandardError().toStdString()
        << exporter.process.Stderr().toStdString();
    EXPECT_EQ(CurlStatus(Https(exporter.port, "/"), {}, Trusted()), 200);
    // Without the extra root curl breaks off the handshake and reports no status. This shows that
    // the 200 above depends on the certificate being checked.
    EXPECT_EQ(CurlStatus(Https(exporter.port, "/metrics")), 0)
        << "a certificate curl does not trust";
    EXPECT_EQ(CurlStatus(QString("http://127.0.0.1:%1/metrics").arg(exporter.port)), 0);
    EXPECT_FALSE(HttpGet(exporter.port, "/metrics").has_value()) << "plain HTTP";

    // Each call is a new curl process and thus a full handshake and close. The first failure ends
    // the test and names the round, since later ones would add nothing.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(CurlStatus(Https(exporter.port, "/metrics"), {}, Trusted()), 200) << i;
    constexpr int kSideBySide = 8;  // fewer than the workers
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<QProcess>> scrapes;
        // All eight are started before any is waited for, which makes their handshakes overlap.
        // Waiting inside this loop would turn them into scrapes in a row.
        for (int i = 0; i < kSideBySide; ++i) {
            scrapes.push_back(std::make_unique<QProcess>());
            scrapes.back()->start(
                "curl",
                QStringList{"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10"} +
                    Trusted() + QStringList{Https(exporter.port, "/metrics")});
        }
        for (auto& s : scrapes) {
            ASSERT_TRUE(s->waitForFinished(15000));
            EXPECT_EQ(s->readAllStandardOutput(), "200") << "round " << round;
        }
    }
    // The last answer could be sent before a crash, so the process itself is checked as well.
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
    // curl accepts the certificate here because it names ::1 next to 127.0.0.1.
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
        // A new exporter for each row, as the version is set at its start. The row's line goes
        // right after the TLS section's own lines and so becomes a part of it.
        ExporterProcess exporter(Args(Tls() + c.line));
        ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
        const QString url = Https(exporter.port, "/metrics");
        EXPECT_EQ(CurlStatus(url, {},
                             Trusted() << "--tls-max"
                                       << "1.2"),
                  c.tls12)
            << c.line;
        // TLS 1.3 has to work under each setting; this also shows that a 0 for the older client
        // comes from its version and not from a server that is not answering.
        EXPECT_EQ(CurlStatus(url, {}, Trusted() << "--tlsv1.3"), 200) << c.line;
        // The two options together pin curl to TLS 1.1, the first as the lowest version and the
        // second as the highest.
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
    // The order counts: the last request repeats the first one after a success, to show that an
    // accepted password does not open the server to the next client.
    const struct {
        const char* credentials;
        int status;
    } cases[] = {{"", 401}, {"prom:wrong", 401}, {"prom:s3cret", 200}, {"", 401}};
    for (const auto& c : cases)
        EXPECT_EQ(CurlStatus(Https(exporter.port, "/metrics"), c.credentials, Trusted()), c.status)
            << c.credentials;
}

// A certificate or key the server cannot use stops the start with a message
// naming the file, and never shows the key.
TEST_F(ExporterTls, RefusesABadCertificateOrKeyAtStart) {
    Write("garbage.pem", "not a certificate\n");
    // 2 << 20 is 2,097,152 bytes, meant to be refused for its size before its content matters.
    Write("big.pem", QByteArray(2 << 20, 'A'));
    QFile key(File("server.key"));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QList<QByteArray> keyLines = key.readAll().split('\n');
    ASSERT_GT(keyLines.size(), 2);
    // In the second row both files are valid but do not belong together, which can only be found
    // by comparing them. /dev/zero never ends and has to be recognised by its kind, before any
    // reading.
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
        // Args writes the row's configuration just before the start. The listen address is given
        // here because the program is run directly, without ExporterProcess to add it.
        p.start(KOLT_EXPORTER_PATH, Args(c.config) << "--listen"
                                                   << "127.0.0.1:0");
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
    // Copying the file alone gives a bin folder with no lib folder next to it. The program looks
    // for its libraries relative to its own place, so the copy looks in "alone/bin/../lib" and
    // finds nothing; the message shows that path just as it was put together.
    const QString alone = File("alone/bin/kolt-exporter");
    ASSERT_TRUE(QFile::copy(KOLT_EXPORTER_PATH, alone));
    QProcess p;
    p.start(alone, Args(Tls()) << "--listen"
                               << "127.0.0.1:0");
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.contains("не загружена библиотека " +
                             File("alone/bin/../lib/kolt-exporter/libcrypto.so").toUtf8()))
        << err.toStdString();
}

// SIGHUP reads the stations again: an unchanged one keeps its conversation,
// a removed one stops and its series go, a new one starts; a config that
// does not parse leaves the stations as they were.
TEST(Exporter, SighupReloadsTheStationList) {
    // One simulator for each role: a station that is kept, one that is removed and one that is
    // added.
    ToolProcess first(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0"});
    ToolProcess second(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0"});
    ToolProcess third(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0"});
    const quint16 p1 = first.WaitListening(), p2 = second.WaitListening(),
                  p3 = third.WaitListening();
    ASSERT_TRUE(p1 && p2 && p3);
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("exporter.conf"));
    const auto write = [&](const QString& text) {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    };
    write(QString("station kept=127.0.0.1:%1\nstation gone=127.0.0.1:%2\n").arg(p1).arg(p2));
    ExporterProcess exporter({"--config", config});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    const auto up = [](double v) { return v == 1; };
    ASSERT_TRUE(exporter.WaitSample("kolt_station_up{station=\"kept\"}", up));
    ASSERT_TRUE(exporter.WaitSample("kolt_station_up{station=\"gone\"}", up));
    // A signal is delivered without an answer, so each use is followed by waiting for its effect
    // in the log or the metrics.
    const auto hangUp = [&] {
        ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGHUP);
    };

    write("station broken\n");
    hangUp();
    // The log message, "not read again" in Russian, has to come first: only then is it known that
    // the reload was tried, and the check that the station is still watched has a meaning.
    EXPECT_TRUE(WaitFor([&] { return exporter.process.Stderr().contains("не перечитаны"); }, 5000))
        << exporter.process.Stderr().toStdString();
    EXPECT_TRUE(exporter.WaitSample("kolt_station_up{station=\"gone\"}", up)) << "still watched";

    // The kept station has the same name and address as before, which is what makes it unchanged.
    // The other line differs in both.
    write(QString("station kept=127.0.0.1:%1\nstation new=127.0.0.1:%2\n").arg(p1).arg(p3));
    hangUp();
    EXPECT_TRUE(exporter.WaitSample("kolt_station_up{station=\"new\"}", up));
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto text = exporter.Scrape();
            // A failed scrape is not taken for a missing station: there must be a text, and the
            // name must not be in it.
            return text && text->find("station=\"gone\"") == std::string::npos;
        },
        5000))
        << "the removed station's series went";
    const Series s = Samples(exporter.Scrape().value_or(""));
    // One login and no reconnect, after two signals: neither the failed nor the successful reload
    // touched this link.
    EXPECT_EQ(s.at("kolt_station_logins_total{station=\"kept\"}"), 1) << "the same conversation";
    EXPECT_EQ(s.at("kolt_station_reconnects_total{station=\"kept\"}"), 0);
    EXPECT_TRUE(WaitFor([&] { return second.Stderr().contains("client 1"); }, 5000))
        << "the removed station's link closed";
    EXPECT_TRUE(WaitFor(
        [&] {
            // The Russian summary says unchanged 1, added 1, removed 1, for the stations kept, new
            // and gone.
            return exporter.process.Stderr().contains("без изменений 1, добавлено 1, убрано 1");
        },
        5000))
        << exporter.process.Stderr().toStdString();
}

// The query API's result for a PromQL expression, empty on any failure.
QJsonArray PrometheusQuery(quint16 port, const QString& expr) {
    // Braces, quotes and '=' of the expression would break the URL, so it is percent-encoded. Qt's
    // JSON classes give empty values for missing members, so an answer of another shape ends as an
    // empty array without further checks.
    const auto body =
        HttpGet(port, "/api/v1/query?query=" + QUrl::toPercentEncoding(expr).toStdString(), 2000);
    if (!body)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(*body))
        .object()["data"]
        .toObject()["result"]
        .toArray();
}

// A real Prometheus server scrapes each station of the collector as a
// target of its own (/probe, the names from a file_sd targets file) and the
// collector's own series from its /metrics (--probe-only), with the rules of
// deploy/prometheus: every target is up but an unknown name, each has its
// station's series, the collector's are there once, a station's counter is
// found through the query API, the unknown name's alert fires, and when the
// station goes down its alert fires.
TEST(Exporter, PrometheusScrapesItAndAnswersAQuery) {
    const QString prometheus = QStandardPaths::findExecutable("prometheus");
    ASSERT_FALSE(prometheus.isEmpty()) << "prometheus is installed by scripts/setup";
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "4", "--live", "4:0",
                                      "--tick-ms", "50"});
    const quint16 simPort = sim.WaitListening();
    QTcpSocket bound;  // a station that is down
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    ExporterProcess exporter({"--station", QString("east=127.0.0.1:%1").arg(simPort), "--station",
                              QString("down=127.0.0.1:%1").arg(bound.localPort()), "--probe-only"});
    ASSERT_NE(exporter.port, 0);
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("prometheus.yml"));
    const QString targets = QString::fromStdString(dir.File("kolt-stations.yml"));
    {
        QFile f(targets);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The exporter knows the first two names and not the third, whose probe therefore has to
        // fail.
        f.write("- targets: ['east', 'down', 'nobody']\n");
    }
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The relabelling turns a station's name into a request to the exporter: the target "east"
        // becomes the parameter station=east and the label instance="east", and the address is
        // then replaced by the exporter's. Prometheus thus fetches /probe?station=east from there.
        // Both places marked %1 are filled with the same port.
        f.write(QString("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                        "rule_files:\n  - %2/deploy/prometheus/kolt-rules.yml\n"
                        "scrape_configs:\n"
                        "  - job_name: kolt\n    metrics_path: /probe\n"
                        "    file_sd_configs:\n      - files: ['%3']\n"
                        "    relabel_configs:\n"
                        "      - source_labels: [__address__]\n"
                        "        target_label: __param_station\n"
                        "      - source_labels: [__param_station]\n"
                        "        target_label: instance\n"
                        "      - target_label: __address__\n"
                        "        replacement: 127.0.0.1:%1\n"
                        "  - job_name: kolt-exporter\n"
                        "    static_configs:\n      - targets: ['127.0.0.1:%1']\n")
                    .arg(exporter.port)
                    .arg(KOLT_SOURCE_DIR)
                    .arg(targets)
                    .toUtf8());
    }
    QProcess server;
    // Both output channels are merged, so the log can be read in one place whichever of them is
    // used.
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(prometheus, {"--config.file=" + config, "--web.listen-address=127.0.0.1:0",
                              "--storage.tsdb.path=" + QString::fromStdString(dir.File("data"))});
    ASSERT_TRUE(server.waitForStarted(10000));
    // Its log names the port it took.
    static const QRegularExpression listening("msg=\"Listening on\" address=127.0.0.1:(\\d+)");
    QByteArray log;
    quint16 promPort = 0;
    // The log is gathered across tries, because a read may end in the middle of the line with the
    // port. The wait also ends when the server has stopped, so a bad configuration fails at once
    // and shows its log.
    WaitFor(
        [&] {
            log += server.readAll();
            const auto m = listening.match(QString::fromUtf8(log));
            promPort = m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
            return promPort != 0 || server.state() == QProcess::NotRunning;
        },
        20000);
    ASSERT_NE(promPort, 0) << log.toStdString();
    // Each target is one station: up but the unknown name, its own series.
    const auto value = [&](const QString& expr) {
        // The API gives each value as a pair of time and text, hence element 1 and the conversion.
        // Exactly one series is expected; none or several give -1, which none of the values
        // compared here can have.
        const QJsonArray result = PrometheusQuery(promPort, expr);
        return result.size() == 1 ? result[0].toObject()["value"].toArray()[1].toString().toDouble()
                                  : -1;
    };
    // up is Prometheus's verdict on the scrape, kolt_station_up the exporter's on the station. A
    // station that is down is still scraped well, so it has 1 and 0; the unknown name has a failed
    // scrape and no series.
    const struct {
        const char* instance;
        double up;
        double stationUp;  // -1: no such series
    } cases[] = {{"east", 1, 1}, {"down", 1, 0}, {"nobody", 0, -1}};
    for (const auto& c : cases) {
        EXPECT_TRUE(WaitFor(
            [&] {
                return value(QString("up{job=\"kolt\",instance=\"%1\"}").arg(c.instance)) == c.up &&
                       value(QString("kolt_station_up{instance=\"%1\",station=\"%1\"}")
                                 .arg(c.instance)) == c.stationUp;
            },
            60000))
            << c.instance << (log + server.readAll()).toStdString();
    }
    EXPECT_TRUE(
        PrometheusQuery(promPort, "kolt_station_up{instance=\"east\",station!=\"east\"}").isEmpty())
        << "nothing of the other stations in a station's target";
    // The collector's own target: up, its series once, no station's there.
    EXPECT_TRUE(WaitFor(
        [&] {
            return value("up{job=\"kolt-exporter\"}") == 1 &&
                   value("count(kolt_exporter_build_info)") == 1;
        },
        60000))
        << (log + server.readAll()).toStdString();
    // With the count of 1 over all jobs above, this places the only such series in the exporter's
    // own job, so the probes do not repeat it. The next check is the reverse: with --probe-only,
    // /metrics holds no station's series.
    EXPECT_EQ(value("count(kolt_exporter_build_info{job=\"kolt-exporter\"})"), 1);
    EXPECT_TRUE(PrometheusQuery(promPort, "{job=\"kolt-exporter\",__name__=~\"kolt_station_.*\"}")
                    .isEmpty());
    // The same kind of selector as above, encoded by hand: it reads
    // kolt_stream_fisu_total{instance="east",station="east"}.
    const std::string query =
        "/api/v1/query?query=kolt_stream_fisu_total%7Binstance%3D%22east%22%2Cstation%3D%22east%22%"
        "7D";
    double found = -1;
    const bool answered = WaitFor(
        [&] {
            const auto body = HttpGet(promPort, query, 2000);
            if (!body)
                return false;
            const QJsonArray result = QJsonDocument::fromJson(QByteArray::fromStdString(*body))
                                          .object()["data"]
                                          .toObject()["result"]
                                          .toArray();
            if (result.isEmpty())
                return false;
            const QJsonObject metric = result[0].toObject()["metric"].toObject();
            found = result[0].toObject()["value"].toArray()[1].toString().toDouble();
            // The simulator's stream 0 is stream 1 in the metrics. A count of 0 is not enough: the
            // wait goes on until a report with traffic has been scraped.
            return metric["module"].toString() == "4" && metric["stream"].toString() == "1" &&
                   found > 0;
        },
        60000);
    EXPECT_TRUE(answered) << (log + server.readAll()).toStdString();
    EXPECT_GT(found, 0);

    // The station goes down: a minute later (the rule's "for") the alert fires.
    EXPECT_TRUE(PrometheusQuery(promPort, "ALERTS{alertname=\"KoltStationDown\",station=\"east\"}")
                    .isEmpty());
    sim.process.kill();
    sim.process.waitForFinished(5000);
    const QString firing =
        "ALERTS{alertname=\"KoltStationDown\",alertstate=\"firing\",station=\"east\"}";
    // The limit of 120 s has to cover the minute for which the condition must hold as well as the
    // exporter noticing the loss, the next scrape and the next evaluation.
    const bool fired =
        WaitFor([&] { return !PrometheusQuery(promPort, firing).isEmpty(); }, 120000);
    EXPECT_TRUE(fired) << (log + server.readAll()).toStdString();
    // The unknown name's probe failed all along while the collector answered.
    const QString probeFailed =
        "ALERTS{alertname=\"KoltStationProbeFailed\",alertstate=\"firing\"}";
    EXPECT_TRUE(WaitFor([&] { return !PrometheusQuery(promPort, probeFailed).isEmpty(); }, 60000));
    // The query names no instance, so a single result also shows that the probes of the two known
    // stations raised no such alert, even though both stations are down by now.
    const QJsonArray failed = PrometheusQuery(promPort, probeFailed);
    ASSERT_EQ(failed.size(), 1) << QJsonDocument(failed).toJson().toStdString();
    EXPECT_EQ(failed[0].toObject()["metric"].toObject()["instance"].toString(), "nobody");
    EXPECT_TRUE(PrometheusQuery(promPort, "ALERTS{alertname=\"KoltExporterDown\"}").isEmpty());
    // Asked to stop and waited for while its data folder still exists; the folder is removed when
    // the test ends.
    server.terminate();
    server.waitForFinished(10000);
}

}  // namespace
}  // namespace kolt::test
