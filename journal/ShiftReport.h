#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "journal/JournalOverview.h"
#include "model/LineEvent.h"

namespace kolt {

class JournalStore;

struct ShiftRequest {
    int64_t fromMs = 0;
    int64_t toMs = 0;
    // Local time minus UTC: the quarter-hours begin on the local clock's.
    int64_t utcOffsetMs = 0;
    std::string station;  // empty: every station
    // Operators known to have watched (the monitor's own), besides those
    // the journal names.
    std::vector<std::string> operators;
};

// An operator's answer to an alarm: acknowledged, or shelved for a while
// (the journal's acknowledged and shelved events).
struct AlarmHandling {
    int64_t timeMs = 0;
    std::string station;
    int module = -1;
    int stream = -1;
    int counter = -1;
    bool shelved = false;
    int64_t shelvedForMs = 0;
    std::string operatorName;
    std::string note;
};

// One raise of a counter's alarm as the period saw it.
struct ShiftAlarm {
    std::string station;
    int module = -1;
    int stream = -1;
    int counter = -1;
    int64_t startMs = 0;
    bool beforePeriod = false;  // raised before the period began
    int64_t endMs = 0;          // the clear, the run's end or the period's
    bool standing = false;      // still raised at the period's end
    int64_t DurationMs() const { return endMs - startMs; }
    bool acknowledged = false;
    int64_t acknowledgedMs = 0;
    std::string acknowledgedBy;
    std::string note;
    bool shelved = false;  // set aside at some time of the period
    bool operator==(const ShiftAlarm&) const = default;
};

// The error growth of a stream by quarter-hour of the period.
struct ShiftStreamGrowth {
    std::string station;
    int module = -1;
    int stream = -1;
    std::vector<int64_t> quarters;
    int64_t total = 0;
};

struct ShiftSummary {
    int alarmsRaised = 0;            // raised within the period
    int64_t alarmMs = 0;             // the alarms' time within the period, summed
    int linkOutages = 0;             // link lost or out of reach within the period
    int64_t linkDownMs = 0;          // ... its time within the period
    int standingUnacknowledged = 0;  // raised at the end, not acknowledged
};

// The report of a watch from the journal: who watched, what was raised,
// how long it stood and who answered it, and where errors grew.
class ShiftReport {
public:
    static constexpr int64_t kQuarterMs = 15 * 60000;
    static constexpr int64_t kLongestMs = JournalOverview::kMaxHours * 3600000LL;

    // Accumulates events oldest first, from the state before the period
    // (as JournalTimeline::Read gives it) to the period's end.
    class Builder {
    public:
        explicit Builder(const ShiftRequest& request);
        void Take(const LineEvent& e);
        void Take(const AlarmHandling& h);
        ShiftReport Finish();

    private:
        using Key = std::tuple<std::string, int, int, int>;
        using StreamKey = std::tuple<std::string, int, int>;
        void EndOpen(const std::string& station, int64_t t);
        void LinkDown(const std::string& station, int64_t t);
        void LinkUp(const std::string& station, int64_t t);
        bool Wanted(const std::string& station) const;
        ShiftRequest request;
        int64_t quarterStart = 0;
        size_t quarterCount = 0;
        std::vector<ShiftAlarm> alarms;
        std::map<Key, size_t> open;    // the alarm of a counter raised now
        std::map<Key, size_t> latest;  // the last raise of a counter
        std::map<StreamKey, ShiftStreamGrowth> growth;
        std::map<std::string, int64_t> linkDownSince;
        std::vector<std::string> stations;
        std::vector<std::string> operators;
        ShiftSummary summary;
    };

    // Where the first quarter of a request begins, on the local clock.
    static int64_t QuarterStart(const ShiftRequest& request);
    // Valid: the period is 1 ms up to 168 hours long.
    static bool ValidPeriod(int64_t fromMs, int64_t toMs);
    // The overview of the period: the whole hours that hold it, up to its end.
    static OverviewRequest MapRequest(const ShiftRequest& request);
    // From events oldest first, such as JournalTimeline::Read gives.
    static ShiftReport Compute(const ShiftRequest& request, const std::vector<LineEvent>& events);
    // From the journal; false when it could not be read whole.
    static bool Load(const JournalStore& store, const ShiftRequest& request, ShiftReport& out);
    // ... and the map of its period (MapRequest), from one reading.
    static bool Load(const JournalStore& store, const ShiftRequest& request, ShiftReport& out,
                     JournalOverview& map);

    const ShiftRequest& Request() const { return request; }
    // The stations met, by name.
    const std::vector<std::string>& Stations() const { return stations; }
    // By name: the request's and those who answered an alarm.
    const std::vector<std::string>& Operators() const { return operators; }
    const ShiftSummary& Summary() const { return summary; }
    // By start.
    const std::vector<ShiftAlarm>& Alarms() const { return alarms; }
    // The streams whose error counters grew, by station, module and stream.
    const std::vector<ShiftStreamGrowth>& Growth() const { return growth; }
    int64_t QuarterStartMs() const { return quarterStart; }
    int QuarterCount() const { return static_cast<int>(quarterCount); }

private:
    ShiftRequest request;
    std::vector<std::string> stations;
    std::vector<std::string> operators;
    ShiftSummary summary;
    std::vector<ShiftAlarm> alarms;
    std::vector<ShiftStreamGrowth> growth;
    int64_t quarterStart = 0;
    size_t quarterCount = 0;
};

}  // namespace kolt
