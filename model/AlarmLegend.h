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
    // A short Latin name of row i, taken from its caption's register name
    // (both where a row has two), or null outside 0..19.
    static const char* ShortName(int i) {
        static constexpr const char* kShortNames[kRows] = {
            "NMF",          "RRA",         "LFA", "AIS",      "LOS", "RDO/TS16LFA", "XDU/TS16AIS",
            "RRES/TS16LOS", "XRES/TS16RA", "RSP", "RSN",      "XSN", "XSP",         "RR_ERR1",
            "RR_ERR2",      "FISU",        "MCI", "NO_READY", "BF",  "OIL",
        };
        return i >= 0 && i < kRows ? kShortNames[i] : nullptr;
    }
    // Whether row i counts errors, whose growth is an event. "FISU Count"
    // counts traffic: it grows on every reply of a working stream. False
    // outside 0..19.
    static bool CountsErrors(int i) {
        static constexpr bool kErrors[kRows] = {
            true, true, true, true, true, true,  true, true, true, true,
            true, true, true, true, true, false, true, true, true, true,
        };
        return i >= 0 && i < kRows && kErrors[i];
    }
};

}  // namespace kolt
