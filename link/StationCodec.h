#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/LinkProtocol.h"

namespace kolt {

// The station link's one codec: little-endian numbers, the frame around a
// record, and whole reply records. The client, the simulator and the tests
// all encode and decode through it.
class StationCodec {
public:
    static constexpr size_t kFrameHeaderSize = 2;

    static uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
    static uint32_t ReadU32(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    static void WriteU16(uint8_t* p, uint16_t v) {
        p[0] = static_cast<uint8_t>(v & 0xFF);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    static void WriteU32(uint8_t* p, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            p[b] = static_cast<uint8_t>(v >> (8 * b));
    }

    // The record length held by a frame's first two bytes.
    static size_t FrameLength(const uint8_t* frame) { return ReadU16(frame); }
    // The command at offset 4 of a record (at least 6 bytes).
    static int16_t Command(const uint8_t* record) {
        return static_cast<int16_t>(ReadU16(record + protocol::kCommandOffset));
    }
    static void SetCommand(uint8_t* record, int16_t command) {
        WriteU16(record + protocol::kCommandOffset, static_cast<uint16_t>(command));
    }

    // Appends the frame of a record: its length, then its bytes.
    static void AppendFrame(std::vector<uint8_t>& out, const uint8_t* record, size_t length);
    static std::vector<uint8_t> Frame(const std::vector<uint8_t>& record);

    // A reply as the station sends it: the long form (with only the module's
    // mask bit) or the short form, then the body.
    static std::vector<uint8_t> Reply(bool longForm, int module, int16_t command,
                                      const std::vector<uint8_t>& body = {});
    // The body of a command-55 reply: stream, count (the number of words
    // unless given), the words.
    static std::vector<uint8_t> StreamStatusBody(uint8_t stream, const std::vector<uint32_t>& words,
                                                 int count = -1);
    // A whole command-55 reply.
    static std::vector<uint8_t> StreamStatusReply(bool longForm, int module, uint8_t stream,
                                                  const std::vector<uint32_t>& words,
                                                  int count = -1) {
        return Reply(longForm, module, protocol::CMD_STREAM_STATUS,
                     StreamStatusBody(stream, words, count));
    }
};

}  // namespace kolt
