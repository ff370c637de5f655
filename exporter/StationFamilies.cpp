#include "StationFamilies.h"

#include <string>

#include "StationFamilyNames.h"
#include "model/AlarmLegend.h"
#include "platform/Cp1251.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;
using Label = MetricsText::Label;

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

bool Up(const StationRecords& s) {
    return s.phase == StationRunner::Phase::Connected;
}

// Present while it answers its polls; a module aged into no data, or a
// station that is down, has no current values.
bool Answering(const StationRecords& s, const StationRecords::Module& m) {
    return Up(s) && m.age < StationConversation::kAbsentAge;
}

// A station-wide count as a sample of the family name.
template <uint64_t StationConversation::Counts::*Field>
void CountOf(std::string_view name, const StationRecords& s, MetricsText& out) {
    out.Sample(name, {{"station", s.name}}, static_cast<double>(s.counts.*Field));
}

// A stream whose current values are exported, as its samples name it.
struct CurrentStream {
    const std::string& module;  // label values
    const std::string& stream;
    int moduleNumber;
    int index;  // 0..15
    const CStreamStatus& status;
};

// Calls each(CurrentStream) for every stream whose current values are
// exported: reported since the last login by an answering module.
template <typename Each>
void CurrentStreams(const StationRecords& s, Each each) {
    for (const StationRecords::Module& module : s.modules) {
        if (!Answering(s, module))
            continue;
        const std::string& m = Decimal(module.status.moduleNumber);
        for (int i = 0; i < protocol::kStreamsPerModule; ++i) {
            const auto& report = module.reports[static_cast<size_t>(i)];
            if (report.login == 0 || report.login != s.counts.logins ||
                module.status.streams[i].noData)
                continue;
            each(CurrentStream{m, Decimal(i + 1), module.status.moduleNumber, i,
                               module.status.streams[i]});
        }
    }
}

// The rows of one kind: a sample of its family for each row of every
// current stream.
template <const char* Name, CounterKind Q>
void CountsOf(const StationRecords& s, MetricsText& out) {
    constexpr std::string_view name = Name;
    CurrentStreams(s, [&](const CurrentStream& c) {
        const Label station{"station", s.name}, module{"module", c.module},
            stream{"stream", c.stream};
        for (int i = 0; i < AlarmLegend::kRows; ++i) {
            const CounterRow& row = kCounterRows[i];
            if (row.kind != Q)
                continue;
            const double value = c.status.GetCounterValue(i);
            if constexpr (Q == CounterKind::AlarmEvents)
                out.Sample(name, {station, module, stream, {"alarm", row.metricLabel}}, value);
            else if constexpr (Q == CounterKind::Slips)
                out.Sample(
                    name,
                    {station, module, stream, {"direction", row.direction}, {"sign", row.sign}},
                    value);
            else if constexpr (Q == CounterKind::Errors)
                out.Sample(name, {station, module, stream, {"error", row.metricLabel}}, value);
            else
                out.Sample(name, {station, module, stream}, value);
        }
    });
}

}  // namespace

const std::vector<StationFamily>& StationFamilies() {
    static const std::vector<StationFamily> families = {
        {family::kUp, tx::kHelpUp, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             out.Sample(family::kUp, {{"station", s.name}}, Up(s) ? 1 : 0);
         }},
        {family::kLinkState, tx::kHelpLinkState, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             for (int p = 0; p < StationRunner::kPhases; ++p) {
                 const auto each = static_cast<StationRunner::Phase>(p);
                 out.Sample(family::kLinkState,
                            {{"station", s.name}, {"state", StationRunner::PhaseName(each)}},
                            each == s.phase ? 1 : 0);
             }
         }},
        {family::kReconnects, tx::kHelpReconnects, "counter",
         [](const StationRecords& s, MetricsText& out) {
             const uint64_t attempts = s.counts.connectAttempts;
             out.Sample(family::kReconnects, {{"station", s.name}},
                        static_cast<double>(attempts > 0 ? attempts - 1 : 0));
         }},
        {family::kLogins, tx::kHelpLogins, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::logins>(family::kLogins, s, out);
         }},
        {family::kPolls, tx::kHelpPolls, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::pollsSent>(family::kPolls, s, out);
         }},
        {family::kRequests, tx::kHelpRequests, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::requestsSent>(family::kRequests, s, out);
         }},
        {family::kRecords, tx::kHelpRecords, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::recordsReceived>(family::kRecords, s, out);
         }},
        {family::kNotUnderstood, tx::kHelpRecordsNotUnderstood, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::recordsNotUnderstood>(family::kNotUnderstood, s,
                                                                         out);
         }},
        {family::kInfo, tx::kHelpStationInfo, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             const std::string port = std::to_string(s.port);
             const std::string operatorName = Cp1251ToUtf8(s.operatorName);
             out.Sample(family::kInfo,
                        {{"station", s.name},
                         {"host", s.host},
                         {"port", port},
                         {"operator", operatorName}},
                        1);
         }},
        {family::kQueue, tx::kHelpRequestQueue, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             out.Sample(family::kQueue, {{"station", s.name}}, static_cast<double>(s.queued));
         }},
        {family::kCycle, tx::kHelpRequestCycle, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             out.Sample(family::kCycle, {{"station", s.name}}, s.cycleSeconds);
         }},
        {family::kPresent, tx::kHelpModulePresent, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             for (const auto& module : s.modules)
                 out.Sample(family::kPresent,
                            {{"station", s.name}, {"module", Decimal(module.status.moduleNumber)}},
                            Answering(s, module) ? 1 : 0);
         }},
        {family::kNoData, tx::kHelpModuleNoData, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             for (const auto& module : s.modules)
                 out.Sample(family::kNoData,
                            {{"station", s.name}, {"module", Decimal(module.status.moduleNumber)}},
                            module.status.HasNoLiveStream() ? 1 : 0);
         }},
        {family::kAlarmEvents, tx::kHelpStreamAlarmEvents, "counter",
         CountsOf<family::kAlarmEvents, CounterKind::AlarmEvents>},
        {family::kSlips, tx::kHelpStreamSlips, "counter",
         CountsOf<family::kSlips, CounterKind::Slips>},
        {family::kErrors, tx::kHelpStreamErrors, "counter",
         CountsOf<family::kErrors, CounterKind::Errors>},
        {family::kFisu, tx::kHelpStreamFisu, "counter",
         CountsOf<family::kFisu, CounterKind::Traffic>},
        {family::kAlarm, tx::kHelpStreamAlarm, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             CurrentStreams(s, [&](const CurrentStream& c) {
                 for (int i = 0; i < AlarmLegend::kRows; ++i)
                     out.Sample(family::kAlarm,
                                {{"station", s.name},
                                 {"module", c.module},
                                 {"stream", c.stream},
                                 {"counter", kCounterRows[i].metricLabel}},
                                c.status.GetCounterFlag(i) ? 1 : 0);
             });
         }},
        {family::kAlarmRaised, tx::kHelpStreamAlarmRaised, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             CurrentStreams(s, [&](const CurrentStream& c) {
                 for (int i = 0; i < AlarmLegend::kRows; ++i) {
                     if (!c.status.GetCounterFlag(i))
                         continue;
                     const int64_t at = s.raised.RaisedAt(c.moduleNumber, c.index, i);
                     if (at != 0)
                         out.Sample(family::kAlarmRaised,
                                    {{"station", s.name},
                                     {"module", c.module},
                                     {"stream", c.stream},
                                     {"counter", kCounterRows[i].metricLabel}},
                                    static_cast<double>(at) / 1000.0);
                 }
             });
         }},
        {family::kLastReport, tx::kHelpStreamLastReport, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             // Kept while the values are absent: it says how old they are.
             for (const auto& module : s.modules) {
                 const std::string& m = Decimal(module.status.moduleNumber);
                 for (int i = 0; i < protocol::kStreamsPerModule; ++i) {
                     const auto& report = module.reports[static_cast<size_t>(i)];
                     if (report.login != 0)
                         out.Sample(
                             family::kLastReport,
                             {{"station", s.name}, {"module", m}, {"stream", Decimal(i + 1)}},
                             static_cast<double>(report.atMs) / 1000.0);
                 }
             }
         }},
    };
    return families;
}

}  // namespace kolt
