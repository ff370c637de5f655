#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/LineEvent.h"

namespace kolt {

class JournalStore;

// What a cell of the overview shows, the weakest first.
enum class OverviewState { Quiet, NotRunning, NoData, Errors, Alarm };

// A counter that raised, stood raised or grew within a cell.
struct OverviewCounterCount {
    int counter = -1;
    int alarms = 0;       // raised
    int64_t growth = 0;   // added to its count
    int64_t alarmMs = 0;  // its flag stood
    bool operator==(const OverviewCounterCount&) const = default;
};

// An alarm acknowledged within a cell: of which counter, by whom, when.
struct OverviewAcknowledgement {
    int counter = -1;
    std::string by;
    int64_t timeMs = 0;
    bool operator==(const OverviewAcknowledgement&) const = default;
};

struct OverviewCell {
    OverviewState state = OverviewState::Quiet;
    int64_t alarmMs = 0;                         // a flag stood on the stream
    int alarms = 0;                              // flags raised
    int64_t errors = 0;                          // growth of the error counters
    int64_t noDataMs = 0;                        // the module silent or the station out of reach
    int64_t notRunningMs = 0;                    // no monitor watching
    std::vector<OverviewCounterCount> counters;  // by counter
    std::vector<OverviewAcknowledgement> acknowledged;  // oldest first
};

// One stream of a module; stream -1 stands for a module that named no stream.
struct OverviewRow {
    std::string station;
    int module = -1;
    int stream = -1;
    std::vector<OverviewCell> cells;
};

struct OverviewRequest {
    int64_t nowMs = 0;  // the map ends here
    int hours = 24;     // 1..168
    // The map ends before now: a cell that would begin at now is not drawn
    // (a report's period, not the live map's last instant).
    bool endsBeforeNow = false;
    // Local time minus UTC: cells begin on local minutes, quarters and hours.
    int64_t utcOffsetMs = 0;
    std::string station;  // empty: every station
    int module = -1;      // -1: every module
    // Streams known to be live by module (the monitor's own modules): shown
    // also where the journal names none of them.
    std::map<int, int> liveStreams;
};

// Where a map's cells lie: cellCount cells of cellMs from fromMs, the last
// one ending at the request's now; what happens before countFromMs is left
// out of them (another reading holds it).
struct OverviewLayout {
    int64_t fromMs = 0;
    int64_t cellMs = 0;
    int cellCount = 0;
    int64_t countFromMs = 0;
};

// A map of streams by time from the journal: the last 1 to 168 hours in
// cells of a minute, five minutes, a quarter-hour or an hour (the last hour
// in minutes, the last day in quarter-hours, the last week in hours), each
// cell holding what the journal says of that stream then. Cells begin on the local
// clock's intervals; the last one ends at the request's now.
class JournalOverview {
public:
    static constexpr int kMaxHours = 168;
    static constexpr int kMaxCells = 192;
    static bool ValidHours(int hours);
    static int64_t CellMsOf(int hours);
    static int CellsOf(int hours);
    // Where the first cell of the request begins.
    static int64_t SpanStart(const OverviewRequest& request);

    // The request's own cells, all of them counted.
    static OverviewLayout LayoutOf(const OverviewRequest& request);
    // What a cell shows from what it holds.
    static OverviewState StateOf(const OverviewCell& cell);

    // From events oldest first, such as JournalTimeline::Read gives.
    static JournalOverview Compute(const OverviewRequest& request,
                                   const std::vector<LineEvent>& events);
    // The same in cells of a layout of its own; the events as
    // JournalTimeline::Read gives them from the layout's countFromMs.
    static JournalOverview Compute(const OverviewRequest& request, const OverviewLayout& layout,
                                   const std::vector<LineEvent>& events);
    // From the journal; false when it could not be read.
    static bool Load(const JournalStore& store, const OverviewRequest& request,
                     JournalOverview& out);

    const OverviewRequest& Request() const { return request; }
    int64_t FromMs() const { return fromMs; }
    int64_t ToMs() const { return request.nowMs; }
    int64_t CellMs() const { return cellMs; }
    int CellCount() const { return cellCount; }
    int64_t CellStart(int i) const { return fromMs + i * cellMs; }
    int64_t CellEnd(int i) const;  // the next's start, the last one's now
    // Ordered by station, module and stream.
    const std::vector<OverviewRow>& Rows() const { return rows; }
    const OverviewRow* Find(const std::string& station, int module, int stream) const;
    // The cell holding the instant ms, -1 outside the map.
    int CellAt(int64_t ms) const;
    // Drawn from less than the span's events (the journal could not give
    // them): only those from knownFromMs on.
    void MarkPartial(int64_t knownFromMs) {
        partial = true;
        knownFrom = knownFromMs;
    }
    bool Partial() const { return partial; }
    // Each clear whose raise the events did not hold: its time, and where
    // it says the alarm began (before the map, maybe).
    const std::vector<std::pair<int64_t, int64_t>>& UnreadRaises() const { return unreadRaises; }
    // Where the earliest time without a monitor began; the largest time for none.
    int64_t NotRunningFromMs() const { return notRunningFromMs; }
    int64_t KnownFromMs() const { return partial ? knownFrom : fromMs; }

private:
    friend class OverviewSummary;  // adds the cells it keeps to a map of the rest

    OverviewRequest request;
    int64_t fromMs = 0;
    int64_t cellMs = 0;
    int cellCount = 0;
    bool partial = false;
    int64_t knownFrom = 0;
    std::vector<OverviewRow> rows;
    std::vector<std::pair<int64_t, int64_t>> unreadRaises;
    int64_t notRunningFromMs = std::numeric_limits<int64_t>::max();
};

}  // namespace kolt
