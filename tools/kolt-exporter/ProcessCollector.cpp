/*
 * Describes the exporter's own process as metric families of one sample each. Collect reads the
 * process figures afresh on every call and passes them through One, which puts the value where the
 * family's type expects it. The build information comes first and is always present, while a
 * process figure can be left out.
 */
#include "ProcessCollector.h"

#include <prometheus/client_metric.h>
#include <prometheus/metric_family.h>

#include "platform/ProcessStats.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;
using prometheus::MetricFamily;
using prometheus::MetricType;

MetricFamily One(const char* name, const char* help, MetricType type, double value,
                 std::vector<prometheus::ClientMetric::Label> labels = {}) {
    MetricFamily f;
    f.name = name;
    f.help = help;
    f.type = type;
    prometheus::ClientMetric m;
    m.label = std::move(labels);
    // A ClientMetric has a separate member for each type, and the one matching the family's type
    // must be filled, or the sample would show 0.
    if (type == MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    f.metric.push_back(std::move(m));
    return f;
}

}  // namespace

std::vector<MetricFamily> ProcessCollector::Collect() const {
    std::vector<MetricFamily> out;
    // The constant 1 carries no information; the version and revision are in the labels.
    out.push_back(One("kolt_exporter_build_info", tx::kHelpBuildInfo, MetricType::Gauge, 1,
                      {{"version", version}, {"revision", revision}}));
    const ProcessStats s = ProcessStats::Read();
    const struct {
        const char* name;
        const char* help;
        MetricType type;
        double value;
    } figures[] = {
        {"process_cpu_seconds_total", tx::kHelpCpu, MetricType::Counter, s.cpuSeconds},
        {"process_resident_memory_bytes", tx::kHelpResident, MetricType::Gauge, s.residentBytes},
        {"process_virtual_memory_bytes", tx::kHelpVirtual, MetricType::Gauge, s.virtualBytes},
        {"process_open_fds", tx::kHelpOpenFds, MetricType::Gauge, s.openFds},
        {"process_max_fds", tx::kHelpMaxFds, MetricType::Gauge, s.maxFds},
        {"process_start_time_seconds", tx::kHelpStartTime, MetricType::Gauge, s.startTimeSeconds},
    };
    for (const auto& f : figures) {
        // A negative figure is left out rather than exported as a false reading. Zero is a valid
        // value and stays.
        if (f.value >= 0)
            out.push_back(One(f.name, f.help, f.type, f.value));
    }
    return out;
}

}  // namespace kolt
