#pragma once

#include <prometheus/collectable.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kolt {

class StationRunner;

// The metrics of every watched station, built at scrape time from a copy of
// the conversations' own records taken under their lock; streams that never
// reported have no series. With them, how long building them took.
class StationCollector : public prometheus::Collectable {
public:
    StationCollector(const std::vector<std::unique_ptr<StationRunner>>& runners, std::mutex& lock)
        : runners(runners), lock(lock) {}
    std::vector<prometheus::MetricFamily> Collect() const override;
    // Called on the scraping thread after each collection.
    void SetOnCollected(std::function<void()> callback) { onCollected = std::move(callback); }

private:
    std::function<void()> onCollected;
    const std::vector<std::unique_ptr<StationRunner>>& runners;
    std::mutex& lock;
};

}  // namespace kolt
