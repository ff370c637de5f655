/*
 * Defines the station metrics as a table that pairs each family's name, help and type with a
 * function writing its samples for one station. The functions read only the StationRecords copy
 * they are given, so they need no lock. Counts and states are written even while a station is
 * down, whereas stream values and alarms go through CurrentStreams, which leaves out whatever is
 * not current. A series that disappears thus means no current reading, not zero.
 */
#include "StationFamilies.h"

#include <string>

#include "model/AlarmLegend.h"
#include "platform/Cp1251.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;
using Label = MetricsText::Label;

// The numbers 0..63 as label values, made once.
const std::string& Decimal(int n) {
    // Labels hold string views, so returning references to these permanent strings avoids both
    // dangling views and an allocation per label. The index is not checked: n must be from 0 to
    // kModuleNumbers - 1.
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
    // The comparison is strict, so a module whose age has just reached kAbsentAge already counts
    // as absent.
    return Up(s) && m.age < StationConversation::kAbsentAge;
}

// A station-wide count as a sample of the family name.
template <uint64_t StationConversation::Counts::*Field>
void CountOf(std::string_view name, const StationRecords& s, MetricsText& out) {
    // A double holds whole numbers exactly up to 2^53; larger counts would be rounded.
    out.Sample(name, {{"station", s.name}}, static_cast<double>(s.counts.*Field));
}

// Calls each(module label, stream label, module, stream index) for every
// stream whose current values are exported: reported since the last login
// by an answering module.
template <typename Each>
void CurrentStreams(const StationRecords& s, Each each) {
    for (const StationRecords::Module& module : s.modules) {
        if (!Answering(s, module))
            continue;
        const std::string& m = Decimal(module.status.moduleNumber);
        for (int i = 0; i < protocol::kStreamsPerModule; ++i) {
            const auto& report = module.reports[static_cast<size_t>(i)];
            // A report carries the number of the login it arrived under, 0 meaning none yet. With
            // logins at 3, a stream last reported under login 2 is skipped until it reports again,
            // so values from before a reconnect are not shown as current.
            if (report.login == 0 || report.login != s.counts.logins ||
                module.status.streams[i].noData)
                continue;
            // Streams are counted from 0 in the arrays but from 1 in the labels, so index 0
            // becomes stream "1".
            each(m, Decimal(i + 1), module.status.streams[i]);
        }
    }
}

// Each name is used twice, in the table entry and in its samples. Sharing a constant keeps the
// samples under the HELP and TYPE lines of their own family.
constexpr char kUp[] = "kolt_station_up";
constexpr char kLinkState[] = "kolt_station_link_state";
constexpr char kReconnects[] = "kolt_station_reconnects_total";
constexpr char kLogins[] = "kolt_station_logins_total";
constexpr char kPolls[] = "kolt_station_polls_sent_total";
constexpr char kRequests[] = "kolt_station_requests_sent_total";
constexpr char kRecords[] = "kolt_station_records_received_total";
constexpr char kNotUnderstood[] = "kolt_station_records_not_understood_total";
constexpr char kInfo[] = "kolt_station_info";
constexpr char kQueue[] = "kolt_station_request_queue_length";
constexpr char kCycle[] = "kolt_station_request_cycle_seconds";
constexpr char kPresent[] = "kolt_module_present";
constexpr char kNoData[] = "kolt_module_no_data";
constexpr char kValue[] = "kolt_stream_value";
constexpr char kAlarm[] = "kolt_stream_alarm";
constexpr char kLastReport[] = "kolt_stream_last_report_timestamp_seconds";

}  // namespace

// The table is built on the first call and shared afterwards. Its order is the order of the
// families in the output, and StationCollector compares its names with the disabled ones.
const std::vector<StationFamily>& StationFamilies() {
    static const std::vector<StationFamily> families = {
        {kUp, tx::kHelpUp, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             out.Sample(kUp, {{"station", s.name}}, Up(s) ? 1 : 0);
         }},
        {kLinkState, tx::kHelpLinkState, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             // Writes one sample per phase, with 1 for the current phase and 0 for the others, so
             // a state's series does not vanish when the station leaves it. This relies on the
             // phases being numbered from 0 to kPhases - 1.
             for (int p = 0; p < StationRunner::kPhases; ++p) {
                 const auto each = static_cast<StationRunner::Phase>(p);
                 out.Sample(kLinkState,
                            {{"station", s.name}, {"state", StationRunner::PhaseName(each)}},
                            each == s.phase ? 1 : 0);
             }
         }},
        {kReconnects, tx::kHelpReconnects, "counter",
         [](const StationRecords& s, MetricsText& out) {
             // The first attempt is a connect, not a reconnect: 1 attempt gives 0 and 4 give 3.
             // The test for zero keeps the unsigned subtraction from wrapping round to a huge
             // number.
             const uint64_t attempts = s.counts.connectAttempts;
             out.Sample(kReconnects, {{"station", s.name}},
                        static_cast<double>(attempts > 0 ? attempts - 1 : 0));
         }},
        {kLogins, tx::kHelpLogins, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::logins>(kLogins, s, out);
         }},
        {kPolls, tx::kHelpPolls, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::pollsSent>(kPolls, s, out);
         }},
        {kRequests, tx::kHelpRequests, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::requestsSent>(kRequests, s, out);
         }},
        {kRecords, tx::kHelpRecords, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::recordsReceived>(kRecords, s, out);
         }},
        {kNotUnderstood, tx::kHelpRecordsNotUnderstood, "counter",
         [](const StationRecords& s, MetricsText& out) {
             CountOf<&StationConversation::Counts::recordsNotUnderstood>(kNotUnderstood, s, out);
         }},
        {kInfo, tx::kHelpStationInfo, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             const std::string port = std::to_string(s.port);
             // The operator's name is held in code page 1251, but the exposition is UTF-8. The
             // converted strings are kept in locals because the labels only refer to them.
             const std::string operatorName = Cp1251ToUtf8(s.operatorName);
             // The value is always 1; the facts are in the labels, and a change of host, port or
             // operator starts a new series.
             out.Sample(kInfo,
                        {{"station", s.name},
                         {"host", s.host},
                         {"port", port},
                         {"operator", operatorName}},
                        1);
         }},
        {kQueue, tx::kHelpRequestQueue, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             out.Sample(kQueue, {{"station", s.name}}, static_cast<double>(s.queued));
         }},
        {kCycle, tx::kHelpRequestCycle, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             out.Sample(kCycle, {{"station", s.name}}, s.cycleSeconds);
         }},
        {kPresent, tx::kHelpModulePresent, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             // An absent module is written as 0 rather than left out, and when the station is down
             // all its modules become 0.
             for (const auto& module : s.modules)
                 out.Sample(kPresent,
                            {{"station", s.name}, {"module", Decimal(module.status.moduleNumber)}},
                            Answering(s, module) ? 1 : 0);
         }},
        {kNoData, tx::kHelpModuleNoData, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             // Unlike kPresent, this looks only at the module's last status, so it keeps its value
             // while the station is down.
             for (const auto& module : s.modules)
                 out.Sample(kNoData,
                            {{"station", s.name}, {"module", Decimal(module.status.moduleNumber)}},
                            module.status.HasNoLiveStream() ? 1 : 0);
         }},
        {kValue, tx::kHelpStreamValue, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             CurrentStreams(s, [&](const std::string& m, const std::string& stream,
                                   const CStreamStatus& status) {
                 // One stream gives kCountersPerStream samples, told apart by the counter's short
                 // name.
                 for (int i = 0; i < protocol::kCountersPerStream; ++i)
                     out.Sample(kValue,
                                {{"station", s.name},
                                 {"module", m},
                                 {"stream", stream},
                                 {"counter", AlarmLegend::ShortName(i)}},
                                status.GetCounterValue(i));
             });
         }},
        {kAlarm, tx::kHelpStreamAlarm, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             // Uses the same filter as the values, so an alarm series exists exactly when the
             // matching value series does, unless a family is disabled.
             CurrentStreams(s, [&](const std::string& m, const std::string& stream,
                                   const CStreamStatus& status) {
                 for (int i = 0; i < protocol::kCountersPerStream; ++i)
                     out.Sample(kAlarm,
                                {{"station", s.name},
                                 {"module", m},
                                 {"stream", stream},
                                 {"counter", AlarmLegend::ShortName(i)}},
                                status.GetCounterFlag(i) ? 1 : 0);
             });
         }},
        {kLastReport, tx::kHelpStreamLastReport, "gauge",
         [](const StationRecords& s, MetricsText& out) {
             // Kept while the values are absent: it says how old they are.
             for (const auto& module : s.modules) {
                 const std::string& m = Decimal(module.status.moduleNumber);
                 for (int i = 0; i < protocol::kStreamsPerModule; ++i) {
                     const auto& report = module.reports[static_cast<size_t>(i)];
                     // Any earlier login will do here, unlike in CurrentStreams; only a stream
                     // that has never reported is left out. Dividing by 1000.0 keeps the fraction,
                     // so 1500 ms becomes 1.5 s.
                     if (report.login != 0)
                         out.Sample(
                             kLastReport,
                             {{"station", s.name}, {"module", m}, {"stream", Decimal(i + 1)}},
                             static_cast<double>(report.atMs) / 1000.0);
                 }
             }
         }},
    };
    return families;
}

}  // namespace kolt
