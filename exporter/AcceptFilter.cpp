#include "AcceptFilter.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" int __real_accept(int listener, sockaddr* address, socklen_t* length);

// The linker's --wrap=accept sends the server's calls here.
extern "C" int __wrap_accept(int listener, sockaddr* address, socklen_t* length) {
    return kolt::AcceptFilter::Accept(listener, address, length);
}

namespace kolt {

namespace {

constexpr char kRefusal[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 1\r\n"
    "Connection: close\r\n\r\n";

// What the kernel holds of an answer for its reader: a reader that takes
// nothing keeps the worker waiting once this is full, where the minimum
// rate applies, rather than parking megabytes per connection.
constexpr int kSendBuffer = 128 * 1024;

// One connection let through: still held while its descriptor is a socket
// connected to the same peer.
struct Held {
    int fd;
    sockaddr_storage peer;
    socklen_t peerLength;
};

std::mutex lock;
int watchedPort = 0;
int share = 0;
bool plain = true;
int spare = -1;
std::vector<Held> held;
std::atomic<uint64_t> refused[AcceptFilter::kReasons];

int LocalPort(int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
    return -1;
}

// The address part of a peer, without its port.
bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr,
                           sizeof(in6_addr)) == 0;
    }
    return false;
}

bool StillHeld(const Held& h) {
    sockaddr_storage now{};
    socklen_t length = sizeof now;
    return ::getpeername(h.fd, reinterpret_cast<sockaddr*>(&now), &length) == 0 &&
           length == h.peerLength && std::memcmp(&now, &h.peer, length) == 0;
}

// Sends the refusal, when on plain HTTP, and ends the connection for its
// client; the descriptor stays open.
void Answer(int fd, AcceptFilter::Reason reason) {
    if (plain) [[maybe_unused]]
        const ssize_t n = ::send(fd, kRefusal, sizeof kRefusal - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_RDWR);
    refused[static_cast<int>(reason)] += 1;
}

void Refuse(int fd, AcceptFilter::Reason reason) {
    Answer(fd, reason);
    ::close(fd);
}

// When the process has no descriptor left and the spare is gone (taken by
// another thread in the moment it was free, or beyond a lowered limit), the
// connection stays queued and the listening socket readable: the server's
// accept loop waits this long between tries rather than spinning.
constexpr useconds_t kNoSparePause = 10 * 1000;

}  // namespace

const char* AcceptFilter::ReasonName(Reason reason) {
    return reason == Reason::ClientLimit ? "client_limit" : "descriptors";
}

void AcceptFilter::Watch(int port, int perClient, bool tls) {
    std::lock_guard<std::mutex> hold(lock);
    watchedPort = port;
    share = perClient;
    plain = !tls;
    held.clear();
    if (spare < 0)
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void AcceptFilter::Unwatch() {
    std::lock_guard<std::mutex> hold(lock);
    watchedPort = 0;
    held.clear();
    if (spare >= 0)
        ::close(spare);
    spare = -1;
}

uint64_t AcceptFilter::Refused(Reason reason) {
    return refused[static_cast<int>(reason)].load();
}

int AcceptFilter::Accept(int listener, sockaddr* address, socklen_t* length) {
    std::unique_lock<std::mutex> hold(lock);
    // The spare goes down into any lower free number before the connection
    // takes one: every connection let through is above it, so no descriptor
    // closed later leaves the process with free numbers below the spare, all
    // of them beyond a limit lowered to the lowest.
    if (spare >= 0 && watchedPort != 0) {
        const int lower = ::fcntl(spare, F_DUPFD_CLOEXEC, 0);
        if (lower >= 0 && lower < spare) {
            ::close(spare);
            spare = lower;
        } else if (lower >= 0) {
            ::close(lower);
        }
    }
    hold.unlock();
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    const int fd = __real_accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    const int error = errno;
    hold.lock();
    if (watchedPort == 0 || LocalPort(listener) != watchedPort) {
        if (fd >= 0 && address != nullptr && length != nullptr) {
            std::memcpy(address, &peer, std::min<socklen_t>(*length, peerLength));
            *length = peerLength;
        }
        errno = error;
        return fd;
    }
    if (spare < 0)
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error == EMFILE || error == ENFILE) {
            int last = -1;
            if (spare >= 0) {
                ::close(spare);
                last = __real_accept(listener, nullptr, nullptr);
            }
            if (last >= 0) {
                // The refused connection's descriptor is the next spare: its
                // slot is never free for another thread, nor free when the
                // client sees the refusal and the limit may change.
                Answer(last, Reason::Descriptors);
                ::fcntl(last, F_SETFD, FD_CLOEXEC);
                spare = last;
            } else {
                spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (spare < 0) {
                    hold.unlock();
                    ::usleep(kNoSparePause);
                }
            }
        }
        errno = error;
        return -1;
    }
    // A descriptor number handed out again was closed: its entry is gone.
    int same = 0;
    for (size_t i = 0; i < held.size();) {
        const bool mine = SameHost(held[i].peer, peer);
        if (held[i].fd == fd || ((mine || held.size() > 1024) && !StillHeld(held[i]))) {
            held[i] = held.back();
            held.pop_back();
            continue;
        }
        same += mine ? 1 : 0;
        ++i;
    }
    if (share > 0 && same >= share) {
        Refuse(fd, Reason::ClientLimit);
        errno = ECONNABORTED;
        return -1;
    }
    held.push_back({fd, peer, peerLength});
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    if (address != nullptr && length != nullptr) {
        std::memcpy(address, &peer, std::min<socklen_t>(*length, peerLength));
        *length = peerLength;
    }
    return fd;
}

}  // namespace kolt
