#pragma once

#include <memory>
#include <memory_resource>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MetricsSource.h"
#include "ProcessCollector.h"
#include "StationRecords.h"

namespace kolt {

class StationRunner;

// The series of every watched station, written at scrape time family by
// family from copies of the conversations' own records, each taken under
// their lock one station at a time; streams that never reported have no
// series. With them (or, probe-only, alone), how long that took, and the
// process's own series.
class StationCollector : public MetricsSource {
public:
    using FamilyNames = std::set<std::string, std::less<>>;
    // What the scrapes write of the stations.
    struct Scope {
        FamilyNames disabledFamilies;  // left out of /metrics and /probe
        bool probeOnly = false;        // no station on /metrics
    };
    StationCollector(const std::vector<std::unique_ptr<StationRunner>>& runners, std::mutex& lock,
                     Scope scope, ProcessCollector process)
        : runners(runners),
          lock(lock),
          scope(std::make_shared<const Scope>(std::move(scope))),
          process(std::move(process)) {}

    // For the scrapes that start after it (a reload's options); takes the lock.
    void SetScope(Scope next);

    void WriteMetrics(MetricsText& out) const override;
    Writer Probe(std::string_view station) const override;
    bool HasStation(std::string_view station) const override;

    // A copy of every station's records, one station at a time under the
    // lock, their modules in memory; a station seen twice across a reload once.
    void TakeAll(std::vector<StationRecords>& into,
                 std::pmr::memory_resource* memory = std::pmr::get_default_resource()) const;
    // The station families of these stations but the disabled ones.
    void WriteStations(const std::vector<StationRecords>& stations, MetricsText& out) const;

private:
    std::shared_ptr<const Scope> CurrentScope() const;

    const std::vector<std::unique_ptr<StationRunner>>& runners;
    std::mutex& lock;
    std::shared_ptr<const Scope> scope;  // under the lock
    const ProcessCollector process;
};

}  // namespace kolt
