/*
 * Keeps a sorted vector of the flags now set, with the time each was first seen so; Fold updates
 * it from a stream's reply and RaisedAt searches it, both by the same packed key.
 */
#include "AlarmRaisedTimes.h"

#include <algorithm>

namespace kolt {

// Keys are distinct only while stream and counter stay below their multipliers.
uint32_t AlarmRaisedTimes::Key(int module, int stream, int counter) {
    return (static_cast<uint32_t>(module) * protocol::kStreamsPerModule +
            static_cast<uint32_t>(stream)) *
               protocol::kCountersPerStream +
           static_cast<uint32_t>(counter);
}

void AlarmRaisedTimes::Fold(int module, int stream, const CStreamStatus& status, int words,
                            int64_t atMs) {
    // Counters past the reply's words keep their earlier state.
    const int counters = std::min(words, protocol::kCountersPerStream);
    for (int i = 0; i < counters; ++i) {
        const uint32_t key = Key(module, stream, i);
        const auto at = std::lower_bound(raised.begin(), raised.end(), key,
                                         [](const Raised& r, uint32_t k) { return r.key < k; });
        const bool kept = at != raised.end() && at->key == key;
        // A flag still set keeps its first time. Inserting at the lower bound preserves the order
        // the binary searches rely on.
        if (status.GetCounterFlag(i) && !kept)
            raised.insert(at, {key, atMs});
        else if (!status.GetCounterFlag(i) && kept)
            raised.erase(at);
    }
}

int64_t AlarmRaisedTimes::RaisedAt(int module, int stream, int counter) const {
    const uint32_t key = Key(module, stream, counter);
    const auto at = std::lower_bound(raised.begin(), raised.end(), key,
                                     [](const Raised& r, uint32_t k) { return r.key < k; });
    return at != raised.end() && at->key == key ? at->atMs : 0;
}

}  // namespace kolt
