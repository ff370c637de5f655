#include "StationCollector.h"

#include <prometheus/client_metric.h>
#include <prometheus/metric_family.h>
#include <prometheus/metric_type.h>

#include <chrono>
#include <string>

#include "StationRunner.h"
#include "model/AlarmLegend.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;
namespace tx = texts::exporter;

// The numbers 0..63 as label values, made once.
const std::string& Decimal(int n) {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t;
        for (int i = 0; i < protocol::kModuleNumbers; ++i)
            t.push_back(std::to_string(i));
        return t;
    }();
    return table[static_cast<size_t>(n)];
}

MetricFamily Family(const char* name, const char* help, MetricType type) {
    MetricFamily f;
    f.name = name;
    f.help = help;
    f.type = type;
    return f;
}

void Add(MetricFamily& f, std::vector<ClientMetric::Label> labels, double value) {
    ClientMetric m;
    m.label = std::move(labels);
    if (f.type == MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    f.metric.push_back(std::move(m));
}

}  // namespace

std::vector<MetricFamily> StationCollector::Collect() const {
    const auto started = std::chrono::steady_clock::now();
    MetricFamily up = Family("kolt_station_up", tx::kHelpUp, MetricType::Gauge);
    MetricFamily state = Family("kolt_station_link_state", tx::kHelpLinkState, MetricType::Gauge);
    MetricFamily reconnects =
        Family("kolt_station_reconnects_total", tx::kHelpReconnects, MetricType::Counter);
    MetricFamily logins = Family("kolt_station_logins_total", tx::kHelpLogins, MetricType::Counter);
    MetricFamily polls =
        Family("kolt_station_polls_sent_total", tx::kHelpPolls, MetricType::Counter);
    MetricFamily requests =
        Family("kolt_station_requests_sent_total", tx::kHelpRequests, MetricType::Counter);
    MetricFamily records =
        Family("kolt_station_records_received_total", tx::kHelpRecords, MetricType::Counter);
    MetricFamily present = Family("kolt_module_present", tx::kHelpModulePresent, MetricType::Gauge);
    MetricFamily noData = Family("kolt_module_no_data", tx::kHelpModuleNoData, MetricType::Gauge);
    MetricFamily value = Family("kolt_stream_value", tx::kHelpStreamValue, MetricType::Gauge);
    MetricFamily alarm = Family("kolt_stream_alarm", tx::kHelpStreamAlarm, MetricType::Gauge);

    // Under the lock only a copy of the records: the conversations wait
    // for the copy, not for the families built from it.
    struct Snapshot {
        std::string name;  // a copy: a reload may end the runner meanwhile
        StationRunner::Phase phase;
        StationConversation::Counts counts;
        std::vector<std::pair<CModuleStatus, uint16_t>> modules;  // and the streams reported
    };
    std::vector<Snapshot> stations;
    {
        std::lock_guard<std::mutex> hold(lock);
        stations.reserve(runners.size());
        for (const auto& runner : runners) {
            const StationConversation& c = runner->Conversation();
            Snapshot& snap = stations.emplace_back(
                Snapshot{runner->Entry().name, runner->CurrentPhase(), c.GetCounts(), {}});
            snap.modules.reserve(c.Modules().size());
            for (const auto& module : c.Modules())
                snap.modules.emplace_back(*module, runner->ReportedStreams(module->moduleNumber));
        }
    }
    for (const Snapshot& snap : stations) {
        const std::string& name = snap.name;
        Add(up, {{"station", name}}, snap.phase == StationRunner::Phase::Connected ? 1 : 0);
        for (int p = 0; p < StationRunner::kPhases; ++p) {
            const auto each = static_cast<StationRunner::Phase>(p);
            Add(state, {{"station", name}, {"state", StationRunner::PhaseName(each)}},
                each == snap.phase ? 1 : 0);
        }
        const StationConversation::Counts& counts = snap.counts;
        Add(reconnects, {{"station", name}},
            static_cast<double>(counts.connectAttempts > 0 ? counts.connectAttempts - 1 : 0));
        Add(logins, {{"station", name}}, static_cast<double>(counts.logins));
        Add(polls, {{"station", name}}, static_cast<double>(counts.pollsSent));
        Add(requests, {{"station", name}}, static_cast<double>(counts.requestsSent));
        Add(records, {{"station", name}}, static_cast<double>(counts.recordsReceived));
        for (const auto& [module, reported] : snap.modules) {
            const std::string& m = Decimal(module.moduleNumber);
            Add(present, {{"station", name}, {"module", m}}, 1);
            Add(noData, {{"station", name}, {"module", m}}, module.HasNoLiveStream() ? 1 : 0);
            for (int s = 0; s < protocol::kStreamsPerModule; ++s) {
                if ((reported & (1u << s)) == 0)
                    continue;
                const CStreamStatus& stream = module.streams[s];
                const std::string& streamLabel = Decimal(s + 1);
                for (int i = 0; i < protocol::kCountersPerStream; ++i) {
                    std::vector<ClientMetric::Label> labels = {
                        {"station", name},
                        {"module", m},
                        {"stream", streamLabel},
                        {"counter", AlarmLegend::ShortName(i)}};
                    Add(value, labels, stream.GetCounterValue(i));
                    Add(alarm, std::move(labels), stream.GetCounterFlag(i) ? 1 : 0);
                }
            }
        }
    }
    if (onCollected)
        onCollected();
    std::vector<MetricFamily> out;
    for (MetricFamily* f : {&up, &state, &reconnects, &logins, &polls, &requests, &records,
                            &present, &noData, &value, &alarm}) {
        out.push_back(std::move(*f));
    }
    MetricFamily duration = Family("kolt_exporter_collect_duration_seconds",
                                   tx::kHelpCollectDuration, MetricType::Gauge);
    Add(duration, {},
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    out.push_back(std::move(duration));
    return out;
}

}  // namespace kolt
