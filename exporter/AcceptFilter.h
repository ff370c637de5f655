#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>

namespace kolt {

// What the HTTP server's accept lets through: a client address holding its
// share of the connections already gets no more, and when the process has
// no descriptor left a spare one kept for the purpose takes the connection
// to refuse it, so the listening socket never stays readable with nothing
// taken (the server's accept loop would spin); the refused connection's
// descriptor, ended, is the next spare. The kernel's send buffer of a
// connection let through is bounded. A refused connection gets a
// 503 on plain HTTP, a close on TLS. Linked in place of the server's
// accept(); one per process, for the listening port it is given.
class AcceptFilter {
public:
    enum class Reason { ClientLimit, Descriptors };
    static constexpr int kReasons = 2;
    static const char* ReasonName(Reason reason);

    // From now on, connections to this local port are filtered; perClient 0:
    // no share per address. Keeps the spare descriptor, until Unwatch.
    static void Watch(int port, int perClient, bool tls);
    static void Unwatch();
    static uint64_t Refused(Reason reason);

    // The server's accept() goes here.
    static int Accept(int listener, sockaddr* address, socklen_t* length);
};

}  // namespace kolt
