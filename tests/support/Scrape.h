#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace kolt::test {

// One request on 127.0.0.1: the whole answer, headers and body, up to the
// close; empty when nothing connects.
inline std::string Exchange(quint16 port, const std::string& request, int ms = 20000) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request.c_str());
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(ms))
        all += socket.readAll();
    return (all + socket.readAll()).toStdString();
}

// One HTTP/1.0 GET on 127.0.0.1; the body, or nothing on any failure.
inline std::optional<std::string> HttpGet(quint16 port, const std::string& path, int ms = 10000) {
    const std::string all =
        Exchange(port, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", ms);
    const size_t body = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.", 0) != 0 || all.find(" 200 ") == std::string::npos ||
        body == std::string::npos)
        return std::nullopt;
    return all.substr(body + 4);
}

// The samples of an exposition text, by the series' full name with labels.
inline std::map<std::string, double> Samples(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.rfind(' ');
        if (space == std::string::npos)
            continue;
        try {
            out[line.substr(0, space)] = std::stod(line.substr(space + 1));
        } catch (...) {
            // not a number (NaN quantiles): left out
        }
    }
    return out;
}

}  // namespace kolt::test
