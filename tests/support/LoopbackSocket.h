#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kolt::test {

// A TCP socket bound to a free port of 127.0.0.1, held while it lives.
// Bound only, it refuses every connection. Listening with a backlog of 0 and
// one connection queued (Fill), later connections stay under way.
class LoopbackSocket {
public:
    enum Mode { kRefusing, kNeverAccepting };
    explicit LoopbackSocket(Mode mode) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (mode == kNeverAccepting) {
            listen(fd, 0);
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
    }
    ~LoopbackSocket() {
        if (filler >= 0)
            close(filler);
        close(fd);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    uint16_t Port() const { return port; }

private:
    int fd = -1;
    int filler = -1;
    uint16_t port = 0;
};

}  // namespace kolt::test
