/*
 * Turns received bytes into a list of events: CR-ended lines until the login answer,
 * length-prefixed frames after it. Receive appends to buf, then Split and Frames consume from its
 * front, so an unfinished line or frame waits there for the next call. Split sets binaryMode, and
 * bytes behind the answer reach Frames within the same call.
 */
#pragma once

// A literal implementation of the receive path (moves the buffer after each
// LF, each line and each frame), with the link's two decisions on overlong
// lines and on an LF after the login answer. Used to check the real client,
// which compacts in one pass, event for event.

#include <cstdint>
#include <cstring>
#include <vector>

namespace kolt::test {

struct RefEvent {
    int type;
    std::vector<uint8_t> payload;
    bool operator==(const RefEvent&) const = default;
};

class ReferenceLink {
public:
    std::vector<RefEvent> events;
    uint8_t buf[10000];
    int rxCount = 0;
    bool binaryMode = false;
    bool discarding = false;
    bool lfAfterAnswer = false;

    void Receive(const uint8_t* data, int n) {
        if (n <= 0)
            return;
        int start = 0;
        if (lfAfterAnswer) {
            lfAfterAnswer = false;
            if (data[0] == 0x0A)
                start = 1;
        }
        // Nothing here bounds the copy: the caller must pass no more than the room left in buf.
        std::memcpy(buf + rxCount, data + start, n - start);
        rxCount += n - start;
        if (!binaryMode)
            Split();
        if (binaryMode)
            Frames();
    }

private:
    void Split() {
        int i = 0, s = 0;
        while (i < rxCount && !binaryMode) {
            if (buf[i] == 0x0A) {
                // The next byte moves into place i, so i must not advance.
                std::memmove(buf + i, buf + i + 1, rxCount - i - 1);
                --rxCount;
                continue;
            }
            if (buf[i] == 0x0D) {
                int len = i - s;
                // The tail of an overlong line ends here without an event, even if it reads like a
                // login answer.
                if (discarding) {
                    discarding = false;
                } else if (len >= 13 && std::memcmp(buf + s, "BINARYMODE-OK", 13) == 0) {
                    binaryMode = true;
                    events.push_back({8, {}});
                } else if (len >= 13 && std::memcmp(buf + s, "BINARYMODE-ER", 13) == 0) {
                    binaryMode = true;
                    events.push_back({9, {}});
                } else {
                    std::vector<uint8_t> p(buf + s, buf + i);
                    p.push_back(0);
                    events.push_back({6, p});
                }
                ++i;
                if (i < rxCount && buf[i] == 0x0A) {
                    ++i;
                } else if (i == rxCount && binaryMode) {
                    // The answer's LF may come with the next call; left in, it would be read as
                    // the low byte of a frame length.
                    lfAfterAnswer = true;
                }
                s = i;
                continue;
            }
            ++i;
        }
        std::memmove(buf, buf + s, rxCount - s);
        rxCount -= s;
        // A full buffer without a CR is dropped, and so is the rest of that line.
        if (!binaryMode && rxCount == 10000) {
            rxCount = 0;
            discarding = true;
        }
    }
    void Frames() {
        while (rxCount >= 2) {
            // Low byte first: 03 00 41 42 43 is a payload of 3 bytes, and 5 bytes leave the
            // buffer. A zero length is consumed without an event.
            int len = buf[0] | (buf[1] << 8);
            if (len > 320) {
                events.push_back({5, {}});
                rxCount = 0;
                return;
            }
            if (rxCount < len + 2)
                return;
            if (len >= 1)
                events.push_back({7, std::vector<uint8_t>(buf + 2, buf + 2 + len)});
            std::memmove(buf, buf + len + 2, rxCount - len - 2);
            rxCount -= len + 2;
        }
    }
};

}  // namespace kolt::test
