#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kolt::test {

// A TCP client of its own making, on a loopback address of its choosing
// (127.0.0.2 is another client address than 127.0.0.1), with a receive
// buffer as small as asked: what a hostile client holds.
class RawClient {
public:
    RawClient(quint16 port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                    ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawClient() { ::close(fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Send(const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Up to max bytes, waiting at most ms for the first; 0 at the end, -1
    // when nothing came in time.
    ssize_t Receive(std::string& into, size_t max, int ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return -1;
        std::string part(max, '\0');
        const ssize_t n = ::recv(fd, part.data(), max, 0);
        if (n > 0)
            into.append(part.data(), static_cast<size_t>(n));
        return n < 0 ? 0 : n;
    }

    int fd = -1;
    bool connected = false;
};

}  // namespace kolt::test
