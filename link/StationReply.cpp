/*
 * Decodes a received record without copying its words: the reply points into the record, which
 * must outlive calls to Word.
 */
#include "link/StationReply.h"

#include "link/LinkProtocol.h"
#include "link/StationCodec.h"
#include "link/StationHeader.h"

namespace kolt {

using namespace protocol;

std::optional<StationReply> StationReply::Parse(const uint8_t* record, size_t length) {
    if (record == nullptr || length < kCommandOffset + 2) {
        return std::nullopt;
    }
    StationReply reply;
    reply.module = record[kModuleOffset];
    reply.command = StationCodec::Command(record);
    if (reply.command != CMD_STREAM_STATUS) {
        return reply;
    }
    const size_t body = BodyOffset(record);
    if (length < body + 2) {
        // A status reply too short for stream and count is still returned, with hasStreamBytes not
        // set here.
        return reply;
    }
    reply.hasStreamBytes = true;
    reply.stream = record[body];
    reply.count = record[body + 1];
    const size_t available = (length - body - 2) / 4;
    // The smaller number wins: a 19-byte short-form record announcing 3 words holds (19 - 7 - 2) /
    // 4 = 2.
    reply.wordCount = static_cast<int>(available < reply.count ? available : reply.count);
    reply.words = record + body + 2;
    return reply;
}

uint32_t StationReply::Word(int i) const {
    return StationCodec::ReadU32(words + 4 * i);
}

}  // namespace kolt
