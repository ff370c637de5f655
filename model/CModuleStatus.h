#pragma once

#include <cstdint>

#include "link/LinkProtocol.h"
#include "model/CStreamStatus.h"

namespace kolt {

class StationReply;

// One station module: 16 streams in one fixed block. Stream numbers of the
// write operations are index + 1 (1..16). No operation allocates.
class CModuleStatus {
public:
    explicit CModuleStatus(int32_t moduleNumber);

    const CStreamStatus* GetStream(int index) const;  // null outside 0..15
    void SetCounterValue(int streamNumber, int i, int32_t raw);
    void SetCounterFlag(int streamNumber, int i, bool flag);
    void MarkNoData(int streamNumber);  // -1: all streams
    int CountLiveStreams() const;
    bool HasNoLiveStream() const { return CountLiveStreams() == 0; }
    // Streams in alarm (InAlarm), 0..16.
    int CountAlarmStreams() const;

    // Folds a command-55 reply's counter words, flag then value, word by word.
    void FoldReply(const StationReply& reply);

    CStreamStatus streams[protocol::kStreamsPerModule];
    const int32_t moduleNumber;
    int32_t lastStream = -1;
};

}  // namespace kolt
