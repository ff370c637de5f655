#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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
#include "StationRunner.h"

namespace kolt {

// The series of every watched station, written at scrape time family by
// family from copies of the conversations' own records, each taken under
// their lock one station at a time; streams that never reported have no
// series. Scrapes that start while another's copy is still being sent, and
// within kShareMs of its taking, write from that copy: however many clients
// scrape at once, few copies are held. With the stations (or, probe-only,
// alone), how long that took, and the process's own series.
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
    std::vector<std::string> StationNames() const override;

    // A copy of every station's records, one station at a time under the
    // lock, their modules in memory; a station seen twice across a reload once.
    void TakeAll(std::vector<StationRecords>& into,
                 std::pmr::memory_resource* memory = std::pmr::get_default_resource()) const;
    // The station families of these stations but the disabled ones.
    void WriteStations(const std::vector<StationRecords>& stations, MetricsText& out) const;

    static constexpr int kShareMs = 1000;
    // The copies of every station /metrics has taken so far.
    uint64_t CopiesTaken() const { return copiesTaken.load(); }

private:
    struct Copy;
    std::shared_ptr<const Scope> CurrentScope() const;
    // The copy a scrape starting now writes from.
    std::shared_ptr<const Copy> SharedCopy() const;

    const std::vector<std::unique_ptr<StationRunner>>& runners;
    std::mutex& lock;
    std::shared_ptr<const Scope> scope;  // under the lock
    const ProcessCollector process;
    mutable std::mutex shareLock;  // the latest copy, and taking a new one
    mutable std::weak_ptr<const Copy> latest;
    mutable std::atomic<uint64_t> copiesTaken{0};
};

}  // namespace kolt
