#pragma once

#include <cstdint>
#include <vector>

#include "model/CStreamStatus.h"

namespace kolt {

// When each standing alarm flag of a station's streams was first seen set
// since it was last seen clear, in milliseconds since the Unix epoch. Only
// the flags that stand are kept: a few among a station's thousands.
class AlarmRaisedTimes {
public:
    // The flags of a stream's reply, its first `words` counters, seen at atMs.
    void Fold(int module, int stream, const CStreamStatus& status, int words, int64_t atMs);
    // 0 when the flag was last seen clear, or never seen.
    int64_t RaisedAt(int module, int stream, int counter) const;

private:
    struct Raised {
        uint32_t key;  // module, stream and counter, in that order
        int64_t atMs;
    };
    static uint32_t Key(int module, int stream, int counter);
    std::vector<Raised> raised;  // by key
};

}  // namespace kolt
