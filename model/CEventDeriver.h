#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/LinkProtocol.h"
#include "model/LineEvent.h"
#include "model/LinkState.h"

namespace kolt {

class CModuleStatus;

// Turns what the conversation reports into line events: it keeps what it
// last saw of every counter and compares each folded reply with it. A
// counter's first report is its baseline: a standing alarm is raised then,
// the count is not growth. Growth is an event for error counters only.
// After a reset a counter's lower count is a new start, not a drop, through
// its next kResetReports reports: the first may answer a request sent
// before the reset.
// A station that restarts brings the counters of most streams down at once:
// drops are held for one reply cycle (until every live stream has reported
// again, at most kRestartCycleMs). When the counters of more than half the
// streams that reported went down, and of at least kRestartStreams, the
// cycle is one StationRestarted event; otherwise its drops follow as they
// were, each with its time.
class CEventDeriver {
public:
    static constexpr int64_t kRestartCycleMs = 30000;  // beyond a stream's slowest pacing
    static constexpr int kRestartStreams = 2;

    using Clock = std::function<int64_t()>;  // wall clock, ms since 1970
    static int64_t SystemClockMs();

    explicit CEventDeriver(std::string station = {}, Clock clock = SystemClockMs);
    void SetStation(std::string name) { station = std::move(name); }
    const std::string& Station() const { return station.str(); }

    void LinkStateChanged(LinkState state);
    void ModuleAnnounced(const CModuleStatus& module);
    // After a stream-status reply of wordCount words was folded into module.
    void ModuleData(const CModuleStatus& module, int streamIndex, int wordCount);
    void ModuleSilent(const CModuleStatus& module);
    void CountersReset();
    // The monitor's run begins: previousEndMs is when the station's last
    // run ended (0: none known), unclosed when it ended without a record.
    void MonitorStarted(int64_t previousEndMs, bool unclosed);
    void MonitorStopped();

    bool HasEvents() const { return !events.empty(); }
    // The events since the last call, oldest first.
    std::vector<LineEvent> Take();
    // The same into out (emptied first), whose room the deriver keeps for
    // the next events: no allocation once both have grown.
    void TakeInto(std::vector<LineEvent>& out);

private:
    static constexpr uint8_t kResetReports = 2;
    struct Seen {
        int32_t value = 0;
        bool seen = false;  // the baseline is taken
        bool flag = false;
        uint8_t afterReset = 0;  // reports that a reset still covers
        int64_t raisedAt = 0;
    };
    struct StreamSeen {
        std::array<Seen, protocol::kCountersPerStream> counters{};
        bool known = false;       // a baseline is taken
        uint32_t reportedIn = 0;  // the drop cycle it last reported in
        uint32_t fellIn = 0;      // ... its counters last went down in
    };
    // The reply cycle that holds drops back.
    struct DropCycle {
        bool open = false;
        uint32_t number = 0;
        int64_t openedAt = 0;
        int reported = 0;  // streams reported in it
        int fell = 0;      // ... with a counter that went down
        std::vector<LineEvent> held;
    };
    struct ModuleSeen {
        bool silent = false;
        std::array<StreamSeen, protocol::kStreamsPerModule> streams{};
    };
    LineEvent& Add(int64_t now, LineEventKind kind, int module = -1);
    ModuleSeen& Module(int number);
    int LiveStreams() const;
    // Ends the drop cycle: one restart event, or the drops it held.
    void CloseCycle();

    SharedText station;
    Clock clock;
    LinkState link = LinkState::Idle;
    bool searching = false;  // a lost or unreachable station, until connected again
    std::array<std::unique_ptr<ModuleSeen>, protocol::kModuleNumbers> modules;
    std::vector<LineEvent> events;
    DropCycle cycle;
};

}  // namespace kolt
