/*
 * Turns a time-ordered run of journal events into the report of one period: alarms with their
 * start, end and handling, link outages, and counter growth by quarter. Compute and both Load
 * calls feed events to a Builder, whose Take opens and closes alarms and outages in maps held
 * between events, and Finish then closes what is still open at the period's end and drops what was
 * over before it began. Events before the period count too, since they tell what was already
 * standing when it started. Finish moves the collected data out, so a Builder serves for one
 * report.
 */
#include "journal/ShiftReport.h"

#include <algorithm>

#include "journal/JournalTimeline.h"

namespace kolt {

namespace {

// Rounds down for negative values too, where plain division rounds toward zero: -1 over 900000
// gives -1, not 0. Without it a time before the epoch would land in the quarter after its own.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Spans that don't meet would give a negative length, hence the floor at zero.
int64_t Overlap(int64_t from, int64_t to, int64_t periodFrom, int64_t periodTo) {
    return std::max<int64_t>(0, std::min(to, periodTo) - std::max(from, periodFrom));
}

// Needs names already sorted, and keeps them sorted and free of duplicates.
void AddSorted(std::vector<std::string>& names, const std::string& name) {
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name)
        names.insert(at, name);
}

}  // namespace

// Quarters are cut on the local clock: the offset is added before rounding down and taken off
// again, so the result is back in journal time and never later than fromMs.
int64_t ShiftReport::QuarterStart(const ShiftRequest& r) {
    return FloorDiv(r.fromMs + r.utcOffsetMs, kQuarterMs) * kQuarterMs - r.utcOffsetMs;
}

bool ShiftReport::ValidPeriod(int64_t fromMs, int64_t toMs) {
    return toMs > fromMs && toMs - fromMs <= kLongestMs;
}

// Rounding up makes a 90-minute period start at 2 hours. Hours are then added while the map would
// still begin after fromMs, up to kMaxHours.
OverviewRequest ShiftReport::MapRequest(const ShiftRequest& r) {
    constexpr int64_t kHourMs = 3600000;
    OverviewRequest map;
    map.nowMs = r.toMs;
    map.endsBeforeNow = true;
    map.utcOffsetMs = r.utcOffsetMs;
    map.station = r.station;
    // The fewest whole hours whose cells begin by the period's start.
    map.hours = static_cast<int>(std::clamp<int64_t>((r.toMs - r.fromMs + kHourMs - 1) / kHourMs, 1,
                                                     JournalOverview::kMaxHours));
    while (map.hours < JournalOverview::kMaxHours && JournalOverview::SpanStart(map) > r.fromMs)
        ++map.hours;
    return map;
}

ShiftReport::Builder::Builder(const ShiftRequest& r) : request(r) {
    quarterStart = QuarterStart(request);
    // Rounded up so a last, partial quarter has a slot. With 15-minute quarters, 10:07 to 11:05
    // starts at 10:00 and spans 65 minutes, which gives 5.
    if (request.toMs > quarterStart)
        quarterCount =
            static_cast<size_t>((request.toMs - quarterStart + kQuarterMs - 1) / kQuarterMs);
    for (const std::string& name : request.operators)
        AddSorted(operators, name);
    // A requested station is listed even if it has no events; otherwise stations are gathered as
    // their events arrive.
    if (!request.station.empty())
        stations.push_back(request.station);
}

bool ShiftReport::Builder::Wanted(const std::string& station) const {
    return request.station.empty() || station == request.station;
}

// Relies on time order: a clear or a link coming up only ends what an earlier event opened.
void ShiftReport::Builder::Take(const LineEvent& e) {
    const std::string& station = e.station.str();
    if (e.timeMs > request.toMs || !Wanted(station))
        return;
    if (request.station.empty())
        AddSorted(stations, station);
    const int64_t t = e.timeMs;
    switch (e.kind) {
        case LineEventKind::MonitorStarted:
            // A run that ended without a record of it ended before this one.
            EndOpen(station, e.durationMs > 0 ? t - e.durationMs : t);
            break;
        case LineEventKind::MonitorStopped:
            EndOpen(station, t);
            break;
        case LineEventKind::LinkLost:
        case LineEventKind::LinkSearching:
        case LineEventKind::WrongPassword:
            LinkDown(station, t);
            break;
        case LineEventKind::LinkConnected:
            LinkUp(station, t);
            break;
        case LineEventKind::AlarmRaised: {
            const Key key{station, e.module, e.stream, e.counter};
            if (open.count(key))
                break;  // raised again on a new connection: the same alarm
            ShiftAlarm a;
            a.station = station;
            a.module = e.module;
            a.stream = e.stream;
            a.counter = e.counter;
            a.startMs = t;
            // Both maps hold an index, which stays good as alarms grows. open loses it when the
            // alarm ends, while latest keeps it so that a later acknowledgement still finds the
            // alarm.
            open[key] = latest[key] = alarms.size();
            alarms.push_back(std::move(a));
            break;
        }
        case LineEventKind::AlarmCleared: {
            const Key key{station, e.module, e.stream, e.counter};
            if (auto it = open.find(key); it != open.end()) {
                alarms[it->second].endMs = t;
                open.erase(it);
                break;
            }
            // Its raise unread: the clear says how long it stood.
            ShiftAlarm a;
            a.station = station;
            a.module = e.module;
            a.stream = e.stream;
            a.counter = e.counter;
            a.startMs = t - e.durationMs;
            a.endMs = t;
            // Goes into latest only, as the alarm is already over; this also means starts can be
            // out of order until Finish sorts them.
            latest[key] = alarms.size();
            alarms.push_back(std::move(a));
            break;
        }
        case LineEventKind::AlarmAcknowledged:
        case LineEventKind::AlarmShelved: {
            AlarmHandling h;
            h.timeMs = t;
            h.station = station;
            h.module = e.module;
            h.stream = e.stream;
            h.counter = e.counter;
            h.shelved = e.kind == LineEventKind::AlarmShelved;
            h.shelvedForMs = e.durationMs;
            h.operatorName = e.operatorName;
            h.note = e.note;
            Take(h);
            break;
        }
        case LineEventKind::CounterGrew: {
            // The first quarter may begin before the period, but growth from before fromMs is left
            // out of it.
            if (t < request.fromMs || e.delta <= 0 || quarterCount == 0)
                break;
            ShiftStreamGrowth& g = growth[{station, e.module, e.stream}];
            if (g.quarters.empty()) {
                g.station = station;
                g.module = e.module;
                g.stream = e.stream;
                g.quarters.resize(quarterCount);
            }
            // An event exactly at toMs is accepted and can fall one past the end: at 11:00 in a
            // 10:00 to 11:00 period the division gives 4 of 4 quarters, so it is counted in the
            // last, 3.
            const size_t q =
                std::min(quarterCount - 1, static_cast<size_t>((t - quarterStart) / kQuarterMs));
            g.quarters[q] += e.delta;
            g.total += e.delta;
            break;
        }
        default:
            break;
    }
}

void ShiftReport::Builder::Take(const AlarmHandling& h) {
    if (h.timeMs > request.toMs || !Wanted(h.station))
        return;
    // The operator is listed only for handling within the period, and even when no alarm matches;
    // the alarm below is marked for earlier handling as well.
    if (h.timeMs >= request.fromMs && !h.operatorName.empty())
        AddSorted(operators, h.operatorName);
    const auto it = latest.find(Key{h.station, h.module, h.stream, h.counter});
    if (it == latest.end())
        return;
    ShiftAlarm& a = alarms[it->second];
    if (h.shelved) {
        a.shelved = true;
        return;
    }
    // A later acknowledgement of the same alarm replaces the earlier one's time, name and note.
    a.acknowledged = true;
    a.acknowledgedMs = h.timeMs;
    a.acknowledgedBy = h.operatorName;
    a.note = h.note;
}

// Ends the station's open alarms and its outage together. The end is held at or after the start,
// since a start event's duration can place t before an alarm was raised.
void ShiftReport::Builder::EndOpen(const std::string& station, int64_t t) {
    for (auto it = open.begin(); it != open.end();) {
        if (std::get<0>(it->first) == station) {
            ShiftAlarm& a = alarms[it->second];
            a.endMs = std::max(a.startMs, t);
            it = open.erase(it);
        } else {
            ++it;
        }
    }
    LinkUp(station, t);
}

void ShiftReport::Builder::LinkDown(const std::string& station, int64_t t) {
    // emplace leaves an existing entry alone, so lost, searching and wrong-password events in a
    // row are one outage, timed from the first.
    linkDownSince.emplace(station, t);
}

void ShiftReport::Builder::LinkUp(const std::string& station, int64_t t) {
    const auto it = linkDownSince.find(station);
    if (it == linkDownSince.end())
        return;
    const int64_t within = Overlap(it->second, t, request.fromMs, request.toMs);
    // An outage of no length still counts if it began in the period. One from 9:50 to 10:05 in a
    // period from 10:00 counts once, with 5 minutes.
    if (within > 0 || (it->second >= request.fromMs && it->second <= request.toMs)) {
        ++summary.linkOutages;
        summary.linkDownMs += within;
    }
    // Must stay last: Finish passes this entry's own key as station, which is gone after the
    // erase.
    linkDownSince.erase(it);
}

ShiftReport ShiftReport::Builder::Finish() {
    for (const auto& [key, index] : open) {
        alarms[index].endMs = request.toMs;
        alarms[index].standing = true;
    }
    open.clear();
    // LinkUp erases the entry it is given, which is what ends this loop.
    while (!linkDownSince.empty()) {
        const auto it = linkDownSince.begin();
        LinkUp(it->first, request.toMs);
    }

    ShiftReport report;
    report.request = request;
    report.quarterStart = quarterStart;
    report.quarterCount = quarterCount;
    report.stations = std::move(stations);
    report.operators = std::move(operators);
    report.summary = summary;
    for (ShiftAlarm& a : alarms) {
        if (a.endMs < request.fromMs ||
            (a.endMs == request.fromMs && !a.standing && a.startMs < request.fromMs))
            continue;  // over before the period
        // An alarm from 9:40 to 10:20 in a period from 10:00 is marked as earlier and not counted
        // as raised, yet adds 20 minutes to alarmMs.
        a.beforePeriod = a.startMs < request.fromMs;
        if (!a.beforePeriod)
            ++report.summary.alarmsRaised;
        report.summary.alarmMs += Overlap(a.startMs, a.endMs, request.fromMs, request.toMs);
        if (a.standing && !a.acknowledged)
            ++report.summary.standingUnacknowledged;
        report.alarms.push_back(std::move(a));
    }
    // Stable, so alarms with the same start keep the order they were taken in.
    std::stable_sort(
        report.alarms.begin(), report.alarms.end(),
        [](const ShiftAlarm& x, const ShiftAlarm& y) { return x.startMs < y.startMs; });
    for (auto& [key, g] : growth)
        report.growth.push_back(std::move(g));
    return report;
}

ShiftReport ShiftReport::Compute(const ShiftRequest& request,
                                 const std::vector<LineEvent>& events) {
    Builder b(request);
    for (const LineEvent& e : events)
        b.Take(e);
    return b.Finish();
}

// out is filled from whatever was read even when the result is false.
bool ShiftReport::Load(const JournalStore& store, const ShiftRequest& request, ShiftReport& out) {
    Builder b(request);
    std::vector<LineEvent> events;
    const bool read =
        JournalTimeline::Read(store, request.fromMs, request.toMs, request.station, -1, events);
    for (const LineEvent& e : events)
        b.Take(e);
    out = b.Finish();
    return read;
}

// One read serves both results, so the report and the map rest on the same events.
bool ShiftReport::Load(const JournalStore& store, const ShiftRequest& request, ShiftReport& out,
                       JournalOverview& map) {
    // The map begins by the period's start: its events hold the report's.
    const OverviewRequest mapRequest = MapRequest(request);
    std::vector<LineEvent> events;
    const bool read = JournalTimeline::Read(store, JournalOverview::SpanStart(mapRequest),
                                            request.toMs, request.station, -1, events);
    out = Compute(request, events);
    map = JournalOverview::Compute(mapRequest, events);
    return read;
}

}  // namespace kolt
