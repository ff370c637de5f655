/*
 * Writes decoded counter words into a module's fixed block of streams and counts the streams by
 * state. A reply enters through FoldReply, which turns its stream index into a number from 1 and
 * hands each word to the two setters; these clear the stream's no-data mark. MarkNoData sets the
 * mark again but leaves the counters, so the last values stay readable.
 */
#include "model/CModuleStatus.h"

#include <algorithm>

#include "link/StationReply.h"

namespace kolt {

using namespace protocol;

CModuleStatus::CModuleStatus(int32_t moduleNumber) : moduleNumber(moduleNumber) {
    for (auto& s : streams)
        s.Reset();
}

const CStreamStatus* CModuleStatus::GetStream(int index) const {
    return index >= 0 && index < kStreamsPerModule ? &streams[index] : nullptr;
}

void CModuleStatus::SetCounterValue(int streamNumber, int i, int32_t raw) {
    if (streamNumber < 1 || streamNumber > kStreamsPerModule) {
        return;
    }
    CStreamStatus& s = streams[streamNumber - 1];
    if (i >= 0 && i < kCountersPerStream) {
        StatusCounter& c = s.counters[i];
        // Unsigned subtraction wraps around where a signed one could overflow.
        const int32_t value =
            static_cast<int32_t>(static_cast<uint32_t>(raw) - static_cast<uint32_t>(c.base));
        // The first write only sets the start. After it, 100 to 130 adds 30, and a fall from 130
        // to 5 adds 5; a fall to a negative value adds 0.
        if (c.written)
            c.grown += value >= c.value ? int64_t{value} - c.value : std::max(value, 0);
        c.written = true;
        c.value = value;
        s.noData = false;
    }
    lastStream = streamNumber - 1;
}

void CModuleStatus::SetCounterFlag(int streamNumber, int i, bool flag) {
    if (streamNumber < 1 || streamNumber > kStreamsPerModule) {
        return;
    }
    CStreamStatus& s = streams[streamNumber - 1];
    if (i >= 0 && i < kCountersPerStream) {
        s.counters[i].flag = flag;
        s.noData = false;
    }
    lastStream = streamNumber - 1;
}

void CModuleStatus::MarkNoData(int streamNumber) {
    if (streamNumber == -1) {
        for (auto& s : streams)
            s.noData = true;
    } else if (streamNumber >= 1 && streamNumber <= kStreamsPerModule) {
        streams[streamNumber - 1].noData = true;
    }
}

int CModuleStatus::CountLiveStreams() const {
    int live = 0;
    for (const auto& s : streams)
        live += s.noData ? 0 : 1;
    return live;
}

int CModuleStatus::CountAlarmStreams() const {
    int alarms = 0;
    for (const auto& s : streams)
        alarms += s.InAlarm() ? 1 : 0;
    return alarms;
}

void CModuleStatus::FoldReply(const StationReply& reply) {
    const int streamNumber = reply.Stream() + 1;
    // Words past the last counter are ignored by the setters. A reply without words leaves the
    // no-data mark as it was.
    for (int i = 0; i < reply.WordCount(); ++i) {
        const uint32_t word = reply.Word(i);
        SetCounterFlag(streamNumber, i, (word & kCounterFlagBit) != 0);
        SetCounterValue(streamNumber, i, static_cast<int32_t>(word & ~kCounterFlagBit));
    }
}

}  // namespace kolt
