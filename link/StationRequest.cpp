#include "link/StationRequest.h"

#include "link/StationCodec.h"
#include "link/StationHeader.h"

namespace kolt {

using namespace protocol;

int16_t StationRequest::Length() const {
    const int16_t header =
        static_cast<int16_t>(bytes[0] == kLongForm ? kLongHeaderSize : kShortHeaderSize);
    return static_cast<int16_t>(header + (HasBody() ? 1 : 0));
}

StationRequest StationRequest::ModulePoll() {
    StationRequest request;
    StationCodec::SetCommand(request.bytes.data(), CMD_MODULE_POLL);
    InitHeader(request.bytes.data());
    return request;
}

StationRequest StationRequest::StreamStatus(int module, uint8_t stream) {
    // The bytes the station does not read (1..3, 6) carry what InitHeader
    // writes and 0, as in the other requests.
    StationRequest request;
    InitHeader(request.bytes.data());
    ClearModuleMask(request.bytes.data() + kMaskOffset);
    StationCodec::SetCommand(request.bytes.data(), CMD_STREAM_STATUS);
    SetModuleBit(request.bytes.data() + kMaskOffset, module);
    request.bytes[BodyOffset(request.bytes.data())] = stream;
    return request;
}

StationRequest StationRequest::Reset() {
    StationRequest request;
    InitHeader(request.bytes.data());  // byte 0 is 0xFF: the long form
    StationCodec::SetCommand(request.bytes.data(), CMD_STREAM_STATUS);
    request.bytes[kLongHeaderSize] = kAllStreams;
    return request;
}

}  // namespace kolt
