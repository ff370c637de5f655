#pragma once

#include <QObject>
#include <QTcpSocket>

#include "link/ISocket.h"

namespace kolt {

// ISocket over QTcpSocket. Notifications arrive on the thread that owns the
// object (the GUI thread). Writes are buffered by QTcpSocket, so a frame the
// kernel takes only in part is sent in full later.
class QtTcpSocket : public QObject, public ISocket {
    Q_OBJECT
public:
    explicit QtTcpSocket(QObject* parent = nullptr);
    ~QtTcpSocket() override;

    // The code OnConnect gets for a failed connect: never 0.
    static constexpr int kUnknownConnectError = -1;
    static int ConnectErrorCode(QAbstractSocket::SocketError error);

    void SetListener(ISocketListener* listener) override;
    bool Connect(const std::string& host, uint16_t port) override;
    int Send(const uint8_t* data, int length) override;
    int Receive(uint8_t* buffer, int capacity) override;
    void Close() override;

private:
    void HandleConnected();
    void HandleError(QAbstractSocket::SocketError error);
    void HandleReadyRead();
    void HandleDisconnected();

    QTcpSocket socket;
    ISocketListener* listener = nullptr;
    enum class State { Idle, Connecting, Connected, Closed } state = State::Idle;
};

}  // namespace kolt
