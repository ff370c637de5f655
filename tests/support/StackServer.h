#pragma once

#include <sys/prctl.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <csignal>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ListeningPorts.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"

namespace kolt::test {

// A server of the monitoring stack (Prometheus, Alertmanager) as a program of
// the machine's, its configuration written into its folder, on 127.0.0.1
// port 0: the port it bound is read from /proc (neither reports it). It is
// killed when the object goes, also when a test fails halfway, and when the
// test's process ends.
class StackServer {
public:
    // files: its configuration first, by name and text, written before it starts.
    StackServer(const QString& program, const std::string& folder,
                const std::vector<std::pair<std::string, std::string>>& files, QStringList args)
        : folder(folder) {
        for (const auto& [name, text] : files)
            std::ofstream(folder + "/" + name) << text;
        configPath = folder + "/" + files.front().first;
        process.setProgram(QStandardPaths::findExecutable(program));
        process.setArguments(args << "--config.file=" + QString::fromStdString(configPath));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(QString::fromStdString(folder + "/log"));
        // Ends with the test even when the test is killed.
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start();
    }
    ~StackServer() { Stop(); }
    StackServer(const StackServer&) = delete;
    StackServer& operator=(const StackServer&) = delete;

    // Waits until one of its loopback listeners answers path with 200: its
    // web port. False when it ends first or does not answer within ms. Notes
    // a socket bound beyond loopback meanwhile.
    bool WaitReady(const std::string& path, int ms = 30000) {
        WaitFor(
            [&] {
                if (process.state() != QProcess::Running)
                    return process.state() == QProcess::NotRunning;
                for (const char* protocol : {"tcp", "udp"}) {
                    for (const SocketEntry& l : ListeningPorts(process.processId(), protocol))
                        beyondLoopback = beyondLoopback || !IsLoopback(l.address);
                }
                for (const SocketEntry& l : ListeningPorts(process.processId())) {
                    if (IsLoopback(l.address) && HttpGet(l.port, path, 2000)) {
                        port = l.port;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return port != 0 && process.state() == QProcess::Running;
    }
    void Stop() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    std::string Log() const { return ReadWhole(folder + "/log"); }
    // The "data" of a GET of the HTTP API, null when it does not answer
    // "success".
    QJsonValue Api(const std::string& pathAndQuery) const {
        const auto body = HttpGet(port, pathAndQuery, 5000);
        if (!body)
            return {};
        const QJsonObject answer =
            QJsonDocument::fromJson(QByteArray::fromStdString(*body)).object();
        return answer["status"].toString() == "success" ? answer["data"] : QJsonValue();
    }

    std::string folder;
    std::string configPath;
    QProcess process;
    quint16 port = 0;
    bool beyondLoopback = false;  // a socket seen bound to another address
};

inline std::string Encoded(const QString& text) {
    return QUrl::toPercentEncoding(text).toStdString();
}

// Prometheus: its HTTP API.
class PrometheusServer : public StackServer {
public:
    PrometheusServer(const std::string& folder, const std::string& config, const std::string& rules)
        : StackServer("prometheus", folder, {{"prometheus.yml", config}, {"kolt-rules.yml", rules}},
                      {"--web.listen-address=127.0.0.1:0",
                       "--storage.tsdb.path=" + QString::fromStdString(folder + "/data")}) {}
    bool WaitReady() { return StackServer::WaitReady("/-/ready"); }
    // An instant query's result; null when it is refused (an invalid query).
    QJsonValue Query(const QString& expr) const {
        const QJsonValue data = Api("/api/v1/query?query=" + Encoded(expr));
        return data.isObject() ? data.toObject()["result"] : QJsonValue();
    }
    // The result's single value, or -1.
    double Value(const QString& expr) const {
        const QJsonArray result = Query(expr).toArray();
        return result.size() == 1 ? result[0].toObject()["value"].toArray()[1].toString().toDouble()
                                  : -1;
    }
    QJsonArray ActiveTargets() const {
        return Api("/api/v1/targets?state=active").toObject()["activeTargets"].toArray();
    }
    // The alerts in this state (pending, firing).
    QJsonArray Alerts(const QString& state) const {
        QJsonArray out;
        for (const QJsonValue& a : Api("/api/v1/alerts").toObject()["alerts"].toArray()) {
            if (a.toObject()["state"].toString() == state)
                out.append(a);
        }
        return out;
    }
};

// Alertmanager, alone (its cluster off) or one of a cluster on loopback.
class AlertmanagerServer : public StackServer {
public:
    // name: its notifications' externalURL, "http://NAME/", which tells the
    // receiver which of a cluster sent one.
    AlertmanagerServer(const std::string& folder, const std::string& config,
                       const QString& name = "alertmanager",
                       const QStringList& cluster = {"--cluster.listen-address="})
        : StackServer("prometheus-alertmanager", folder, {{"alertmanager.yml", config}},
                      QStringList{"--web.listen-address=127.0.0.1:0",
                                  "--storage.path=" + QString::fromStdString(folder + "/data"),
                                  "--web.external-url=http://" + name + "/"} +
                          cluster) {}
    bool WaitReady() { return StackServer::WaitReady("/-/ready"); }
    // The port of its cluster: the loopback listener that is not its web
    // server's; 0 without one.
    quint16 ClusterPort() const {
        for (const SocketEntry& l : ListeningPorts(process.processId())) {
            if (IsLoopback(l.address) && l.port != port)
                return l.port;
        }
        return 0;
    }
    // The peers its cluster knows, once it has settled (0 before).
    int ReadyPeers() const {
        const auto body = HttpGet(port, "/api/v2/status", 5000);
        const QJsonObject cluster =
            QJsonDocument::fromJson(QByteArray::fromStdString(body.value_or("")))
                .object()["cluster"]
                .toObject();
        return cluster["status"].toString() == "ready" ? cluster["peers"].toArray().size() : 0;
    }
    // A sample of its own /metrics, -1 without it.
    double Sample(const std::string& series) const {
        const auto samples = Samples(HttpGet(port, "/metrics", 5000).value_or(""));
        const auto it = samples.find(series);
        return it == samples.end() ? -1 : it->second;
    }
    // The updates of its cluster's state (what was sent, what is silenced)
    // it gossiped to its peers, and those it received from them.
    double UpdatesSent() const {
        return Sample("alertmanager_cluster_messages_sent_total{msg_type=\"update\"}");
    }
    double UpdatesReceived() const {
        return Sample("alertmanager_cluster_messages_received_total{msg_type=\"update\"}");
    }
    // The alerts it holds (API v2).
    QJsonArray HeldAlerts() const {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(HttpGet(port, "/api/v2/alerts", 5000).value_or("")))
            .array();
    }
};

}  // namespace kolt::test
