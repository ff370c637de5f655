#pragma once

#include <array>
#include <cstdint>

#include "link/LinkProtocol.h"

namespace kolt {

// An 18-byte request buffer and the length that goes to SendRecord.
struct StationRequest {
    std::array<uint8_t, protocol::kRequestBufferSize> bytes{};

    // 15 or 16 when byte 0 is 0xFF, 7 or 8 otherwise.
    int16_t Length() const;
    bool HasBody() const { return bytes[4] == protocol::CMD_STREAM_STATUS; }

    // FF FF 00 FF 04 00 00 FF*8
    static StationRequest ModulePoll();
    // FF FF 00 FF 37 00 00 <mask with the module's bit> <stream>
    static StationRequest StreamStatus(int module, uint8_t stream);
    // FF FF 00 FF 37 00 00 FF*8 FF
    static StationRequest Reset();
};

}  // namespace kolt
