/*
 * Reads one stream's counters with the index checked, so that an index outside the table gives a
 * fixed answer instead of a read past the array.
 */
#include "model/CStreamStatus.h"

namespace kolt {

void CStreamStatus::Reset() {
    for (auto& c : counters)
        c = StatusCounter{};
    noData = true;
}

int32_t CStreamStatus::GetCounterValue(int i) const {
    return i >= 0 && i < protocol::kCountersPerStream ? counters[i].value : -1;
}

bool CStreamStatus::GetCounterFlag(int i) const {
    return i >= 0 && i < protocol::kCountersPerStream && counters[i].flag;
}

int64_t CStreamStatus::GetCounterGrowth(int i) const {
    return i >= 0 && i < protocol::kCountersPerStream ? counters[i].grown : 0;
}

bool CStreamStatus::InAlarm() const {
    // Flags outlast the no-data mark, so the mark is tested first.
    if (noData)
        return false;
    for (const auto& c : counters) {
        if (c.flag)
            return true;
    }
    return false;
}

}  // namespace kolt
