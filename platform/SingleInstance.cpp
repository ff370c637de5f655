/*
 * Uses a local socket, named after user and title, to find and wake an instance that already runs.
 * A starting program should call AskRunningToFront first and Serve only when that says false,
 * because Serve removes a socket name it cannot listen on. In the serving instance each connection
 * reaches Accept, which emits FrontRequested and hangs up, and that hang-up is the answer the
 * asker waits for.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kolt {

namespace {
constexpr char kFrontRequest[] = "front\n";
constexpr int kNameHashChars = 24;
}  // namespace

SingleInstance::SingleInstance(const QString& title, QObject* parent)
    : QObject(parent), name(SocketName(title)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketName(const QString& title) {
    QString user;
#ifndef _WIN32
    user = QString::number(getuid());
#else
    user = qEnvironmentVariable("USERNAME");
#endif
    // The title may hold characters or a length a socket name cannot, so 24 hex digits of its
    // hash, 96 bits, stand in for it.
    const QByteArray hash =
        QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString("kolt-linewise-%1-%2").arg(user, QString::fromLatin1(hash.left(kNameHashChars)));
}

bool SingleInstance::AskRunningToFront(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kFrontRequest);
    socket.waitForBytesWritten(timeoutMs);
    // The running instance answers by closing; a dead end point does not.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::Serve() {
    if (server != nullptr)
        return true;
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Nobody answered at that name: a crashed instance's socket file.
        QLocalServer::removeServer(name);
        if (!server->listen(name))
            return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return true;
}

void SingleInstance::Accept() {
    while (QLocalSocket* peer = server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // The first letter alone is enough, so a request that arrives in pieces still counts.
            if (peer->readAll().contains(kFrontRequest[0]))
                emit FrontRequested();
            peer->disconnectFromServer();
        });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
}

}  // namespace kolt
