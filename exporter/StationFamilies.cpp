/*
 * Turns one station's copied records into metric samples. A constant table pairs each family's
 * name, type and help with a captureless function that reads only the records passed in and
 * appends to the given MetricsText, so writing needs no lock and keeps no state between calls.
 * Station counts share one template; per-stream counters and alarms go through CurrentStreams,
 * which alone decides which values are current; the module and last-report entries walk the
 * modules themselves. The two functions at the end hand out the table and look a name up in it.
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
    // A function-local static is built once even when several scrapes arrive together, and it
    // lives until the program ends. The references handed out can therefore be kept in a
    // CurrentStream without copying.
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t;
        for (int i = 0; i < protocol::kModuleNumbers; ++i)
            t.push_back(std::to_string(i));
        return t;
    }();
    // No range check: n must be at least 0 and below kModuleNumbers. Stream labels use the same
    // table with the index plus one.
    return table[static_cast<size_t>(n)];
}

// Connected is the only phase that counts as up; a station still logging in is down, and its
// current stream values are left out.
bool Up(const StationRecords& s) {
    return s.phase == StationPhase::Connected;
}

// Present while it answers its polls; a module aged into no data, or a
// station that is down, has no current values.
bool Answering(const StationRecords& s, const StationRecords::Module& m) {
    // The limit itself is already absent: a module is dropped once its age reaches kAbsentAge, not
    // one step later.
    return Up(s) && m.age < StationConversation::kAbsentAge;
}

// A station-wide count as a sample of the family name.
template <uint64_t StationConversation::Counts::*Field>
void CountOf(std::string_view name, const StationRecords& s, MetricsText& out) {
    // Instantiated with a member of Counts, this has the signature StationFamily::write expects,
    // so a plain counter needs no lambda in the table. The conversion to double is exact up to
    // 2^53.
    out.Sample(name, {{"station", s.name}}, static_cast<double>(s.counts.*Field));
}

// A stream whose current values are exported, as its samples name it.
struct CurrentStream {
    // The references point into the Decimal table and the records being written, so a
    // CurrentStream is meant for use inside the callback and not for storing. The integers sit
    // beside the labels because lookups need them: index counts from 0, while the stream label
    // counts from 1.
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
            // A report counts only if it came in the present login. With logins at 3, a stream
            // last reported in login 2 is skipped until it reports again, so values from before a
            // reconnect are not shown as current. The test for 0 is needed on its own, since a
            // stream that never reported would otherwise match a station whose login count is
            // still 0.
            if (report.login == 0 || report.login != s.counts.logins ||
                module.status.streams[i].noData)
                continue;
            // Index 0 of module 5 goes out as module="5", stream="1".
            each(CurrentStream{m, Decimal(i + 1), module.status.moduleNumber, i,
                               module.status.streams[i]});
        }
    }
}

// The rows of one kind: a sample of its family for each row of every
// current stream.
template <CounterKind Q>
void CountsOf(std::string_view name, const StationRecords& s, MetricsText& out) {
    // Each instantiation walks the full row table and keeps the rows of its own kind, so adding a
    // row of an existing kind to kCounterRows extends that family without a change here.
    CurrentStreams(s, [&](const CurrentStream& c) {
        const Label station{"station", s.name}, module{"module", c.module},
            stream{"stream", c.stream};
        for (int i = 0; i < AlarmLegend::kRows; ++i) {
            // The same i indexes kCounterRows, GetCounterValue, GetCounterFlag and RaisedAt, so
            // the row order has to agree among them; a row moved in one alone would put values
            // under the wrong label.
            const CounterRow& row = kCounterRows[i];
            if (row.kind != Q)
                continue;
            const double value = c.status.GetCounterValue(i);
            // The kind fixes the label set at compile time, which keeps the labels alike within a
            // family. The last branch adds no label of its own, so it suits a kind with a single
            // row: a second row would repeat the same series in one scrape.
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

using Counts = StationConversation::Counts;

// The station families, in the order a scrape writes them: a new family is
// one entry here, its help text in resources/ExporterTexts.h.
constexpr StationFamily kFamilies[] = {
    {"kolt_station_up", "gauge", tx::kHelpUp,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         // Written for a station that is down too, as 0, so that an outage shows as a value and
         // not as a missing series.
         out.Sample(name, {{"station", s.name}}, Up(s) ? 1 : 0);
     }},
    {"kolt_station_link_state", "gauge", tx::kHelpLinkState,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         // One series per phase, with 1 on the present one and 0 on the others. A searching
         // station gives state="searching" 1 and six zeros, so a change of phase never leaves an
         // old state standing at 1.
         for (int p = 0; p < kStationPhases; ++p) {
             const auto each = static_cast<StationPhase>(p);
             out.Sample(name, {{"station", s.name}, {"state", StationPhaseName(each)}},
                        each == s.phase ? 1 : 0);
         }
     }},
    {"kolt_station_reconnects_total", "counter", tx::kHelpReconnects,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         // The first attempt is a connect, not a reconnect: 0 and 1 attempts both give 0, and 4
         // give 3. The count is unsigned, so without the test 0 attempts would wrap to about
         // 1.8e19.
         const uint64_t attempts = s.counts.connectAttempts;
         out.Sample(name, {{"station", s.name}},
                    static_cast<double>(attempts > 0 ? attempts - 1 : 0));
     }},
    {"kolt_station_logins_total", "counter", tx::kHelpLogins, CountOf<&Counts::logins>},
    {"kolt_station_polls_sent_total", "counter", tx::kHelpPolls, CountOf<&Counts::pollsSent>},
    {"kolt_station_requests_sent_total", "counter", tx::kHelpRequests,
     CountOf<&Counts::requestsSent>},
    {"kolt_station_records_received_total", "counter", tx::kHelpRecords,
     CountOf<&Counts::recordsReceived>},
    {"kolt_station_records_not_understood_total", "counter", tx::kHelpRecordsNotUnderstood,
     CountOf<&Counts::recordsNotUnderstood>},
    {"kolt_station_info", "gauge", tx::kHelpStationInfo,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         // The facts are in the labels and the value is a constant 1. Both strings are named
         // locals so that they outlive the Sample call that reads them.
         const std::string port = std::to_string(s.port);
         // The records hold the operator's name in CP1251, while label values are written as
         // UTF-8.
         const std::string operatorName = Cp1251ToUtf8(s.operatorName);
         out.Sample(
             name,
             {{"station", s.name}, {"host", s.host}, {"port", port}, {"operator", operatorName}},
             1);
     }},
    {"kolt_station_request_queue_length", "gauge", tx::kHelpRequestQueue,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         out.Sample(name, {{"station", s.name}}, static_cast<double>(s.queued));
     }},
    {"kolt_station_request_cycle_seconds", "gauge", tx::kHelpRequestCycle,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         out.Sample(name, {{"station", s.name}}, s.cycleSeconds);
     }},
    {"kolt_module_present", "gauge", tx::kHelpModulePresent,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         // Every module in the records gets a sample, so one that stops answering, or whose
         // station goes down, turns to 0 and does not vanish.
         for (const auto& module : s.modules)
             out.Sample(name,
                        {{"station", s.name}, {"module", Decimal(module.status.moduleNumber)}},
                        Answering(s, module) ? 1 : 0);
     }},
    {"kolt_module_no_data", "gauge", tx::kHelpModuleNoData,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         // Not tied to Answering: a module that has gone silent is still judged by the last status
         // held for it.
         for (const auto& module : s.modules)
             out.Sample(name,
                        {{"station", s.name}, {"module", Decimal(module.status.moduleNumber)}},
                        module.status.HasNoLiveStream() ? 1 : 0);
     }},
    {"kolt_stream_alarm_events_total", "counter", tx::kHelpStreamAlarmEvents,
     CountsOf<CounterKind::AlarmEvents>},
    {"kolt_stream_slips_total", "counter", tx::kHelpStreamSlips, CountsOf<CounterKind::Slips>},
    {"kolt_stream_errors_total", "counter", tx::kHelpStreamErrors, CountsOf<CounterKind::Errors>},
    {"kolt_stream_fisu_total", "counter", tx::kHelpStreamFisu, CountsOf<CounterKind::Traffic>},
    {"kolt_stream_alarm", "gauge", tx::kHelpStreamAlarm,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         CurrentStreams(s, [&](const CurrentStream& c) {
             // Lowered flags are written as 0, so a cleared alarm is seen to fall while its stream
             // remains current.
             for (int i = 0; i < AlarmLegend::kRows; ++i)
                 out.Sample(name,
                            {{"station", s.name},
                             {"module", c.module},
                             {"stream", c.stream},
                             {"counter", kCounterRows[i].metricLabel}},
                            c.status.GetCounterFlag(i) ? 1 : 0);
         });
     }},
    {"kolt_stream_alarm_raised_timestamp_seconds", "gauge", tx::kHelpStreamAlarmRaised,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         CurrentStreams(s, [&](const CurrentStream& c) {
             for (int i = 0; i < AlarmLegend::kRows; ++i) {
                 // Unlike kolt_stream_alarm, this family has a series only while the flag is up,
                 // so a cleared alarm leaves no old time behind.
                 if (!c.status.GetCounterFlag(i))
                     continue;
                 const int64_t at = s.raised.RaisedAt(c.moduleNumber, c.index, i);
                 // A time of 0 means none is known, and writing it would date the alarm to 1970.
                 // Known times are in milliseconds: 1700000000500 is written as 1700000000.5.
                 if (at != 0)
                     out.Sample(name,
                                {{"station", s.name},
                                 {"module", c.module},
                                 {"stream", c.stream},
                                 {"counter", kCounterRows[i].metricLabel}},
                                static_cast<double>(at) / 1000.0);
             }
         });
     }},
    {"kolt_stream_last_report_timestamp_seconds", "gauge", tx::kHelpStreamLastReport,
     [](std::string_view name, const StationRecords& s, MetricsText& out) {
         // Kept while the values are absent: it says how old they are.
         for (const auto& module : s.modules) {
             const std::string& m = Decimal(module.status.moduleNumber);
             for (int i = 0; i < protocol::kStreamsPerModule; ++i) {
                 const auto& report = module.reports[static_cast<size_t>(i)];
                 // Only a stream that never reported is left out; CurrentStreams is not used here
                 // because it would also drop reports from earlier logins.
                 if (report.login != 0)
                     out.Sample(name,
                                {{"station", s.name}, {"module", m}, {"stream", Decimal(i + 1)}},
                                static_cast<double>(report.atMs) / 1000.0);
             }
         }
     }},
};

}  // namespace

std::span<const StationFamily> StationFamilies() {
    // The span refers to a constant array with static lifetime, so callers may keep it.
    return kFamilies;
}

bool IsStationFamily(std::string_view name) {
    for (const StationFamily& f : kFamilies) {
        // The full name has to match exactly, case and any _total suffix included.
        if (f.name == name)
            return true;
    }
    return false;
}

}  // namespace kolt
