#pragma once

#include "link/LinkProtocol.h"
#include "resources/Texts.h"

namespace kolt {

// The 20 row captions of the status grid, in row order (UTF-8).
struct AlarmLegend {
    static constexpr int kRows = protocol::kCountersPerStream;
    static_assert(sizeof texts::kAlarmLegend / sizeof texts::kAlarmLegend[0] == kRows);
    // Caption of row i, or null outside 0..19.
    static const char* Caption(int i) {
        return i >= 0 && i < kRows ? texts::kAlarmLegend[i] : nullptr;
    }
};

}  // namespace kolt
