#pragma once

#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/QtLinkHarness.h"
#include "support/Scrape.h"

namespace kolt::test {

// The samples of a scrape, by the series' full name with labels.
using Series = std::map<std::string, double>;

// The collector as a program, against simulated stations over loopback.
class ExporterProcess {
public:
    explicit ExporterProcess(QStringList args)
        : process(KOLT_EXPORTER_PATH, args << "--listen"
                                           << "127.0.0.1:0") {
        port = process.WaitListening();
    }
    std::optional<std::string> Scrape() { return HttpGet(port, "/metrics"); }
    // Scrapes until the series has the value.
    bool WaitSample(const std::string& series, const std::function<bool(double)>& ok,
                    int ms = 15000) {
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

// Whether this machine lets a server listen on ::1 at all.
inline bool CanListenOnIpv6Loopback() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHostIPv6, 0);
}

// The collector on [::1]:0 with these arguments, and the port it reports.
struct Ipv6Exporter {
    explicit Ipv6Exporter(QStringList args)
        : process(KOLT_EXPORTER_PATH, args << "--listen"
                                           << "[::1]:0") {
        port = process.WaitListening();
    }
    // "listening on [::1]:PORT", the address as it was given.
    bool Reported() {
        return process.Stderr().contains(QString("listening on [::1]:%1\n").arg(port).toUtf8());
    }
    QString Url(const char* scheme, const char* path) const {
        return QString("%1://[::1]:%2%3").arg(scheme).arg(port).arg(path);
    }
    ToolProcess process;
    quint16 port = 0;
};

}  // namespace kolt::test
