/*
 * Replaces the network beneath a client with memory that a test can fill and read. The client owns
 * the FakeSocket, the test keeps the Shared block, and both work on the same state. Deliver queues
 * bytes and notifies the listener, Receive hands them out, and Send appends to what the test later
 * examines. EventLog stands at the client's other end and collects the events it posts.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/ILinkEventSink.h"
#include "link/ISocket.h"
#include "link/StationCodec.h"

namespace kolt::test {

using Bytes = std::vector<uint8_t>;

inline Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes Frame(const Bytes& record) {
    return StationCodec::Frame(record);
}

// A scripted byte source: each Deliver() is one read notification's worth of
// bytes; whatever the client does not take stays for the next Receive.
class FakeSocket : public ISocket {
public:
    // Held by shared_ptr, so a test can still read sent and closed after the client has destroyed
    // its socket.
    struct Shared {
        ISocketListener* listener = nullptr;
        Bytes pending;
        Bytes sent;
        std::string connectHost;
        uint16_t connectPort = 0;
        bool connectResult = true;
        bool closed = false;
        // How many coming Receive calls return -1; the pending bytes stay queued meanwhile.
        int failNextReceive = 0;
    };
    explicit FakeSocket(std::shared_ptr<Shared> shared) : s(std::move(shared)) {}
    void SetListener(ISocketListener* l) override { s->listener = l; }
    bool Connect(const std::string& host, uint16_t port) override {
        s->connectHost = host;
        s->connectPort = port;
        return s->connectResult;
    }
    // Takes the whole buffer at once, so partial sends do not occur here.
    int Send(const uint8_t* data, int length) override {
        s->sent.insert(s->sent.end(), data, data + length);
        return length;
    }
    int Receive(uint8_t* buffer, int capacity) override {
        if (s->failNextReceive > 0) {
            --s->failNextReceive;
            return -1;
        }
        // With 10 bytes pending and a capacity of 4, successive calls return 4, 4, 2 and then 0.
        const int n = std::min<int>(capacity, static_cast<int>(s->pending.size()));
        std::copy_n(s->pending.begin(), n, buffer);
        s->pending.erase(s->pending.begin(), s->pending.begin() + n);
        return n;
    }
    void Close() override { s->closed = true; }

private:
    std::shared_ptr<Shared> s;
};

// Queues the bytes and notifies like a level-triggered socket: again while
// bytes wait and the client takes some.
inline void Deliver(FakeSocket::Shared& s, const Bytes& bytes) {
    s.pending.insert(s.pending.end(), bytes.begin(), bytes.end());
    size_t before = s.pending.size();
    // The listener is looked up again on each round because a callback may change it. A round that
    // takes nothing ends the loop, which would otherwise spin for ever; the bytes left wait for
    // the next Deliver.
    while (s.listener && before > 0) {
        s.listener->OnReceive(0);
        if (s.pending.size() >= before)
            break;
        before = s.pending.size();
    }
}

class EventLog : public ILinkEventSink {
public:
    void PostLinkEvent(int notifyId, std::unique_ptr<LinkEvent> event) override {
        // Both lists grow together, so ids[i] belongs to events[i].
        ids.push_back(notifyId);
        events.push_back(std::move(event));
    }
    std::vector<int> Types() const {
        std::vector<int> t;
        for (const auto& e : events)
            t.push_back(e->type);
        return t;
    }
    std::vector<int> ids;
    std::vector<std::unique_ptr<LinkEvent>> events;
};

}  // namespace kolt::test
