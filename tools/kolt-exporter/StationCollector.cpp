/*
 * Writes the metrics of the watched stations from copies, so that the lock shared with the runners
 * is not held while text is formatted or sent. WriteMetrics copies all stations, writes their
 * families, then adds its own duration and the process figures. Probe does the copying and writing
 * for a single station.
 */
#include "StationCollector.h"

#include <chrono>

#include "StationFamilies.h"
#include "StationRunner.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

constexpr char kCollectDuration[] = "kolt_exporter_collect_duration_seconds";

}  // namespace

void StationCollector::TakeAll(std::vector<StationRecords>& into) const {
    std::set<std::string, std::less<>> names;
    for (size_t i = 0;; ++i) {
        // The lock is taken anew for each station, so the runners wait for one copy at most. The
        // list may change in between, which is why its size is read again on every pass.
        std::lock_guard<std::mutex> hold(lock);
        if (i >= runners.size())
            break;
        if (i == 0)
            into.reserve(into.size() + runners.size());
        // A reload between two copies may have moved the station.
        if (runners[i] == nullptr || names.count(runners[i]->Entry().name) != 0)
            continue;
        StationRecords::Take(*runners[i], into.emplace_back());
        names.insert(into.back().name);
    }
}

void StationCollector::WriteStations(const std::vector<StationRecords>& stations,
                                     MetricsText& out) const {
    for (const StationFamily& family : StationFamilies()) {
        if (disabled.find(family.name) != disabled.end())
            continue;
        out.Family(family.name, family.help, family.type);
        for (const StationRecords& station : stations)
            family.write(station, out);
        // Once the sink has refused text, formatting the remaining families would be wasted work.
        if (!out.Ok())
            return;
    }
}

void StationCollector::WriteMetrics(MetricsText& out) const {
    const auto started = std::chrono::steady_clock::now();
    std::vector<StationRecords> stations;
    TakeAll(stations);
    WriteStations(stations, out);
    stations.clear();
    out.Family(kCollectDuration, tx::kHelpCollectDuration, "gauge");
    // The duration covers copying, formatting and any pieces already sent to the sink, but not the
    // process figures that follow.
    out.Sample(kCollectDuration, {},
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    process.Write(out);
}

bool StationCollector::HasStation(std::string_view station) const {
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& runner : runners) {
        if (runner != nullptr && runner->Entry().name == station)
            return true;
    }
    return false;
}

// The station is copied now and written later. The writer shares ownership of the copy but holds a
// plain pointer to this collector, which must outlive it. An unknown station gives an empty
// writer.
MetricsSource::Writer StationCollector::Probe(std::string_view station) const {
    auto copy = std::make_shared<std::vector<StationRecords>>();
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& runner : runners) {
            if (runner != nullptr && runner->Entry().name == station) {
                StationRecords::Take(*runner, copy->emplace_back());
                break;
            }
        }
    }
    if (copy->empty())
        return {};
    return [this, copy](MetricsText& out) { WriteStations(*copy, out); };
}

}  // namespace kolt
