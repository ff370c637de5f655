/*
 * Accepts TCP clients on the Qt event loop and moves bytes between each socket and its own
 * SimSession, while one timer advances the model they share. Start opens the log, starts the timer
 * and listens; Accept then registers a client under a fresh id, Read feeds its session and sends
 * the answers, and Finish removes it. Signals and timers carry the id instead of a pointer, so one
 * that fires after Finish finds no entry and does nothing.
 */
#include "SimServer.h"

#include <QDateTime>
#include <cstdio>

namespace pontix {

SimServer::SimServer(StationModel& model, const ServerOptions& options)
    : model(model), options(options) {
    connect(&server, &QTcpServer::newConnection, this, &SimServer::Accept);
    // this-> is needed: a plain model here would name the constructor's parameter, which the
    // lambda does not capture.
    connect(&tick, &QTimer::timeout, this, [this] { this->model.Tick(); });
    clock.start();
}

// False means the log file or the port could not be opened. With a refusal period it returns true
// before listening was tried, and a later failure is reported through Failed.
bool SimServer::Start() {
    if (!options.logPath.isEmpty()) {
        logFile.setFileName(options.logPath);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fprintf(stderr, "pontix-sim: cannot open log file %s\n",
                         qPrintable(options.logPath));
            return false;
        }
    }
    // The model ticks from here on, also during the refusal period, so ticks at which bursts are
    // scheduled count from Start and not from the first connection.
    tick.start(options.tickMs);
    if (options.refuseForSeconds > 0) {
        Log(0, "\"event\":\"refusing\",\"seconds\":" + std::to_string(options.refuseForSeconds));
        // Until this fires no socket listens, so the system itself turns connections away.
        QTimer::singleShot(options.refuseForSeconds * 1000, this, [this] {
            if (!Listen())
                emit Failed(server.errorString());
        });
        return true;
    }
    return Listen();
}

bool SimServer::Listen() {
    if (!server.listen(options.address, options.port)) {
        std::fprintf(stderr, "pontix-sim: cannot listen on %s:%u: %s\n",
                     qPrintable(options.address.toString()), options.port,
                     qPrintable(server.errorString()));
        return false;
    }
    std::fprintf(stderr, "pontix-sim: listening on %s:%u\n",
                 qPrintable(server.serverAddress().toString()), server.serverPort());
    // Asks the server for its port, since options.port may be 0 and the system then picks one.
    // Client 0 in the log stands for the server itself.
    Log(0, "\"event\":\"listening\",\"port\":" + std::to_string(server.serverPort()));
    return true;
}

void SimServer::Accept() {
    // One newConnection signal may cover several waiting sockets, so the queue is drained until it
    // gives null.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        const int id = nextId++;
        auto session = std::make_unique<SimSession>(
            model, options.session, [this, id](const std::string& f) { Log(id, f); });
        Client& client = clients[id];
        client.socket = socket;
        client.session = std::move(session);
        client.since.start();
        client.id = id;
        // The socket came as a child of the QTcpServer; from now on this object is its parent.
        socket->setParent(this);
        Log(id, "\"event\":\"connect\",\"peer\":\"" +
                    socket->peerAddress().toString().toStdString() + ":" +
                    std::to_string(socket->peerPort()) + "\"");
        connect(socket, &QTcpSocket::readyRead, this, [this, id] {
            auto it = clients.find(id);
            if (it != clients.end())
                Read(it->second);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { Finish(id, "peer closed"); });
        if (options.dropAfterSeconds > 0) {
            // This timer is not cancelled when the client leaves earlier. Ids are not reused, so
            // it cannot hit a later client.
            QTimer::singleShot(options.dropAfterSeconds * 1000, this,
                               [this, id] { Finish(id, "dropped (--drop-after)"); });
        }
    }
}

// Finish erases the entry that client refers to, so nothing may touch client after calling it.
void SimServer::Read(Client& client) {
    std::vector<uint8_t> out;
    char buffer[65536];
    while (client.socket->bytesAvailable() > 0 && !client.session->WantsClose()) {
        const qint64 n = client.socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        client.session->Receive(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n),
                                out);
        if (!out.empty()) {
            client.socket->write(reinterpret_cast<const char*>(out.data()),
                                 static_cast<qint64>(out.size()));
            out.clear();
        }
        // Checked after each write, so a client that sends requests without reading answers cannot
        // make the buffer grow without end.
        if (client.socket->bytesToWrite() > kMaxUnsent) {
            Finish(client.id, "client does not read");
            return;
        }
    }
    if (client.session->WantsClose()) {
        // Pushes out what the socket will take now, such as the answer to a rejected login, before
        // the connection is closed.
        client.socket->flush();
        Finish(client.id, client.session->CloseReason());
    }
}

// Can be reached from a closed peer, the drop timer or Read; the first call wins and later ones
// return at the lookup. why goes unescaped into a JSON string, so it must hold no quotes or
// backslashes.
void SimServer::Finish(int id, const char* why) {
    auto it = clients.find(id);
    if (it == clients.end())
        return;
    Client& c = it->second;
    std::fprintf(stderr,
                 "pontix-sim: client %d %s:%u: login %s, %d frames in, %d out, %s after %.1f s\n",
                 id, qPrintable(c.socket->peerAddress().toString()), c.socket->peerPort(),
                 c.session->LoggedIn() ? "ok" : (c.session->LoginRejected() ? "rejected" : "none"),
                 c.session->FramesIn(), c.session->FramesOut(), why,
                 static_cast<double>(c.since.elapsed()) / 1000.0);
    Log(id, std::string("\"event\":\"close\",\"reason\":\"") + why + "\"");
    // Kept aside because erasing the entry destroys the session and the struct that holds this
    // pointer.
    QTcpSocket* socket = c.socket;
    clients.erase(it);
    // Must come before disconnectFromHost, whose disconnected signal would otherwise call back
    // into this object.
    socket->disconnect(this);
    socket->disconnectFromHost();
    // Deferred because Finish may be running inside a signal of this very socket.
    socket->deleteLater();
}

// Writes one JSON object per line. fields must be ready-made members without outer braces, for
// example "event":"listening","port":5000, with strings already escaped.
void SimServer::Log(int client, const std::string& fields) {
    if (!logFile.isOpen())
        return;
    const std::string line = "{\"t\":" + std::to_string(QDateTime::currentMSecsSinceEpoch()) +
                             ",\"client\":" + std::to_string(client) + "," + fields + "}\n";
    logFile.write(line.data(), static_cast<qint64>(line.size()));
    // Flushed line by line so the log can be followed while the simulator runs.
    logFile.flush();
}

}  // namespace pontix
