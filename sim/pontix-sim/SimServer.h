/*
 * Declares the Qt side of the simulator: sockets, timers and the log, with the protocol itself
 * left to SimSession.
 */
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <memory>

#include "SimSession.h"
#include "StationModel.h"

namespace pontix {

struct ServerOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = kolt::protocol::kDefaultStationPort;
    SimOptions session;
    // Zero turns off the drop here and the refusal period below.
    int dropAfterSeconds = 0;
    int refuseForSeconds = 0;
    int tickMs = 1000;
    QString logPath;
};

// Serves many clients at once, each with its own SimSession over one shared
// station model.
class SimServer : public QObject {
    Q_OBJECT
public:
    SimServer(StationModel& model, const ServerOptions& options);
    bool Start();  // listens now or after the refusal period
    quint16 Port() const { return server.serverPort(); }

signals:
    // Sent only when listening fails after a refusal period; an immediate failure is the return
    // value of Start.
    void Failed(const QString& message);

private:
    struct Client {
        // Owned through Qt's parent link, not by this struct.
        QTcpSocket* socket;
        std::unique_ptr<SimSession> session;
        QElapsedTimer since;
        int id;
    };
    bool Listen();
    void Accept();
    void Read(Client& client);
    void Finish(int id, const char* why);
    void Log(int client, const std::string& fields);

    // Unsent bytes a client may leave queued before it is cut off.
    static constexpr qint64 kMaxUnsent = 1 << 20;

    // Must outlive the server, as the sessions use it too.
    StationModel& model;
    ServerOptions options;
    QTcpServer server;
    QTimer tick;
    QFile logFile;
    QElapsedTimer clock;
    std::map<int, Client> clients;
    // Starts at 1 because 0 marks the server's own log lines.
    int nextId = 1;
};

}  // namespace pontix
