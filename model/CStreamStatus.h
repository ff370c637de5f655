#pragma once

#include <cstdint>

#include "link/LinkProtocol.h"
#include "model/StatusCounter.h"

namespace kolt {

// One E1 stream of a module: 20 counters and the no-data mark.
class CStreamStatus {
public:
    CStreamStatus() { Reset(); }

    void Reset();
    int32_t GetCounterValue(int i) const;  // -1 outside 0..19
    bool GetCounterFlag(int i) const;      // false outside 0..19
    // How much counter i grew since its first value this run: the rises
    // summed, a fall (a reset, a restarted station) counted from zero. 0
    // outside 0..19.
    int64_t GetCounterGrowth(int i) const;
    // A live stream with any counter's flag set: a standing alarm.
    bool InAlarm() const;

    bool noData = true;
    StatusCounter counters[protocol::kCountersPerStream];
};

}  // namespace kolt
