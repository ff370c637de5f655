#pragma once

#include <prometheus/collectable.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kolt {

class StationRunner;

// The metrics of every watched station, built at scrape time from the
// conversations' own records under their lock; streams that never reported
// have no series.
class StationCollector : public prometheus::Collectable {
public:
    StationCollector(const std::vector<std::unique_ptr<StationRunner>>& runners, std::mutex& lock)
        : runners(runners), lock(lock) {}
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    const std::vector<std::unique_ptr<StationRunner>>& runners;
    std::mutex& lock;
};

}  // namespace kolt
