/*
 * Holds the names of the station metric families as compile-time constants, with an array of them
 * in scrape order. The strings agree, entry for entry, with the kFamilies table in
 * StationFamilies.cpp, which spells them out itself, so a family that is added, renamed or moved
 * has to be changed in both.
 */
#pragma once

#include <string_view>

// The names of the station families: what a scrape writes and what
// --no-family leaves out. Standard library only.
namespace kolt::family {

constexpr char kUp[] = "kolt_station_up";
constexpr char kLinkState[] = "kolt_station_link_state";
// Names ending in _total belong to the families typed as counters; the others are gauges.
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
constexpr char kAlarmEvents[] = "kolt_stream_alarm_events_total";
constexpr char kSlips[] = "kolt_stream_slips_total";
constexpr char kErrors[] = "kolt_stream_errors_total";
constexpr char kFisu[] = "kolt_stream_fisu_total";
constexpr char kAlarm[] = "kolt_stream_alarm";
// Both timestamp families are in seconds, divided down from the milliseconds kept in the records.
constexpr char kAlarmRaised[] = "kolt_stream_alarm_raised_timestamp_seconds";
constexpr char kLastReport[] = "kolt_stream_last_report_timestamp_seconds";

// Every station family, in the order a scrape writes them.
constexpr std::string_view kAll[] = {
    kUp,   kLinkState, kReconnects,  kLogins,     kPolls,  kRequests,    kRecords, kNotUnderstood,
    kInfo, kQueue,     kCycle,       kPresent,    kNoData, kAlarmEvents, kSlips,   kErrors,
    kFisu, kAlarm,     kAlarmRaised, kLastReport,
};

}  // namespace kolt::family
