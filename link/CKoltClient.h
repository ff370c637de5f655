#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/ILinkEventSink.h"
#include "link/ISocket.h"
#include "link/LinkProtocol.h"

namespace kolt {

// TCP client of the station's communication server: the text login, then
// 16-bit length-prefixed frames. Turns socket notifications into LinkEvents
// posted to notifyWindow under notifyId. One object per connection attempt.
class CKoltClient : public ISocketListener {
public:
    CKoltClient(ILinkEventSink* notifyWindow, int notifyId, std::unique_ptr<ISocket> socket);
    ~CKoltClient() override;
    CKoltClient(const CKoltClient&) = delete;
    CKoltClient& operator=(const CKoltClient&) = delete;

    bool Connect(const std::string& host, uint16_t port);
    void EnterBinaryMode(const std::string& password);
    void SendLine(const std::string& text);
    void SendRecord(const uint8_t* data, int16_t length);

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

    uint64_t ClientId() const { return clientId; }
    bool BinaryMode() const { return binaryMode; }
    bool LoginSent() const { return loginSent; }
    int32_t RxCount() const { return rxCount; }

private:
    void SplitLines();
    void ExtractFrames();
    void Post(int32_t type, const uint8_t* data = nullptr, int32_t length = 0,
              bool withNul = false);

    std::unique_ptr<ISocket> socket;
    bool binaryMode = false;
    bool loginSent = false;
    uint8_t rxBuffer[protocol::kRxBufferSize];
    int32_t rxCount = 0;
    ILinkEventSink* notifyWindow;
    int32_t notifyId;
    // A text line that overflowed the buffer: its bytes are dropped up to its end.
    bool discardingLine = false;
    // The login answer's CR was the last byte held: an LF at the start of the
    // next read still belongs to that line end.
    bool lfMayFollowAnswer = false;
    uint64_t clientId;
};

}  // namespace kolt
