#pragma once

// A hostile station on 127.0.0.1 in its own thread: it accepts one client,
// reads its login line, optionally answers it, then writes a flood of bytes
// as fast as the client takes them and keeps the connection open.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kolt::test {

class FloodServer {
public:
    // answer: sent after the login line (empty: none); unit: repeated until
    // total bytes have gone.
    FloodServer(std::string answer, std::vector<uint8_t> unit, size_t total)
        : answer(std::move(answer)), unit(std::move(unit)), total(total) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port = ntohs(addr.sin_port);
        worker = std::thread([this] { Run(); });
    }
    ~FloodServer() {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (client >= 0)
            close(client);
        if (listener >= 0)
            close(listener);
    }
    uint16_t Port() const { return port; }
    size_t Written() const { return written; }
    bool Done() const { return done; }

private:
    bool WaitReady(int fd, short events) {
        while (!stop) {
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, 50);
            if (n > 0)
                return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 || (p.revents & events);
            if (n < 0)
                return false;
        }
        return false;
    }
    void Run() {
        if (!WaitReady(listener, POLLIN))
            return;
        client = accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        // The login line ends with LF CR.
        std::string line;
        char c;
        while (WaitReady(client, POLLIN) && recv(client, &c, 1, 0) == 1) {
            line += c;
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\n\r") == 0)
                break;
        }
        if (!answer.empty())
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        std::vector<uint8_t> chunk;
        while (chunk.size() < 65536)
            chunk.insert(chunk.end(), unit.begin(), unit.end());
        while (written < total && WaitReady(client, POLLOUT)) {
            // The stream repeats the unit, so a cut send goes on where it stopped.
            const size_t at = written % chunk.size();
            const size_t n = std::min(chunk.size() - at, total - written);
            const ssize_t sent = send(client, chunk.data() + at, n, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            written += static_cast<size_t>(sent);
        }
        done = true;
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::string answer;
    std::vector<uint8_t> unit;
    size_t total;
    int listener = -1;
    int client = -1;
    uint16_t port = 0;
    std::atomic<size_t> written{0};
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    std::thread worker;
};

}  // namespace kolt::test
