#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <vector>

namespace kolt::test {

// An HTTP server on 127.0.0.1:0 that takes POSTs, as Alertmanager's webhook
// sends its notifications, keeps each JSON body and answers 200. Requests on
// a kept-alive connection are read one after the other.
class WebhookReceiver {
public:
    WebhookReceiver() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    pending.erase(socket);
                    socket->deleteLater();
                });
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { Read(socket); });
            }
        });
    }
    quint16 Port() const { return server.serverPort(); }
    QString Url() const { return QString("http://127.0.0.1:%1/alerts").arg(Port()); }
    std::vector<QJsonObject> notifications;
    int malformed = 0;  // requests without a JSON object

private:
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = pending[socket];
        buffer += socket->readAll();
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end).toLower();
            const int field = head.indexOf("\r\ncontent-length:");
            const int length =
                field < 0 ? 0
                          : head.mid(field + 17, head.indexOf("\r\n", field + 2) - field - 17)
                                .trimmed()
                                .toInt();
            if (buffer.size() < end + 4 + length)
                return;
            const QByteArray body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            const QJsonDocument json = QJsonDocument::fromJson(body);
            if (json.isObject())
                notifications.push_back(json.object());
            else
                ++malformed;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        }
    }
    // Before the server: its sockets, deleted with it, still report their end.
    std::map<QTcpSocket*, QByteArray> pending;
    QTcpServer server;
};

}  // namespace kolt::test
