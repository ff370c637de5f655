/*
 * Writes a build-information gauge and then the process's current figures, each as a family with
 * one sample.
 */
#include "ProcessCollector.h"

#include "platform/ProcessStats.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

constexpr char kBuildInfo[] = "kolt_exporter_build_info";

}  // namespace

void ProcessCollector::Write(MetricsText& out) const {
    out.Family(kBuildInfo, tx::kHelpBuildInfo, "gauge");
    // The value is a constant 1, since the information is in the labels.
    out.Sample(kBuildInfo, {{"version", version}, {"revision", revision}}, 1);
    const ProcessStats s = ProcessStats::Read();
    const struct {
        const char* name;
        const char* help;
        const char* type;
        double value;
    } figures[] = {
        {"process_cpu_seconds_total", tx::kHelpCpu, "counter", s.cpuSeconds},
        {"process_resident_memory_bytes", tx::kHelpResident, "gauge", s.residentBytes},
        {"process_virtual_memory_bytes", tx::kHelpVirtual, "gauge", s.virtualBytes},
        {"process_open_fds", tx::kHelpOpenFds, "gauge", s.openFds},
        {"process_max_fds", tx::kHelpMaxFds, "gauge", s.maxFds},
        {"process_start_time_seconds", tx::kHelpStartTime, "gauge", s.startTimeSeconds},
    };
    for (const auto& f : figures) {
        // A negative figure is left out together with its HELP and TYPE lines, so no family is
        // announced without its sample; a zero is still written.
        if (f.value >= 0) {
            out.Family(f.name, f.help, f.type);
            out.Sample(f.name, {}, f.value);
        }
    }
}

}  // namespace kolt
