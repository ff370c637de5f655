// The accept filter with no descriptor left, in process: each connection is
// refused while the soft limit follows what the process holds at the moment
// the client sees its answer (as a limit set then, or another thread's open,
// would).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>

#include "AcceptFilter.h"

namespace kolt::test {
namespace {

// The lowest descriptor number not open, found without opening one.
int LowestFree() {
    int fd = 0;
    while (::fcntl(fd, F_GETFD) != -1)
        ++fd;
    return fd;
}

// No descriptor left to open: the soft limit at the lowest free number.
void HoldNoneFree() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(LowestFree());
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs on this thread when a client socket gets data or its end: in the
// filter's call, right after the step that sent it.
void OnClientSignal(int) {
    const int saved = errno;
    HoldNoneFree();
    errno = saved;
}

// What a client has been sent, waiting up to 5 s for its first bytes.
std::string Received(int client) {
    pollfd readable{client, POLLIN, 0};
    for (int tries = 0; tries < 50 && ::poll(&readable, 1, 100) <= 0; ++tries) {
    }
    char answer[64] = {};
    const ssize_t n = ::recv(client, answer, sizeof answer, MSG_DONTWAIT);
    return std::string(answer, n > 0 ? static_cast<size_t>(n) : 0);
}

// A listening socket on 127.0.0.1 and the limit as it was, put back after.
class AcceptFilterNoDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        ::getrlimit(RLIMIT_NOFILE, &before);
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 16), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        self = address;
        struct sigaction action {};
        action.sa_handler = &OnClientSignal;
        action.sa_flags = SA_RESTART;
        ::sigemptyset(&action.sa_mask);
        ASSERT_EQ(::sigaction(SIGIO, &action, &previous), 0);
    }
    void TearDown() override {
        ::setrlimit(RLIMIT_NOFILE, &before);
        AcceptFilter::Unwatch();
        for (const int c : clients) {
            if (c >= 0)
                ::close(c);
        }
        ::close(listener);
        ::sigaction(SIGIO, &previous, nullptr);
    }

    // A client socket that signals this thread when it gets data or an end.
    int SignallingClient() {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::gettid())};
        if (c >= 0 && (::fcntl(c, F_SETOWN_EX, &owner) != 0 ||
                       ::fcntl(c, F_SETFL, ::fcntl(c, F_GETFL) | O_ASYNC) != 0)) {
            ::close(c);
            return -1;
        }
        return c;
    }

    rlimit before{};
    struct sigaction previous {};
    int listener = -1;
    sockaddr_in self{};
    std::array<int, 3> clients{-1, -1, -1};
};

TEST_F(AcceptFilterNoDescriptors, EveryConnectionIsRefusedWhileTheLimitFollowsTheProcess) {
    AcceptFilter::Watch(ntohs(self.sin_port), 0, false);
    for (int& c : clients) {
        c = SignallingClient();
        ASSERT_GE(c, 0);
    }
    const uint64_t refusedBefore = AcceptFilter::Refused(AcceptFilter::Reason::Descriptors);
    const std::string refusal = "HTTP/1.1 503 ";
    for (size_t i = 0; i < clients.size(); ++i) {
        HoldNoneFree();
        ASSERT_EQ(::connect(clients[i], reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
        EXPECT_EQ(AcceptFilter::Accept(listener, nullptr, nullptr), -1);
        EXPECT_EQ(Received(clients[i]).rfind(refusal, 0), 0u)
            << "connection " << i + 1 << " got no refusal";
    }
    EXPECT_EQ(AcceptFilter::Refused(AcceptFilter::Reason::Descriptors) - refusedBefore,
              clients.size());

    // With descriptors again, a connection is let through.
    ::setrlimit(RLIMIT_NOFILE, &before);
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(c, 0);
    ASSERT_EQ(::connect(c, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
    const int accepted = AcceptFilter::Accept(listener, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    if (accepted >= 0)
        ::close(accepted);
    ::close(c);
}

// A descriptor below the spare closes (one the process had before), a
// connection is served and closed, and then nothing is left: the served
// connection's number, now free, is the lowest, and the spare must be below it.
TEST_F(AcceptFilterNoDescriptors, AConnectionServedBelowTheSpareLeavesItUsable) {
    for (int& c : clients) {
        c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(c, 0);
    }
    const int earlier = ::dup(listener);
    ASSERT_GE(earlier, 0);
    AcceptFilter::Watch(ntohs(self.sin_port), 0, false);
    ::close(earlier);
    ASSERT_EQ(::connect(clients[0], reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
    const int served = AcceptFilter::Accept(listener, nullptr, nullptr);
    ASSERT_GE(served, 0);
    ::close(served);

    HoldNoneFree();
    ASSERT_EQ(::connect(clients[1], reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
    EXPECT_EQ(AcceptFilter::Accept(listener, nullptr, nullptr), -1);
    EXPECT_EQ(Received(clients[1]).rfind("HTTP/1.1 503 ", 0), 0u) << "no refusal";
}

}  // namespace
}  // namespace kolt::test
