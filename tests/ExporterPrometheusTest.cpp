// A real Prometheus server against the collector, with the rules of
// deploy/prometheus.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

#include "support/ExporterProcess.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// The query API's result for a PromQL expression, empty on any failure.
QJsonArray PrometheusQuery(quint16 port, const QString& expr) {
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
        f.write("- targets: ['east', 'down', 'nobody']\n");
    }
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(prometheus, {"--config.file=" + config, "--web.listen-address=127.0.0.1:0",
                              "--storage.tsdb.path=" + QString::fromStdString(dir.File("data"))});
    ASSERT_TRUE(server.waitForStarted(10000));
    // Its log names the port it took.
    static const QRegularExpression listening("msg=\"Listening on\" address=127.0.0.1:(\\d+)");
    QByteArray log;
    quint16 promPort = 0;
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
        const QJsonArray result = PrometheusQuery(promPort, expr);
        return result.size() == 1 ? result[0].toObject()["value"].toArray()[1].toString().toDouble()
                                  : -1;
    };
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
    EXPECT_EQ(value("count(kolt_exporter_build_info{job=\"kolt-exporter\"})"), 1);
    EXPECT_TRUE(PrometheusQuery(promPort, "{job=\"kolt-exporter\",__name__=~\"kolt_station_.*\"}")
                    .isEmpty());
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
    const bool fired =
        WaitFor([&] { return !PrometheusQuery(promPort, firing).isEmpty(); }, 120000);
    EXPECT_TRUE(fired) << (log + server.readAll()).toStdString();
    // The unknown name's probe failed all along while the collector answered.
    const QString probeFailed =
        "ALERTS{alertname=\"KoltStationProbeFailed\",alertstate=\"firing\"}";
    EXPECT_TRUE(WaitFor([&] { return !PrometheusQuery(promPort, probeFailed).isEmpty(); }, 60000));
    const QJsonArray failed = PrometheusQuery(promPort, probeFailed);
    ASSERT_EQ(failed.size(), 1) << QJsonDocument(failed).toJson().toStdString();
    EXPECT_EQ(failed[0].toObject()["metric"].toObject()["instance"].toString(), "nobody");
    EXPECT_TRUE(PrometheusQuery(promPort, "ALERTS{alertname=\"KoltExporterDown\"}").isEmpty());
    server.terminate();
    server.waitForFinished(10000);
}

}  // namespace
}  // namespace kolt::test
