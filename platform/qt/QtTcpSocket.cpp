#include "platform/qt/QtTcpSocket.h"

#include "link/LinkProtocol.h"

namespace kolt {

QtTcpSocket::QtTcpSocket(QObject* parent) : QObject(parent) {
    // Qt reads no more from the kernel than the link can hold: a flooding
    // peer is held back by TCP, and each notification turns at most one
    // buffer's worth into events before the event loop runs again.
    socket.setReadBufferSize(protocol::kRxBufferSize);
    connect(&socket, &QTcpSocket::connected, this, &QtTcpSocket::HandleConnected);
    connect(&socket, &QTcpSocket::errorOccurred, this, &QtTcpSocket::HandleError);
    connect(&socket, &QTcpSocket::readyRead, this, &QtTcpSocket::HandleReadyRead);
    connect(&socket, &QTcpSocket::disconnected, this, &QtTcpSocket::HandleDisconnected);
}

QtTcpSocket::~QtTcpSocket() {
    listener = nullptr;
    socket.disconnect(this);
    socket.abort();
}

void QtTcpSocket::SetListener(ISocketListener* newListener) {
    listener = newListener;
}

bool QtTcpSocket::Connect(const std::string& host, uint16_t port) {
    if (state != State::Idle) {
        return false;
    }
    state = State::Connecting;
    socket.connectToHost(QString::fromStdString(host), port);
    return true;
}

int QtTcpSocket::Send(const uint8_t* data, int length) {
    if (state != State::Connected) {
        return -1;
    }
    return static_cast<int>(socket.write(reinterpret_cast<const char*>(data), length));
}

int QtTcpSocket::Receive(uint8_t* buffer, int capacity) {
    if (capacity <= 0) {
        return 0;
    }
    return static_cast<int>(socket.read(reinterpret_cast<char*>(buffer), capacity));
}

void QtTcpSocket::Close() {
    state = State::Closed;
    socket.abort();
}

int QtTcpSocket::ConnectErrorCode(QAbstractSocket::SocketError error) {
    // Qt's errors count from 0, its unknown error is -1: neither may read as
    // the 0 of a successful connect.
    const int code = static_cast<int>(error);
    return code >= 0 ? code + 1 : kUnknownConnectError;
}

void QtTcpSocket::HandleConnected() {
    state = State::Connected;
    if (listener) {
        listener->OnConnect(0);
    }
}

void QtTcpSocket::HandleError(QAbstractSocket::SocketError error) {
    if (state == State::Connecting) {
        state = State::Closed;
        if (listener) {
            listener->OnConnect(ConnectErrorCode(error));
        }
    }
    // Errors on an open connection end in disconnected(), reported there.
}

void QtTcpSocket::HandleReadyRead() {
    // Like a level-triggered read notification: keep telling the listener
    // while bytes wait and it takes some.
    qint64 before = socket.bytesAvailable();
    while (listener && before > 0) {
        listener->OnReceive(0);
        const qint64 after = socket.bytesAvailable();
        if (after >= before) {
            break;
        }
        before = after;
    }
}

void QtTcpSocket::HandleDisconnected() {
    if (state != State::Connected) {
        return;
    }
    state = State::Closed;
    if (listener) {
        listener->OnClose(0);
    }
}

}  // namespace kolt
