#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolt {

class JournalOverview;
class JournalStore;
struct OverviewRequest;

// The overview's cells of each quarter-hour, kept in the journal file beside
// the events, so that a map of a day or a week reads a row a module and
// quarter, not every event of the span. A station's quarter is kept once the
// station has an event at or after its end: from then on only an event
// written out of time order can change it, and such an event (written by
// this program or another) sets the keeping back to before it. The quarters
// not kept yet are read from the events, so a map from the quarters is the
// map of the events, cell by cell.
class OverviewSummary {
public:
    static constexpr int64_t kQuarterMs = 15 * 60000;
    // How far back a station is summed when it has no quarters yet.
    static constexpr int64_t kFirstSpanMs = 8 * 86400000LL;

    // Makes the tables in a journal open for writing; false when it could not.
    static bool Prepare(const JournalStore& store);
    // Keeps the quarters each station's events up to now close; false when
    // they could not be written (they stay behind, never wrong).
    static bool Update(const JournalStore& store, const std::vector<std::string>& stations,
                       int64_t nowMs);
    // Every station kept so far.
    static bool UpdateAll(const JournalStore& store, int64_t nowMs);
    // Events up to throughMs were deleted: the quarters before it go, and no
    // station's keeping reaches back past it.
    static bool Pruned(const JournalStore& store, int64_t throughMs);

    // The map from the quarters kept and the events since. False when the
    // request is not one they can answer (the caller reads the events);
    // read then says whether the file gave all it was asked for.
    static bool Load(const JournalStore& store, const OverviewRequest& request,
                     JournalOverview& out, bool& read);
};

}  // namespace kolt
