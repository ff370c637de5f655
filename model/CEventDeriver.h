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
class CEventDeriver {
public:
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
    };
    struct ModuleSeen {
        bool silent = false;
        std::array<StreamSeen, protocol::kStreamsPerModule> streams{};
    };
    LineEvent& Add(int64_t now, LineEventKind kind, int module = -1);
    ModuleSeen& Module(int number);

    SharedText station;
    Clock clock;
    LinkState link = LinkState::Idle;
    bool searching = false;  // a lost or unreachable station, until connected again
    std::array<std::unique_ptr<ModuleSeen>, protocol::kModuleNumbers> modules;
    std::vector<LineEvent> events;
};

}  // namespace kolt
