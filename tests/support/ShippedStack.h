#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "support/ListeningPorts.h"
#include "support/Substitution.h"

namespace kolt::test {

// A file of the source tree, whole.
inline std::string SourceFile(const std::string& path) {
    return ReadWhole(std::string(KOLT_SOURCE_DIR) + "/" + path);
}

// The times of the shipped files that the stack's tests shorten, so that a
// scrape, an evaluation, an alert's "for" and a notification take seconds,
// not minutes. Nothing else of those files changes but addresses.
inline const std::vector<Replacement> kPrometheusTimes = {
    {"scrape_interval: 30s", "scrape_interval: 1s"},
    {"evaluation_interval: 30s", "evaluation_interval: 1s"}};
inline const std::vector<Replacement> kRulesTimes = {{"for: 1m", "for: 10s"}};
inline const Replacement kGroupWaitTime = {"group_wait: 30s", "group_wait: 1s"};
inline const std::vector<Replacement> kAlertmanagerTimes = {
    kGroupWaitTime, {"group_interval: 5m", "group_interval: 2s"}};
// A cluster's: the second Alertmanager sends what it took from its alerts at
// a group's turn only after the peer timeout (15 s), and only what the first
// has not logged as sent by then. With turns shorter than that wait, an alert
// that resolves during it goes out once more as firing, after the first's
// resolved notification. As in the shipped file, a turn is far longer than
// the wait.
inline const std::vector<Replacement> kClusterAlertmanagerTimes = {
    kGroupWaitTime, {"group_interval: 5m", "group_interval: 40s"}};

inline std::vector<Replacement> operator+(std::vector<Replacement> a,
                                          const std::vector<Replacement>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "['127.0.0.1:P', ...]": a YAML list of loopback addresses.
inline std::string LoopbackList(const std::vector<quint16>& ports) {
    std::string out = "[";
    for (quint16 p : ports)
        out += (out.size() > 1 ? ", '" : "'") + std::string("127.0.0.1:") + std::to_string(p) + "'";
    return out + "]";
}

// The queries of a dashboard: every panel's targets (panels of rows too), and
// of each query variable the series its label_values() reads.
inline QStringList DashboardQueries(const QJsonObject& dashboard) {
    QStringList out;
    std::vector<QJsonArray> panels{dashboard["panels"].toArray()};
    while (!panels.empty()) {
        const QJsonArray list = panels.back();
        panels.pop_back();
        for (const QJsonValue& p : list) {
            for (const QJsonValue& t : p.toObject()["targets"].toArray())
                out << t.toObject()["expr"].toString();
            if (p.toObject().contains("panels"))
                panels.push_back(p.toObject()["panels"].toArray());
        }
    }
    static const QRegularExpression labelValues(R"(^label_values\((.*),\s*\w+\)$)");
    for (const QJsonValue& v : dashboard["templating"].toObject()["list"].toArray()) {
        if (v.toObject()["type"].toString() != "query")
            continue;  // a datasource, a constant...
        const QJsonValue query = v.toObject()["query"];
        const QString text =
            query.isObject() ? query.toObject()["query"].toString() : query.toString();
        const auto m = labelValues.match(text.trimmed());
        if (m.hasMatch())
            out << m.captured(1);
        else if (!text.isEmpty())
            out << text;
    }
    return out;
}

// A dashboard query as Grafana sends it: its variables replaced.
inline QString Expanded(QString expr, const QString& station) {
    return expr.replace("${station}", station)
        .replace("$station", station)
        .replace("$__rate_interval", "1m")
        .replace("$__interval", "15s")
        .replace("$__range", "1h");
}

// Every dashboard of deploy/grafana, by file name.
inline std::vector<std::pair<QString, QJsonObject>> ShippedDashboards() {
    std::vector<std::pair<QString, QJsonObject>> out;
    const QDir dir(QString(KOLT_SOURCE_DIR) + "/deploy/grafana");
    for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        out.emplace_back(name, QJsonDocument::fromJson(f.readAll()).object());
    }
    return out;
}

}  // namespace kolt::test
