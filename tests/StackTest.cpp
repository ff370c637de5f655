// The collector behind Debian's own Prometheus and Alertmanager, run with the
// shipped configuration files: their addresses replaced, and the times of
// kPrometheusTimes, kRulesTimes and kAlertmanagerTimes shortened.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "support/ExporterProcess.h"
#include "support/ListeningPorts.h"
#include "support/QtLinkHarness.h"
#include "support/ShippedStack.h"
#include "support/StackServer.h"
#include "support/Substitution.h"
#include "support/TempDir.h"
#include "support/WebhookReceiver.h"

namespace kolt::test {
namespace {

// ---- the helpers the stack's tests stand on

TEST(StackHelpers, SubstituteReplacesEveryOccurrenceOrNamesWhatIsMissing) {
    const struct {
        const char* text;
        std::vector<Replacement> replacements;
        const char* result;  // nullptr: refused
        const char* missing;
    } cases[] = {
        {"a: 1m\nb: 1m\n", {{"1m", "10s"}}, "a: 10s\nb: 10s\n", ""},
        // a replacement that contains its own text does not loop
        {"x 9731 y", {{"9731", "19731"}}, "x 19731 y", ""},
        // in turn: the second sees the first's result
        {"p: 30s", {{"30s", "1s"}, {"p: 1s", "q: 1s"}}, "q: 1s", ""},
        {"scrape_interval: 15s",
         {{"scrape_interval: 30s", "scrape_interval: 1s"}},
         nullptr,
         "scrape_interval: 30s"},
        {"a", {{"a", "b"}, {"a", "c"}}, nullptr, "a"},
        {"a", {{"", "b"}}, nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string missing = "unset";
        const auto out = Substitute(c.text, c.replacements, &missing);
        if (c.result) {
            ASSERT_TRUE(out) << c.text;
            EXPECT_EQ(*out, c.result);
        } else {
            EXPECT_FALSE(out) << c.text;
            EXPECT_EQ(missing, c.missing) << c.text;
        }
    }
}

// Every time the stack's tests shorten is in the shipped file they change.
TEST(StackHelpers, TheShortenedTimesAreThoseOfTheShippedFiles) {
    const struct {
        const char* file;
        const std::vector<Replacement>& times;
    } files[] = {{"deploy/prometheus/prometheus.yml", kPrometheusTimes},
                 {"deploy/prometheus/kolt-rules.yml", kRulesTimes},
                 {"deploy/alertmanager/alertmanager.yml", kAlertmanagerTimes},
                 {"deploy/alertmanager/alertmanager.yml", kClusterAlertmanagerTimes}};
    for (const auto& f : files) {
        std::string missing;
        EXPECT_TRUE(Substitute(SourceFile(f.file), f.times, &missing))
            << f.file << " has no \"" << missing << "\"";
    }
}

TEST(StackHelpers, SocketTableEntriesInTheWantedState) {
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:2601 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 "
        "4242 1 0000000000000000 100 0 0 10 0\n"
        "   1: 00000000:2382 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 "
        "4243 1 0000000000000000 100 0 0 10 0\n"
        "   2: 0100007F:2601 0100007F:D2C4 01 00000000:00000000 00:00000000 00000000  0 0 "
        "4244 1 0000000000000000 20 4 30 10 -1\n"
        "   3: garbage\n"
        "   4: 0100007F:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0 0 "
        "4245 1\n";
    const auto entries = ParseSocketTable(tcp);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].port, 0x2601);
    EXPECT_EQ(entries[0].inode, 4242u);
    EXPECT_TRUE(IsLoopback(entries[0].address));
    EXPECT_EQ(entries[1].port, 0x2382);
    EXPECT_FALSE(IsLoopback(entries[1].address)) << "0.0.0.0";
    EXPECT_EQ(ParseSocketTable(tcp, kUdpBound).size(), 0u) << "no socket bound there";
    const struct {
        const char* address;
        bool loopback;
    } addresses[] = {{"0100007F", true},
                     {"0101A87F", true},
                     {"7F000001", false},
                     {"0100A8C0", false},
                     {"00000000000000000000000001000000", true},
                     {"00000000000000000000000000000000", false},
                     {"0000000000000000FFFF00000100007F", false}};
    for (const auto& a : addresses)
        EXPECT_EQ(IsLoopback(a.address), a.loopback) << a.address;
}

// A port bound as port 0 is found through the process's own descriptors; a
// connected socket's port is no listener.
TEST(StackHelpers, ListeningPortsOfThisProcess) {
    QTcpServer v4, v6;
    ASSERT_TRUE(v4.listen(QHostAddress::LocalHost, 0));
    const bool ipv6 = v6.listen(QHostAddress::LocalHostIPv6, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, v4.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    std::map<uint16_t, std::string> found;
    for (const SocketEntry& e : ListeningPorts(getpid()))
        found[e.port] = e.address;
    ASSERT_TRUE(found.count(v4.serverPort()));
    EXPECT_EQ(found[v4.serverPort()], "0100007F");
    EXPECT_FALSE(found.count(client.localPort()));
    if (ipv6) {
        EXPECT_TRUE(found.count(v6.serverPort()) && IsLoopback(found[v6.serverPort()]));
    }
    // Not in another process's list: the tables are read through its descriptors.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    for (const SocketEntry& e : ListeningPorts(getppid()))
        EXPECT_NE(e.port, other.serverPort());
}

TEST(StackHelpers, DashboardQueriesOfPanelsRowsAndVariables) {
    const QJsonObject dashboard = QJsonDocument::fromJson(R"json({
          "panels": [
            {"type": "stat", "targets": [{"expr": "sum(kolt_station_up)"}]},
            {"type": "row", "panels": [
              {"type": "timeseries", "targets": [{"expr": "rate(a{station=\"$station\"}[$__rate_interval])"},
                                                 {"expr": "b"}]}]}],
          "templating": {"list": [
            {"name": "datasource", "type": "datasource", "query": "prometheus"},
            {"name": "station", "type": "query", "query": {"query": "label_values(kolt_station_info, station)"}},
            {"name": "module", "type": "query", "query": "label_values(kolt_module_present{station=\"$station\"}, module)"}]}
        })json")
                                      .object();
    const QStringList queries = DashboardQueries(dashboard);
    EXPECT_EQ(
        queries,
        (QStringList{"sum(kolt_station_up)", "rate(a{station=\"$station\"}[$__rate_interval])", "b",
                     "kolt_station_info", "kolt_module_present{station=\"$station\"}"}));
    EXPECT_EQ(Expanded(queries[1], "east"), "rate(a{station=\"east\"}[1m])");
}

// GitHub's anchor of a Markdown heading: lower case, spaces as '-', the
// rest of the punctuation dropped.
std::string Anchor(const std::string& heading) {
    std::string out;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
            out += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            out += '-';
    }
    return out;
}

// Every alert of the rules links a section of the collector's document
// (what it means, what to do), and every such section is an alert's.
TEST(ShippedAlerts, EveryAlertLinksItsRunbookSection) {
    const QString rules = QString::fromStdString(SourceFile("deploy/prometheus/kolt-rules.yml"));
    const std::string doc = SourceFile("docs/collector.md");
    std::set<std::string> anchors;
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#", 0) == 0)
            anchors.insert(Anchor(line.substr(line.find_first_not_of('#') + 1)));
    }
    static const QRegularExpression alert(R"(- alert: (\w+)\n((?:\s{8,}.*\n)*))");
    static const QRegularExpression runbook(R"(\n\s+runbook_url: docs/collector\.md#(\S+)\n)");
    int alerts = 0;
    for (auto it = alert.globalMatch(rules); it.hasNext(); ++alerts) {
        const auto m = it.next();
        const auto link = runbook.match("\n" + m.captured(2));
        ASSERT_TRUE(link.hasMatch()) << m.captured(1).toStdString() << " has no runbook_url";
        EXPECT_EQ(link.captured(1), m.captured(1).toLower());
        EXPECT_TRUE(anchors.count(link.captured(1).toStdString()))
            << "docs/collector.md has no section " << link.captured(1).toStdString();
    }
    EXPECT_EQ(alerts, rules.count("- alert: ")) << "every alert read";
    EXPECT_GT(alerts, 0);
}

// ---- the stack

// Every socket of the process is bound on loopback.
bool OnLoopbackAlone(qint64 pid) {
    for (const char* protocol : {"tcp", "udp"}) {
        for (const SocketEntry& e : ListeningPorts(static_cast<pid_t>(pid), protocol)) {
            if (!IsLoopback(e.address))
                return false;
        }
    }
    return true;
}

// The webhook's notifications of one alert name.
std::vector<QJsonObject> NotificationsOf(const WebhookReceiver& webhook, const QString& alertname) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& n : webhook.notifications) {
        if (n["groupLabels"].toObject()["alertname"].toString() == alertname)
            out.push_back(n);
    }
    return out;
}

std::string Dump(const std::vector<QJsonObject>& notifications) {
    std::string out;
    for (const QJsonObject& n : notifications)
        out += QJsonDocument(n).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return out;
}

// The labels of the alerts of a notification, each "station/module/stream/counter".
std::set<std::string> AlertedStreams(const QJsonObject& notification) {
    std::set<std::string> out;
    for (const QJsonValue& a : notification["alerts"].toArray()) {
        const QJsonObject l = a.toObject()["labels"].toObject();
        out.insert((l["station"].toString() + "/" + l["module"].toString() + "/" +
                    l["stream"].toString() + "/" + l["counter"].toString())
                       .toStdString());
    }
    return out;
}

// A simulated station; its stream errors and slips grow 50 times a second.
struct Station {
    Station(const QString& name, QStringList extra = {})
        : name(name),
          process(PONTIX_SIM_PATH, QStringList{"--listen", "127.0.0.1:0", "--modules", "4",
                                               "--live", "4:0-1", "--tick-ms", "20"} +
                                       extra) {
        port = process.WaitListening();
    }
    QString Option() const { return QString("%1=127.0.0.1:%2").arg(name).arg(port); }
    QString name;
    ToolProcess process;
    quint16 port = 0;
};

std::string PrometheusConfig(const std::vector<quint16>& collectors,
                             const std::vector<quint16>& alertmanagers, const char* replica = "A") {
    std::string discovery;
    for (quint16 port : collectors)
        discovery += (discovery.empty() ? "" : "\n      ") +
                     std::string("- url: http://127.0.0.1:") + std::to_string(port) + "/sd";
    std::string missing;
    const auto out =
        Substitute(SourceFile("deploy/prometheus/prometheus.yml"),
                   kPrometheusTimes +
                       std::vector<Replacement>{{"replica: A", std::string("replica: ") + replica},
                                                {"['127.0.0.1:9093']", LoopbackList(alertmanagers)},
                                                {"- url: http://127.0.0.1:9731/sd", discovery},
                                                {"['127.0.0.1:9731']", LoopbackList(collectors)}},
                   &missing);
    EXPECT_TRUE(out) << "prometheus.yml has no \"" << missing << "\"";
    return out.value_or("");
}

std::string Rules() {
    return Substitute(SourceFile("deploy/prometheus/kolt-rules.yml"), kRulesTimes).value_or("");
}

std::string AlertmanagerConfig(const WebhookReceiver& webhook,
                               const std::vector<Replacement>& times = kAlertmanagerTimes) {
    std::string missing;
    const auto out =
        Substitute(SourceFile("deploy/alertmanager/alertmanager.yml"),
                   times + std::vector<Replacement>{{"http://127.0.0.1:9095/kolt-alerts",
                                                     webhook.Url().toStdString()}},
                   &missing);
    EXPECT_TRUE(out) << "alertmanager.yml has no \"" << missing << "\"";
    return out.value_or("");
}

// The active targets of a job, by instance: their health.
std::map<QString, QString> TargetHealth(const PrometheusServer& prometheus, const QString& job) {
    std::map<QString, QString> out;
    for (const QJsonValue& t : prometheus.ActiveTargets()) {
        const QJsonObject labels = t.toObject()["labels"].toObject();
        if (labels["job"].toString() == job)
            out[labels["instance"].toString()] = t.toObject()["health"].toString();
    }
    return out;
}

std::set<QString> FiringAlertNames(const PrometheusServer& prometheus) {
    std::set<QString> out;
    for (const QJsonValue& a : prometheus.Alerts("firing"))
        out.insert(a.toObject()["labels"].toObject()["alertname"].toString());
    return out;
}

constexpr int kMinute = 60000;

// One of each: Alertmanager, three stations, the collector, Prometheus. A
// burst on east's module 4, stream 2 (the simulator's 1) from 15 s on for
// 60 s.
TEST(Stack, OneCollectorBehindPrometheusAndAlertmanager) {
    WebhookReceiver webhook;
    ASSERT_NE(webhook.Port(), 0);
    TempDir dir;
    std::filesystem::create_directories(dir.File("am"));
    std::filesystem::create_directories(dir.File("prometheus"));
    AlertmanagerServer alertmanager(dir.File("am"), AlertmanagerConfig(webhook));
    ASSERT_TRUE(alertmanager.WaitReady()) << alertmanager.Log();

    Station east("east", {"--live", "4:1", "--burst", "4:1:750:3000"});
    Station west("west"), north("north");
    ExporterProcess collector({"--probe-only", "--station", east.Option(), "--station",
                               west.Option(), "--station", north.Option()});
    ASSERT_NE(collector.port, 0);
    PrometheusServer prometheus(dir.File("prometheus"),
                                PrometheusConfig({collector.port}, {alertmanager.port}), Rules());
    ASSERT_TRUE(prometheus.WaitReady()) << prometheus.Log();
    const auto logs = [&] { return prometheus.Log() + alertmanager.Log(); };

    // Every station a target of its own, up; the collector's own target up.
    const std::map<QString, QString> allUp{{"east", "up"}, {"west", "up"}, {"north", "up"}};
    EXPECT_TRUE(WaitFor([&] { return TargetHealth(prometheus, "kolt") == allUp; }, kMinute))
        << logs();
    EXPECT_TRUE(WaitFor(
        [&] {
            return TargetHealth(prometheus, "kolt-exporter") ==
                   std::map<QString, QString>{{QString("127.0.0.1:%1").arg(collector.port), "up"}};
        },
        kMinute));
    for (qint64 pid : {prometheus.process.processId(), alertmanager.process.processId(),
                       collector.process.process.processId(), east.process.process.processId()})
        EXPECT_TRUE(OnLoopbackAlone(pid)) << pid;

    // A stream's errors grow.
    const QString errors =
        "sum(kolt_stream_errors_total{station=\"west\",module=\"4\",stream=\"1\"})";
    ASSERT_TRUE(WaitFor([&] { return prometheus.Value(errors) >= 0; }, kMinute)) << logs();
    const double first = prometheus.Value(errors);
    EXPECT_TRUE(WaitFor([&] { return prometheus.Value(errors) > first; }, kMinute)) << first;

    // Every dashboard query is valid and has data.
    const auto dashboards = ShippedDashboards();
    EXPECT_FALSE(dashboards.empty());
    for (const auto& [file, dashboard] : dashboards) {
        const QStringList queries = DashboardQueries(dashboard);
        EXPECT_FALSE(queries.isEmpty()) << file.toStdString();
        for (const QString& q : queries) {
            const QString expr = Expanded(q, "west");
            EXPECT_TRUE(WaitFor([&] { return !prometheus.Query(expr).toArray().isEmpty(); }, 30000))
                << file.toStdString() << ": " << expr.toStdString() << " is "
                << (prometheus.Query(expr).isArray() ? "empty" : "refused");
        }
    }

    // The burst: one notification firing, with the stream's labels, through
    // Alertmanager; one resolved after it clears.
    const std::set<std::string> burst{"east/4/2/ais", "east/4/2/lfa", "east/4/2/los"};
    EXPECT_TRUE(
        WaitFor([&] { return !NotificationsOf(webhook, "KoltStreamAlarm").empty(); }, 2 * kMinute))
        << logs();
    const QJsonArray inAlertmanager =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(HttpGet(alertmanager.port, "/api/v2/alerts").value_or("")))
            .array();
    EXPECT_EQ(inAlertmanager.size(), 3) << QJsonDocument(inAlertmanager).toJson().toStdString();
    EXPECT_TRUE(WaitFor([&] { return NotificationsOf(webhook, "KoltStreamAlarm").size() >= 2; },
                        2 * kMinute))
        << logs();
    {
        const auto alarms = NotificationsOf(webhook, "KoltStreamAlarm");
        ASSERT_EQ(alarms.size(), 2u) << Dump(alarms);
        EXPECT_EQ(alarms[0]["status"].toString(), "firing") << Dump(alarms);
        EXPECT_EQ(AlertedStreams(alarms[0]), burst) << Dump(alarms);
        EXPECT_EQ(alarms[1]["status"].toString(), "resolved") << Dump(alarms);
        EXPECT_EQ(AlertedStreams(alarms[1]), burst) << Dump(alarms);
    }

    // A station that stops.
    west.process.process.kill();
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto down = NotificationsOf(webhook, "KoltStationDown");
            return !down.empty() && AlertedStreams(down[0]) == std::set<std::string>{"west///"};
        },
        kMinute))
        << Dump(webhook.notifications);

    // The collector that stops: one alert for it, none for its stations.
    collector.process.process.kill();
    EXPECT_TRUE(WaitFor(
        [&] { return FiringAlertNames(prometheus) == std::set<QString>{"KoltExporterDown"}; },
        kMinute))
        << logs();
    EXPECT_TRUE(
        WaitFor([&] { return !NotificationsOf(webhook, "KoltExporterDown").empty(); }, kMinute));
    const auto exporterDown = NotificationsOf(webhook, "KoltExporterDown");
    ASSERT_FALSE(exporterDown.empty());
    EXPECT_EQ(exporterDown[0]["alerts"].toArray().size(), 1) << Dump(exporterDown);
    EXPECT_TRUE(NotificationsOf(webhook, "KoltStationProbeFailed").empty())
        << Dump(webhook.notifications);
    EXPECT_EQ(webhook.malformed, 0);
    EXPECT_FALSE(prometheus.beyondLoopback);
    EXPECT_FALSE(alertmanager.beyondLoopback);
}

// The share of a station's name among n collectors, as the collector's
// documents define it: FNV-1a 64 of the name's bytes, mod n, plus 1.
int Share(const std::string& name, int n) {
    uint64_t h = 14695981039346656037ULL;
    for (unsigned char b : name)
        h = (h ^ b) * 1099511628211ULL;
    return static_cast<int>(h % static_cast<uint64_t>(n)) + 1;
}

TEST(StackHelpers, ShareOfTheDocumentsExample) {
    EXPECT_EQ(Share("foobar", 3), 1);  // FNV-1a 64: 0x85944171f73967e8
}

// Three collectors, --shard 1/3 to 3/3 over the same 30 stations, behind one
// Prometheus that finds the stations at each collector's /sd: each station
// one target, at the collector its name's share names, up, with one series
// per stream and counter.
TEST(Stack, ThreeShardsOfThirtyStations) {
    constexpr int kStations = 30, kShards = 3;
    TempDir dir;
    std::filesystem::create_directories(dir.File("prometheus"));
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "4", "--live",
                                      "4:0-1", "--tick-ms", "200"});
    const quint16 simPort = sim.WaitListening();
    ASSERT_NE(simPort, 0);
    std::ofstream config(dir.File("stations.conf"));
    std::map<QString, QString> allUp;
    for (int i = 1; i <= kStations; ++i) {
        const QString name = QString("s%1").arg(i, 2, 10, QChar('0'));
        config << "station " << name.toStdString() << "=127.0.0.1:" << simPort << "\n";
        allUp[name] = "up";
    }
    config.close();
    std::vector<std::unique_ptr<ExporterProcess>> collectors;
    std::vector<quint16> ports;
    for (int k = 1; k <= kShards; ++k) {
        collectors.push_back(std::make_unique<ExporterProcess>(QStringList{
            "--probe-only", "--config", QString::fromStdString(dir.File("stations.conf")),
            "--shard", QString("%1/%2").arg(k).arg(kShards)}));
        ASSERT_NE(collectors.back()->port, 0);
        ports.push_back(collectors.back()->port);
    }
    // No Alertmanager: nothing listens on port 9.
    PrometheusServer prometheus(dir.File("prometheus"), PrometheusConfig(ports, {9}), Rules());
    ASSERT_TRUE(prometheus.WaitReady()) << prometheus.Log();

    EXPECT_TRUE(WaitFor([&] { return TargetHealth(prometheus, "kolt") == allUp; }, kMinute))
        << prometheus.Log();
    int targets = 0;
    for (const QJsonValue& t : prometheus.ActiveTargets()) {
        const QJsonObject target = t.toObject();
        if (target["labels"].toObject()["job"].toString() != "kolt")
            continue;
        ++targets;
        const std::string name = target["labels"].toObject()["instance"].toString().toStdString();
        const QUrl url(target["scrapeUrl"].toString());
        EXPECT_EQ(url.port(), ports[static_cast<size_t>(Share(name, kShards) - 1)])
            << name << " at " << url.toString().toStdString();
    }
    EXPECT_EQ(targets, kStations) << "each station one target";
    // A target is "unknown" until its first scrape: every shard scraped.
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::map<QString, QString> shards = TargetHealth(prometheus, "kolt-exporter");
            return shards.size() == kShards &&
                   std::all_of(shards.begin(), shards.end(),
                               [](const auto& shard) { return shard.second == "up"; });
        },
        kMinute));
    for (const auto& [instance, health] : TargetHealth(prometheus, "kolt-exporter"))
        EXPECT_EQ(health, "up") << instance.toStdString();
    // Every stream's every counter, once: 2 streams x 20 flags a station.
    EXPECT_TRUE(
        WaitFor([&] { return prometheus.Value("count(kolt_stream_alarm)") == kStations * 2 * 20; },
                kMinute))
        << prometheus.Value("count(kolt_stream_alarm)");
    EXPECT_EQ(
        prometheus.Value("max(count by (station, module, stream, counter) (kolt_stream_alarm))"),
        1);
    EXPECT_EQ(prometheus.Value("count(count by (station) (kolt_station_up == 1))"), kStations);
    EXPECT_FALSE(prometheus.beyondLoopback);
}

// The alerts of a notification, each "station/module/stream/counter status".
std::set<std::string> AlertStates(const QJsonObject& notification) {
    std::set<std::string> out;
    for (const QJsonValue& a : notification["alerts"].toArray()) {
        const QJsonObject l = a.toObject()["labels"].toObject();
        out.insert((l["station"].toString() + "/" + l["module"].toString() + "/" +
                    l["stream"].toString() + "/" + l["counter"].toString() + " " +
                    a.toObject()["status"].toString())
                       .toStdString());
    }
    return out;
}

// The notifications of KoltStreamAlarm: each burst's alerts firing once, then
// resolved once, in order. An Alertmanager that did not send an earlier
// burst's resolved notification itself (its peer did) may still list those
// alerts, resolved, in a later one: nothing new for the receiver.
testing::AssertionResult EachBurstOnce(const WebhookReceiver& webhook,
                                       const std::vector<std::set<std::string>>& bursts) {
    const auto alarms = NotificationsOf(webhook, "KoltStreamAlarm");
    if (alarms.size() != 2 * bursts.size())
        return testing::AssertionFailure() << alarms.size() << " notifications:\n" << Dump(alarms);
    for (size_t i = 0; i < alarms.size(); ++i) {
        const std::string status = i % 2 ? "resolved" : "firing";
        std::set<std::string> allowed;
        for (const std::string& a : bursts[i / 2])
            allowed.insert(a + " " + status);
        std::set<std::string> wanted = allowed;
        for (size_t earlier = 0; earlier < i / 2; ++earlier) {
            for (const std::string& a : bursts[earlier])
                allowed.insert(a + " resolved");
        }
        const std::set<std::string> got = AlertStates(alarms[i]);
        const bool all = std::includes(got.begin(), got.end(), wanted.begin(), wanted.end());
        const bool only = std::includes(allowed.begin(), allowed.end(), got.begin(), got.end());
        if (alarms[i]["status"].toString().toStdString() != status || !all || !only)
            return testing::AssertionFailure()
                   << "notification " << i << " is not the " << status << " one:\n"
                   << Dump(alarms);
    }
    return testing::AssertionSuccess();
}

// Two Prometheus servers of the same configuration but their replica label,
// two Alertmanagers in one cluster on loopback, behind them one collector. A
// burst on east's stream 2 from 15 s on for 60 s reaches the webhook once
// firing and once resolved; with one server of each kind stopped, a second
// burst (stream 3, from 130 s on) still does.
TEST(Stack, TwoPrometheusServersAndAnAlertmanagerCluster) {
    WebhookReceiver webhook;
    ASSERT_NE(webhook.Port(), 0);
    TempDir dir;
    for (const char* sub : {"am1", "am2", "prometheus-a", "prometheus-b"})
        std::filesystem::create_directories(dir.File(sub));
    const std::string amConfig = AlertmanagerConfig(webhook, kClusterAlertmanagerTimes);
    auto first = std::make_unique<AlertmanagerServer>(
        dir.File("am1"), amConfig, "am1", QStringList{"--cluster.listen-address=127.0.0.1:0"});
    ASSERT_TRUE(first->WaitReady()) << first->Log();
    const quint16 clusterPort = first->ClusterPort();
    ASSERT_NE(clusterPort, 0) << first->Log();
    AlertmanagerServer second(dir.File("am2"), amConfig, "am2",
                              {"--cluster.listen-address=127.0.0.1:0",
                               QString("--cluster.peer=127.0.0.1:%1").arg(clusterPort)});
    ASSERT_TRUE(second.WaitReady()) << second.Log();
    EXPECT_TRUE(
        WaitFor([&] { return first->ReadyPeers() == 2 && second.ReadyPeers() == 2; }, kMinute))
        << first->Log() << second.Log();

    Station east("east",
                 {"--live", "4:1-2", "--burst", "4:1:750:3000", "--burst", "4:2:6500:3000"});
    Station west("west");
    ExporterProcess collector(
        {"--probe-only", "--station", east.Option(), "--station", west.Option()});
    ASSERT_NE(collector.port, 0);
    std::vector<std::unique_ptr<PrometheusServer>> servers;
    for (const char* replica : {"A", "B"}) {
        const std::string folder =
            dir.File(std::string("prometheus-") + (*replica == 'A' ? "a" : "b"));
        servers.push_back(std::make_unique<PrometheusServer>(
            folder, PrometheusConfig({collector.port}, {first->port, second.port}, replica),
            Rules()));
        ASSERT_TRUE(servers.back()->WaitReady()) << servers.back()->Log();
    }
    const std::map<QString, QString> allUp{{"east", "up"}, {"west", "up"}};
    for (const auto& p : servers) {
        EXPECT_TRUE(WaitFor([&] { return TargetHealth(*p, "kolt") == allUp; }, kMinute))
            << p->Log();
        EXPECT_FALSE(p->beyondLoopback);
    }
    for (qint64 pid : {first->process.processId(), second.process.processId()})
        EXPECT_TRUE(OnLoopbackAlone(pid)) << pid;
    const std::set<std::string> burst{"east/4/2/ais", "east/4/2/lfa", "east/4/2/los"};
    // While it fires, both servers' alerts are one: the replica label is not theirs.
    EXPECT_TRUE(
        WaitFor([&] { return !NotificationsOf(webhook, "KoltStreamAlarm").empty(); }, 2 * kMinute))
        << Dump(webhook.notifications);
    const QJsonArray held = second.HeldAlerts();
    EXPECT_EQ(held.size(), 3) << QJsonDocument(held).toJson().toStdString();
    for (const QJsonValue& a : held)
        EXPECT_FALSE(a.toObject()["labels"].toObject().contains("replica"))
            << QJsonDocument(a.toObject()).toJson().toStdString();
    EXPECT_TRUE(WaitFor([&] { return NotificationsOf(webhook, "KoltStreamAlarm").size() >= 2; },
                        3 * kMinute))
        << Dump(webhook.notifications);
    ASSERT_TRUE(EachBurstOnce(webhook, {burst}));
    // The one that sent the resolved notification has not logged it yet: the
    // receiver's answer is still to go out. It stops once its peer has its
    // log entry, which it gossips after the answer: an entry not yet
    // gossiped is sent again by the peer, as after a crash.
    const bool firstSent =
        NotificationsOf(webhook, "KoltStreamAlarm")[1]["externalURL"].toString().contains("am1");
    AlertmanagerServer& sender = firstSent ? *first : second;
    AlertmanagerServer& peer = firstSent ? second : *first;
    const double sentBefore = sender.UpdatesSent();
    EXPECT_TRUE(WaitFor(
        [&] {
            const double sent = sender.UpdatesSent();
            return sent > sentBefore && peer.UpdatesReceived() >= sent;
        },
        kMinute));

    // One of each stopped, the Alertmanager that sent: the others carry
    // the second burst.
    servers[1]->Stop();
    sender.Stop();
    const std::set<std::string> later{"east/4/3/ais", "east/4/3/lfa", "east/4/3/los"};
    EXPECT_TRUE(WaitFor([&] { return NotificationsOf(webhook, "KoltStreamAlarm").size() >= 4; },
                        4 * kMinute))
        << Dump(webhook.notifications) << servers[0]->Log() << peer.Log();
    EXPECT_TRUE(EachBurstOnce(webhook, {burst, later})) << servers[0]->Log() << peer.Log();
    EXPECT_EQ(webhook.malformed, 0);
}

}  // namespace
}  // namespace kolt::test
