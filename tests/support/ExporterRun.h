#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "support/BcryptSecret.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"

namespace kolt::test {

// The collector as a program on 127.0.0.1:0 with these arguments.
struct ExporterRun {
    explicit ExporterRun(QStringList args)
        : process(KOLT_EXPORTER_PATH, args << "--listen"
                                           << "127.0.0.1:0") {
        port = process.WaitListening();
    }
    std::string Log() { return process.Stderr().toStdString(); }
    ToolProcess process;
    quint16 port = 0;
};

// A start of the collector that is to fail: its exit code (-1: it did not
// end in 10 s) and its log.
inline int FailedStart(const QStringList& args, std::string& log) {
    QProcess p;
    p.start(KOLT_EXPORTER_PATH, QStringList(args) << "--listen"
                                                  << "127.0.0.1:0");
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(3000);
        return -1;
    }
    log = p.readAllStandardError().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Writes a file whole; false when it cannot.
inline bool WriteFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// curl's HTTP status for url (0: no HTTP answer), with curl's options extra.
inline int CurlCode(const QString& url, const QStringList& extra = {}) {
    QProcess curl;
    curl.start(
        "curl",
        QStringList{"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10"} + extra
            << url);
    if (!curl.waitForFinished(15000))
        return -1;
    return curl.readAllStandardOutput().toInt();
}

}  // namespace kolt::test
