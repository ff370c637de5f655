/*
 * Copies the stations' records under a lock and writes them as metrics text after the lock is
 * released, so a slow client does not hold up whoever needs the runners. A full scrape goes
 * through SharedCopy, which hands a recent copy to scrapes close together, while a probe copies
 * its one station afresh. Two locks are involved: shareLock is taken first and covers the making
 * of a shared copy, and lock guards the runners and the scope.
 */
#include "StationCollector.h"

#include <chrono>

#include "MappedMemory.h"
#include "StationFamilies.h"
#include "StationRunner.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

constexpr char kCollectDuration[] = "kolt_exporter_collect_duration_seconds";
// A scrape's pool of copies starts with this and grows by half each time.
constexpr size_t kPoolFirstBlock = 1 << 20;

}  // namespace

// Every station's records in a pool of their own, all of it given back at
// the end: nothing of a scrape stays with the worker's allocator.
struct StationCollector::Copy {
    // Members are destroyed in reverse order, so the records go before the pool they live in, and
    // the pool before the mapping it returns its blocks to. Keep this order.
    Copy() : pool(kPoolFirstBlock, &mapped) {}
    MappedMemory mapped;
    std::pmr::monotonic_buffer_resource pool;
    std::vector<StationRecords> stations;
    std::chrono::steady_clock::time_point taken;
};

std::shared_ptr<const StationCollector::Copy> StationCollector::SharedCopy() const {
    // Scrapes that come together wait for one copy rather than take one each.
    std::lock_guard<std::mutex> hold(shareLock);
    const auto now = std::chrono::steady_clock::now();
    // The copy is reusable only while some scrape still holds it, as latest does not keep it
    // alive. Its age counts from before the copying began.
    if (auto last = latest.lock(); last && now - last->taken < std::chrono::milliseconds(kShareMs))
        return last;
    auto copy = std::make_shared<Copy>();
    copy->taken = now;
    TakeAll(copy->stations, &copy->pool);
    copiesTaken += 1;
    latest = copy;
    return copy;
}

void StationCollector::SetScope(Scope next) {
    auto fresh = std::make_shared<const Scope>(std::move(next));
    std::lock_guard<std::mutex> hold(lock);
    // After the swap fresh holds the old scope, which is let go only once the lock is released.
    scope.swap(fresh);
}

std::shared_ptr<const StationCollector::Scope> StationCollector::CurrentScope() const {
    std::lock_guard<std::mutex> hold(lock);
    return scope;
}

void StationCollector::TakeAll(std::vector<StationRecords>& into,
                               std::pmr::memory_resource* memory) const {
    std::set<std::string, std::less<>> names;
    for (size_t i = 0;; ++i) {
        // The lock is taken anew for each station, so others can get in between two copies. The
        // size is therefore checked again every round, and names catches a station met twice.
        std::lock_guard<std::mutex> hold(lock);
        if (i >= runners.size())
            break;
        if (i == 0)
            into.reserve(into.size() + runners.size());
        // A reload between two copies may have moved the station.
        if (runners[i] == nullptr || names.count(runners[i]->Entry().name) != 0)
            continue;
        runners[i]->CopyRecords(into.emplace_back(memory));
        names.insert(into.back().name);
    }
}

void StationCollector::WriteStations(const std::vector<StationRecords>& stations,
                                     MetricsText& out) const {
    const auto now = CurrentScope();
    // Families form the outer loop because the text format wants all samples of a family together
    // under its header.
    for (const StationFamily& family : StationFamilies()) {
        if (now->disabledFamilies.find(family.name) != now->disabledFamilies.end())
            continue;
        out.Family(family.name, family.help, family.type);
        for (const StationRecords& station : stations)
            family.Write(station, out);
        if (!out.Ok())
            return;
    }
}

void StationCollector::WriteMetrics(MetricsText& out) const {
    const auto started = std::chrono::steady_clock::now();
    if (!CurrentScope()->probeOnly)
        WriteStations(SharedCopy()->stations, out);
    out.Family(kCollectDuration, tx::kHelpCollectDuration, "gauge");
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

std::vector<std::string> StationCollector::StationNames() const {
    std::vector<std::string> names;
    std::set<std::string_view> seen;
    std::lock_guard<std::mutex> hold(lock);
    names.reserve(runners.size());
    for (const auto& runner : runners) {
        if (runner != nullptr && seen.insert(runner->Entry().name).second)
            names.push_back(runner->Entry().name);
    }
    return names;
}

MetricsSource::Writer StationCollector::Probe(std::string_view station) const {
    auto copy = std::make_shared<std::vector<StationRecords>>();
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& runner : runners) {
            if (runner != nullptr && runner->Entry().name == station) {
                // The first runner of that name is taken, as in TakeAll.
                runner->CopyRecords(copy->emplace_back());
                break;
            }
        }
    }
    if (copy->empty())
        return {};
    // The writer shares ownership of the records but holds only a plain pointer to the collector,
    // which must outlive it.
    return [this, copy](MetricsText& out) { WriteStations(*copy, out); };
}

}  // namespace kolt
