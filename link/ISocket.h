#pragma once

#include <cstdint>
#include <string>

namespace kolt {

// Notifications a socket delivers on the window's thread.
class ISocketListener {
public:
    virtual ~ISocketListener() = default;
    virtual void OnConnect(int error) = 0;
    virtual void OnReceive(int error) = 0;
    virtual void OnClose(int error) = 0;
};

// The few operations the link needs of a non-blocking TCP socket.
class ISocket {
public:
    virtual ~ISocket() = default;
    virtual void SetListener(ISocketListener* listener) = 0;
    // Starts an asynchronous connect; false when it fails at once (no
    // notification follows then).
    virtual bool Connect(const std::string& host, uint16_t port) = 0;
    // Returns the number of bytes taken, or -1.
    virtual int Send(const uint8_t* data, int length) = 0;
    // Returns the number of bytes read (0 when none), or -1 on failure.
    virtual int Receive(uint8_t* buffer, int capacity) = 0;
    virtual void Close() = 0;
};

}  // namespace kolt
