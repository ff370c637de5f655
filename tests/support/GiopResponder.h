/*
 * Plays the server end of GIOP over a loopback connection. The worker thread accepts a client,
 * reads a message, parses its header with Reader, records a GiopRequest, calls the handler and
 * sends the reply built with CdrWriter. It serves one connection at a time, so a second client
 * waits until the first connection ends. The handler runs on the worker while tests call Requests
 * from their own thread, and the mutex guards the lists that both sides use.
 */
#pragma once

// A raw GIOP server on 127.0.0.1 in its own thread: it answers LocateRequests
// with OBJECT_HERE and hands each Request to a handler that builds the reply,
// so that tests can see the exact request bytes and send malformed replies.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kolt::test {

// CDR encoding in little-endian, aligned relative to the GIOP message start.
class CdrWriter {
public:
    // The base is the offset at which these bytes will stand in the message, 12 being the length
    // of the GIOP header. It matters for Align(8): an empty writer then gets 4 zero bytes, to
    // reach offset 16.
    explicit CdrWriter(size_t base = 12) : base(base) {}
    void Align(size_t n) {
        while ((base + bytes.size()) % n)
            bytes.push_back(0);
    }
    // Pads to a multiple of 4 first, then writes the low byte first: 1 becomes 01 00 00 00.
    CdrWriter& ULong(uint32_t v) {
        Align(4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    CdrWriter& Octet(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    CdrWriter& String(const std::string& s) {
        // The length counts the closing zero byte, so "abc" is written as 4, the three letters and
        // a zero.
        ULong(static_cast<uint32_t>(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    // Adds neither length nor padding, so a test can build malformed data with it.
    CdrWriter& Raw(const std::vector<uint8_t>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    size_t base;
};

struct GiopRequest {
    int minor = 0;
    // The byte order the client used; the body is kept as received and must be decoded with it.
    bool littleEndian = true;
    uint32_t requestId = 0;
    std::string operation;
    std::vector<uint8_t> objectKey;
    std::vector<uint8_t> body;  // the marshalled parameters
    // Byte i of the body stood at bodyOffset + i in the message, and alignment must be worked out
    // from that sum.
    size_t bodyOffset = 0;      // offset of body in the message (for alignment)
};

// What to send back: a reply status and the body after the reply header, or
// `cut` bytes less than that.
struct GiopReply {
    uint32_t status = 0;  // 0 NO_EXCEPTION, 1 USER_EXCEPTION
    // May be left empty, and the reply then ends after its header.
    std::function<void(CdrWriter&)> body;
};

class GiopResponder {
public:
    using Handler = std::function<GiopReply(const GiopRequest&)>;

    // Port 0 lets the system choose a free port. It is read back and the socket is listening
    // before the constructor returns, so a client can connect at once. State that the handler
    // shares with the test needs its own locking.
    explicit GiopResponder(Handler handler) : handler(std::move(handler)) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener, 8);
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        worker = std::thread([this] { Serve(); });
    }
    ~GiopResponder() {
        // Set before the shutdowns, so that the worker finds it set when it wakes from a blocked
        // call; the join below waits for the worker to finish.
        stop = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int c : connections)
                shutdown(c, SHUT_RDWR);
        }
        worker.join();
    }
    uint16_t Port() const { return port; }
    // Returns a copy made under the lock, which stays valid while the worker adds more.
    std::vector<GiopRequest> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    // Reads every message and answers none: a peer that accepts and hangs.
    std::atomic<bool> silent{false};

private:
    // One recv may bring less than asked for, so it loops until n bytes are there. A close or
    // error midway gives false.
    static bool ReadAll(int fd, uint8_t* out, size_t n) {
        while (n > 0) {
            const ssize_t got = recv(fd, out, n, 0);
            if (got <= 0)
                return false;
            out += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    static void SendAll(int fd, const std::vector<uint8_t>& b) {
        size_t at = 0;
        while (at < b.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, where
            // SIGPIPE would end the test program.
            const ssize_t n = send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += static_cast<size_t>(n);
        }
    }

    // Reads the CDR of the request header, in the sender's byte order.
    struct Reader {
        const std::vector<uint8_t>& m;
        bool le;
        // Counts from the start of the message, past the 12-byte header, so that Align works on
        // true message offsets.
        size_t at = 12;
        // Once false it stays false, which lets the parser read on and check a single time at the
        // end.
        bool ok = true;
        // Rounds up to a multiple of n: for 4, 13 becomes 16 and 16 stays.
        void Align(size_t n) { at = (at + n - 1) / n * n; }
        uint32_t ULong() {
            Align(4);
            if (at + 4 > m.size()) {
                ok = false;
                return 0;
            }
            uint32_t v =
                le ? (m[at] | m[at + 1] << 8 | m[at + 2] << 16 | uint32_t(m[at + 3]) << 24)
                   : (uint32_t(m[at]) << 24 | m[at + 1] << 16 | m[at + 2] << 8 | m[at + 3]);
            at += 4;
            return v;
        }
        uint16_t UShort() {
            Align(2);
            if (at + 2 > m.size()) {
                ok = false;
                return 0;
            }
            uint16_t v = le ? uint16_t(m[at] | m[at + 1] << 8) : uint16_t(m[at] << 8 | m[at + 1]);
            at += 2;
            return v;
        }
        std::vector<uint8_t> Octets(size_t n) {
            if (!ok || at + n > m.size()) {
                ok = false;
                return {};
            }
            std::vector<uint8_t> v(m.begin() + at, m.begin() + at + n);
            at += n;
            return v;
        }
        void SkipContexts() {
            const uint32_t count = ULong();
            // Testing ok stops the loop at the end of a truncated message, however large the count
            // it claims.
            for (uint32_t i = 0; ok && i < count; ++i) {
                ULong();
                Octets(ULong());
            }
        }
    };

    std::vector<uint8_t> Message(int minor, uint8_t type, const std::vector<uint8_t>& body) {
        // The flag byte 1 marks little-endian, the order CdrWriter uses, whatever order the client
        // sent. The length that follows leaves out these 12 header bytes.
        std::vector<uint8_t> m{'G', 'I', 'O', 'P', 1, static_cast<uint8_t>(minor), 1, type};
        const uint32_t n = static_cast<uint32_t>(body.size());
        for (int i = 0; i < 4; ++i)
            m.push_back(static_cast<uint8_t>(n >> (8 * i)));
        m.insert(m.end(), body.begin(), body.end());
        return m;
    }

    void Serve() {
        while (!stop) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                connections.push_back(fd);
            }
            while (!stop) {
                std::vector<uint8_t> m(12);
                if (!ReadAll(fd, m.data(), 12) || std::memcmp(m.data(), "GIOP", 4) != 0)
                    break;
                // The lowest flag bit gives the byte order, which already applies to the size
                // field.
                const bool le = m[6] & 1;
                const uint32_t size = le ? (m[8] | m[9] << 8 | m[10] << 16 | uint32_t(m[11]) << 24)
                                         : (uint32_t(m[8]) << 24 | m[9] << 16 | m[10] << 8 | m[11]);
                // Checked before the buffer grows, so a bad size cannot force a huge allocation.
                // Exactly 1 MiB still passes; more ends the connection.
                if (size > (1u << 20))
                    break;
                m.resize(12 + size);
                if (!ReadAll(fd, m.data() + 12, size))
                    break;
                const int minor = m[5];
                const uint8_t type = m[7];
                // Comes after the full read, so the client's bytes are consumed, but nothing is
                // recorded or answered.
                if (silent)
                    continue;
                Reader r{m, le};
                if (type == 3) {  // LocateRequest: the object is here
                    const uint32_t id = r.ULong();
                    CdrWriter w;
                    w.ULong(id).ULong(1);
                    SendAll(fd, Message(minor, 4, w.bytes));
                    continue;
                }
                if (type != 0)
                    continue;
                GiopRequest req;
                req.minor = minor;
                req.littleEndian = le;
                if (minor >= 2) {
                    req.requestId = r.ULong();
                    r.Octets(4);  // response flags and reserved
                    // Only addressing by object key, value 0, is handled; another kind ends the
                    // connection.
                    if (r.UShort() != 0)
                        break;
                    req.objectKey = r.Octets(r.ULong());
                    req.operation = reinterpret_cast<const char*>(r.Octets(r.ULong()).data());
                    r.SkipContexts();
                    // From minor version 2 on, parameters start at a multiple of 8, so a header
                    // ending at 61 puts them at 64. Without parameters there is no padding to
                    // skip.
                    if (r.at < m.size())
                        r.Align(8);
                } else {
                    // Older versions put the contexts before the request id.
                    r.SkipContexts();
                    req.requestId = r.ULong();
                    // Version 1.1 has three reserved bytes after the response flag, 1.0 has none;
                    // the next ULong aligns itself.
                    r.Octets(minor == 1 ? 4 : 1);
                    req.objectKey = r.Octets(r.ULong());
                    const auto op = r.Octets(r.ULong());
                    req.operation = op.empty() ? "" : reinterpret_cast<const char*>(op.data());
                    r.Octets(r.ULong());  // principal
                }
                if (!r.ok)
                    break;
                // Aligning can step past the end: 61 becomes 64 in a message of 62 bytes. The
                // clamp then leaves an empty body.
                req.bodyOffset = std::min(r.at, m.size());
                req.body.assign(m.begin() + req.bodyOffset, m.end());
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Recorded before the handler runs, so a test can see a request that is still
                    // being handled. The lock is released by then, and the handler may call
                    // Requests itself.
                    requests.push_back(req);
                }
                const GiopReply reply = handler(req);
                CdrWriter w;
                if (minor >= 2) {
                    w.ULong(req.requestId).ULong(reply.status).ULong(0);
                    // Header and three words make 24 bytes, already a multiple of 8, so this adds
                    // padding only if the fields above change.
                    w.Align(8);
                } else {
                    w.ULong(0).ULong(req.requestId).ULong(reply.status);
                }
                if (reply.body)
                    reply.body(w);
                SendAll(fd, Message(minor, 1, w.bytes));
            }
            close(fd);
        }
    }

    Handler handler;
    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<int> connections;
    std::vector<GiopRequest> requests;
    // Started last in the constructor, once the listener and port are set, and joined in the
    // destructor before the members it uses go away.
    std::thread worker;
};

}  // namespace kolt::test
