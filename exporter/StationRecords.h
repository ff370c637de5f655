#pragma once

#include <array>
#include <memory_resource>
#include <string>
#include <vector>

#include "AlarmRaisedTimes.h"
#include "StationPhase.h"
#include "conversation/StationConversation.h"

namespace kolt {

// A copy of what the series of one station are written from, taken under
// the runners' lock: the scrape writes from the copy while the
// conversation goes on. Plain data, standard library only.
struct StationRecords {
    struct Module {
        CModuleStatus status;
        std::array<StationConversation::StreamReport, protocol::kStreamsPerModule> reports;
        int32_t age;
    };
    std::string name;  // a copy: a reload may end the runner meanwhile
    StationPhase phase = StationPhase::Idle;
    std::string host;  // UTF-8, as the label shows it
    int port = 0;
    std::string operatorName;  // CP1251; empty but for secured profiles
    StationConversation::Counts counts;
    size_t queued = 0;
    double cycleSeconds = 0;
    // Of the memory the records are copied into: a scrape's pool.
    std::pmr::vector<Module> modules;
    AlarmRaisedTimes raised;

    explicit StationRecords(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : modules(memory) {}
};

}  // namespace kolt
