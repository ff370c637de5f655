/*
 * Carries one station connection from text login to binary frames and reports each step as a
 * posted event. Sending is text until EnterBinaryMode has sent the login line, then records only;
 * receiving switches separately, when the answer to the login arrives. Both receive stages share
 * rxBuffer, whose first rxCount bytes are not yet consumed, so bytes read together with the answer
 * pass straight on to the frame stage.
 */
#include "link/CKoltClient.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "link/DefaultStationPassword.h"
#include "link/StationCodec.h"

namespace kolt {

using namespace protocol;

namespace {
// Starts at 1, so the clientId 0 of a fresh LinkEvent matches no client.
std::atomic<uint64_t> nextClientId{1};

// Compares exactly 13 bytes, the length of both answers, so text after them is ignored:
// "BINARYMODE-ERROR" still matches kLoginError.
bool StartsWith(const uint8_t* line, size_t length, const char* prefix) {
    return length >= kAnswerPrefixLength && std::memcmp(line, prefix, kAnswerPrefixLength) == 0;
}
}  // namespace

CKoltClient::CKoltClient(ILinkEventSink* notifyWindow, int notifyId,
                         std::unique_ptr<ISocket> socket)
    : socket(std::move(socket)),
      notifyWindow(notifyWindow),
      notifyId(notifyId),
      clientId(nextClientId.fetch_add(1)) {
    // The parameter of the same name has been moved from by now, hence this->.
    if (this->socket) {
        this->socket->SetListener(this);
    }
}

CKoltClient::~CKoltClient() {
    // The listener goes first, so that closing cannot call back into an object being destroyed.
    if (socket) {
        socket->SetListener(nullptr);
        socket->Close();
    }
}

bool CKoltClient::Connect(const std::string& host, uint16_t port) {
    return socket && socket->Connect(host, port);
}

void CKoltClient::EnterBinaryMode(const std::string& password) {
    if (loginSent) {
        return;
    }
    const std::string used =
        password.size() == kPasswordLength ? password : DefaultStationPassword();
    char line[kMaxLineLength];
    std::snprintf(line, sizeof line, kLoginFormat, used.c_str());
    // Must precede setting loginSent, because SendLine refuses text once the flag is set.
    SendLine(line);
    loginSent = true;
}

void CKoltClient::SendLine(const std::string& text) {
    if (loginSent || text.size() >= static_cast<size_t>(kMaxLineLength) || !socket) {
        return;
    }
    uint8_t wire[kMaxLineLength + 2];
    std::memcpy(wire, text.data(), text.size());
    std::memcpy(wire + text.size(), kLineEndSent, sizeof kLineEndSent);
    socket->Send(wire, static_cast<int>(text.size() + sizeof kLineEndSent));
}

// Needs only the login to have been sent, not answered. A 300-byte record goes out as 2C 01 and
// its bytes, 302 in all.
void CKoltClient::SendRecord(const uint8_t* data, int16_t length) {
    if (!loginSent || length < 1 || length > kMaxSentRecord || !socket) {
        return;
    }
    // Length and record in one call; the socket layer buffers what it cannot
    // send at once, so a frame is never cut.
    uint8_t wire[StationCodec::kFrameHeaderSize + kMaxSentRecord];
    StationCodec::WriteU16(wire, static_cast<uint16_t>(length));
    std::memcpy(wire + StationCodec::kFrameHeaderSize, data, static_cast<size_t>(length));
    socket->Send(wire, static_cast<int>(StationCodec::kFrameHeaderSize) + length);
}

void CKoltClient::OnConnect(int error) {
    binaryMode = false;
    loginSent = false;
    rxCount = 0;
    discardingLine = false;
    lfMayFollowAnswer = false;
    Post(error == 0 ? LE_CONNECTED : LE_CONNECT_FAILED);
}

void CKoltClient::OnClose(int /*error*/) {
    Post(LE_CLOSED);
}

void CKoltClient::OnReceive(int error) {
    if (error != 0 || !socket) {
        return;
    }
    uint8_t* fresh = rxBuffer + rxCount;
    int got = socket->Receive(fresh, kRxBufferSize - rxCount);
    if (got <= 0) {
        return;
    }
    // In binary mode a leftover LF would be taken for the low length byte: 0A before the header 05
    // 00 would read as 0x050A, or 1290, and count as oversize.
    if (lfMayFollowAnswer) {
        lfMayFollowAnswer = false;
        if (fresh[0] == kLF) {
            std::memmove(fresh, fresh + 1, static_cast<size_t>(got - 1));
            --got;
        }
    }
    rxCount += got;
    if (!binaryMode) {
        SplitLines();
    }
    // Tested again rather than as an else: SplitLines may just have switched the mode with frames
    // already behind the answer.
    if (binaryMode) {
        ExtractFrames();
    }
}

// Scans the held bytes for lines. LFs outside a line end are dropped while
// the bytes are compacted in one pass: [s, w) is the line being built, i the
// next unread byte.
void CKoltClient::SplitLines() {
    int i = 0;
    int w = 0;
    int s = 0;
    while (i < rxCount && !binaryMode) {
        const uint8_t byte = rxBuffer[i];
        if (byte == kLF) {
            ++i;
            continue;
        }
        if (byte == kCR) {
            const uint8_t* line = rxBuffer + s;
            const size_t length = static_cast<size_t>(w - s);
            if (discardingLine) {
                discardingLine = false;
            } else if (StartsWith(line, length, kLoginOk)) {
                // Either answer ends text mode, so BinaryMode() does not tell whether the login
                // was accepted; the event type does.
                binaryMode = true;
                Post(LE_BINARY_OK);
            } else if (StartsWith(line, length, kLoginError)) {
                binaryMode = true;
                Post(LE_BINARY_ERROR);
            } else {
                // An empty line is posted too, with length 1 for its NUL.
                Post(LE_TEXT_LINE, line, static_cast<int32_t>(length), true);
            }
            ++i;
            if (i < rxCount && rxBuffer[i] == kLF) {
                ++i;
            } else if (i == rxCount && binaryMode) {
                // Only needed after the answer, since in text mode the scan drops a leading LF
                // anyway.
                lfMayFollowAnswer = true;
            }
            w = s;
            continue;
        }
        rxBuffer[w++] = byte;
        ++i;
    }
    // Keep the unfinished line [s, w) and the unscanned rest [i, rxCount).
    const int pending = w - s;
    if (s > 0 && pending > 0) {
        std::memmove(rxBuffer, rxBuffer + s, static_cast<size_t>(pending));
    }
    // Non-zero only when the answer stopped the scan: of 20 bytes read, a 15-byte answer with CR
    // LF leaves 5, which move to the front as the first frame bytes.
    const int rest = rxCount - i;
    if (rest > 0 && i != pending) {
        std::memmove(rxBuffer + pending, rxBuffer + i, static_cast<size_t>(rest));
    }
    rxCount = pending + rest;
    if (!binaryMode && rxCount == kRxBufferSize) {
        // A line that does not end within the buffer is dropped whole.
        rxCount = 0;
        // Emptying the buffer keeps room for the next read; the flag makes the line's tail, up to
        // its CR, vanish instead of being posted as a line of its own.
        discardingLine = true;
    }
}

// Frames are consumed from a read position; the rest is moved to the front
// once at the end, which leaves the same buffer as moving after each frame.
void CKoltClient::ExtractFrames() {
    int pos = 0;
    constexpr int kHeader = static_cast<int>(StationCodec::kFrameHeaderSize);
    while (rxCount - pos >= kHeader) {
        const int length = static_cast<int>(StationCodec::FrameLength(rxBuffer + pos));
        if (length > kMaxReceivedRecord) {
            Post(LE_OVERSIZE);
            rxCount = 0;
            return;
        }
        // An incomplete frame waits for more bytes. At most 321 can remain, so the buffer always
        // has room for the next read.
        if (rxCount - pos < length + kHeader) {
            break;
        }
        // An empty frame posts nothing, but its two header bytes are still consumed.
        if (length >= 1) {
            Post(LE_RECORD, rxBuffer + pos + kHeader, length);
        }
        pos += length + kHeader;
    }
    if (pos > 0) {
        std::memmove(rxBuffer, rxBuffer + pos, static_cast<size_t>(rxCount - pos));
        rxCount -= pos;
    }
}

void CKoltClient::Post(int32_t type, const uint8_t* data, int32_t length, bool withNul) {
    if (notifyWindow == nullptr) {
        return;
    }
    auto event = std::make_unique<LinkEvent>();
    event->type = type;
    // The length counts the NUL, so a two-character line is posted with length 3.
    event->length = length + (withNul ? 1 : 0);
    event->payload.reserve(static_cast<size_t>(event->length));
    if (length > 0) {
        event->payload.assign(data, data + length);
    }
    if (withNul) {
        event->payload.push_back(0);
    }
    event->clientId = clientId;
    notifyWindow->PostLinkEvent(notifyId, std::move(event));
}

}  // namespace kolt
