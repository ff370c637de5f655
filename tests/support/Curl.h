#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

namespace kolt::test {

// curl's HTTP status for url (0: no HTTP answer), with user:password when
// given and curl's options extra.
inline int CurlStatus(const QString& url, const QString& credentials = {},
                      const QStringList& extra = {}) {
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
inline std::string CurlBody(const QString& url, const QStringList& extra = {}) {
    QProcess curl;
    curl.start("curl", QStringList{"-sS", "--max-time", "10"} + extra << url);
    if (!curl.waitForFinished(15000))
        return {};
    return curl.readAllStandardOutput().toStdString();
}

}  // namespace kolt::test
