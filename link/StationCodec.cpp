/*
 * Builds records and wraps them in frames: Reply lays out header and body, and AppendFrame puts
 * the 16-bit length in front.
 */
#include "link/StationCodec.h"

#include "link/StationHeader.h"

namespace kolt {

using namespace protocol;

// The length must fit 16 bits, and record must not point into out, which may reallocate at the
// first insert.
void StationCodec::AppendFrame(std::vector<uint8_t>& out, const uint8_t* record, size_t length) {
    uint8_t header[kFrameHeaderSize];
    WriteU16(header, static_cast<uint16_t>(length));
    out.insert(out.end(), header, header + kFrameHeaderSize);
    out.insert(out.end(), record, record + length);
}

std::vector<uint8_t> StationCodec::Frame(const std::vector<uint8_t>& record) {
    std::vector<uint8_t> out;
    out.reserve(kFrameHeaderSize + record.size());
    AppendFrame(out, record.data(), record.size());
    return out;
}

std::vector<uint8_t> StationCodec::Reply(bool longForm, int module, int16_t command,
                                         const std::vector<uint8_t>& body) {
    std::vector<uint8_t> record(longForm ? kLongHeaderSize : kShortHeaderSize, 0);
    record[0] = longForm ? kLongForm : 0x00;
    record[kModuleOffset] = static_cast<uint8_t>(module);
    SetCommand(record.data(), command);
    if (longForm)
        SetModuleBit(record.data() + kMaskOffset, module);
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

std::vector<uint8_t> StationCodec::StreamStatusBody(uint8_t stream,
                                                    const std::vector<uint32_t>& words, int count) {
    // A given count changes only this byte, not the words written: two words with count 5 give a
    // 10-byte body that announces five.
    std::vector<uint8_t> body{stream,
                              static_cast<uint8_t>(count < 0 ? words.size() : size_t(count))};
    body.resize(2 + 4 * words.size());
    for (size_t i = 0; i < words.size(); ++i)
        WriteU32(body.data() + 2 + 4 * i, words[i]);
    return body;
}

}  // namespace kolt
