#include "StationCollector.h"

#include <prometheus/client_metric.h>
#include <prometheus/metric_family.h>
#include <prometheus/metric_type.h>

#include <array>
#include <chrono>
#include <string>

#include "StationRunner.h"
#include "model/AlarmLegend.h"
#include "platform/Cp1251.h"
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
    MetricFamily upFamily = Family("kolt_station_up", tx::kHelpUp, MetricType::Gauge);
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
    MetricFamily notUnderstood = Family("kolt_station_records_not_understood_total",
                                        tx::kHelpRecordsNotUnderstood, MetricType::Counter);
    MetricFamily info = Family("kolt_station_info", tx::kHelpStationInfo, MetricType::Gauge);
    MetricFamily queue =
        Family("kolt_station_request_queue_length", tx::kHelpRequestQueue, MetricType::Gauge);
    MetricFamily cycle =
        Family("kolt_station_request_cycle_seconds", tx::kHelpRequestCycle, MetricType::Gauge);
    MetricFamily present = Family("kolt_module_present", tx::kHelpModulePresent, MetricType::Gauge);
    MetricFamily noData = Family("kolt_module_no_data", tx::kHelpModuleNoData, MetricType::Gauge);
    MetricFamily value = Family("kolt_stream_value", tx::kHelpStreamValue, MetricType::Gauge);
    MetricFamily alarm = Family("kolt_stream_alarm", tx::kHelpStreamAlarm, MetricType::Gauge);
    MetricFamily lastReport = Family("kolt_stream_last_report_timestamp_seconds",
                                     tx::kHelpStreamLastReport, MetricType::Gauge);

    // Under the lock only a copy of the records: the conversations wait
    // for the copy, not for the families built from it.
    struct Module {
        CModuleStatus status;
        std::array<StationConversation::StreamReport, protocol::kStreamsPerModule> reports;
        int32_t age;
    };
    struct Snapshot {
        std::string name;  // a copy: a reload may end the runner meanwhile
        StationRunner::Phase phase;
        std::string host;
        int port;
        std::string operatorName;  // UTF-8; empty but for secured profiles
        StationConversation::Counts counts;
        size_t queued;
        double cycleSeconds;
        std::vector<Module> modules;
    };
    std::vector<Snapshot> stations;
    {
        std::lock_guard<std::mutex> hold(lock);
        stations.reserve(runners.size());
        for (const auto& runner : runners) {
            const StationConversation& c = runner->Conversation();
            Snapshot& snap = stations.emplace_back(Snapshot{runner->Entry().name,
                                                            runner->CurrentPhase(),
                                                            runner->Entry().host,
                                                            runner->Entry().port,
                                                            runner->Entry().operatorName,
                                                            c.GetCounts(),
                                                            c.SendQueueSize(),
                                                            c.RequestCycleSeconds(),
                                                            {}});
            snap.modules.reserve(c.Modules().size());
            for (size_t i = 0; i < c.Modules().size(); ++i) {
                const CModuleStatus& module = *c.Modules()[i];
                snap.modules.push_back(
                    {module, c.StreamReports(i), c.ModuleAge(module.moduleNumber)});
            }
        }
    }
    for (const Snapshot& snap : stations) {
        const std::string& name = snap.name;
        Add(upFamily, {{"station", name}}, snap.phase == StationRunner::Phase::Connected ? 1 : 0);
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
        Add(notUnderstood, {{"station", name}}, static_cast<double>(counts.recordsNotUnderstood));
        Add(info,
            {{"station", name},
             {"host", snap.host},
             {"port", std::to_string(snap.port)},
             {"operator", Cp1251ToUtf8(snap.operatorName)}},
            1);
        Add(queue, {{"station", name}}, static_cast<double>(snap.queued));
        Add(cycle, {{"station", name}}, snap.cycleSeconds);
        const bool up = snap.phase == StationRunner::Phase::Connected;
        for (const auto& [module, reports, age] : snap.modules) {
            const std::string& m = Decimal(module.moduleNumber);
            // Present while it answers its polls; a module aged into no data,
            // or a station that is down, has no current values.
            const bool answering = up && age < StationConversation::kAbsentAge;
            Add(present, {{"station", name}, {"module", m}}, answering ? 1 : 0);
            Add(noData, {{"station", name}, {"module", m}}, module.HasNoLiveStream() ? 1 : 0);
            for (int s = 0; s < protocol::kStreamsPerModule; ++s) {
                const StationConversation::StreamReport& report = reports[static_cast<size_t>(s)];
                if (report.login == 0)
                    continue;
                const CStreamStatus& stream = module.streams[s];
                const std::string& streamLabel = Decimal(s + 1);
                Add(lastReport, {{"station", name}, {"module", m}, {"stream", streamLabel}},
                    static_cast<double>(report.atMs) / 1000.0);
                // Values of before the last login wait for the stream's next report.
                if (!answering || stream.noData || report.login != counts.logins)
                    continue;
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
    for (MetricFamily* f :
         {&upFamily, &state, &reconnects, &logins, &polls, &requests, &records, &notUnderstood,
          &info, &queue, &cycle, &present, &noData, &value, &alarm, &lastReport}) {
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
