/*
 * Turns journal events into a map of streams by time. Load takes the map from the kept summary
 * where that answers, and otherwise reads the events and hands them to Compute. Compute passes
 * them oldest first to a Builder, which pairs beginnings with ends into spans and keeps raises,
 * growth and acknowledgements as single instants; its Finish closes what still stands at now. The
 * spans are then merged and shared out over the cells they overlap, the instants are counted into
 * their cells, and each cell's state is chosen last, from its totals.
 */
#include "journal/JournalOverview.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "journal/JournalTimeline.h"
#include "journal/OverviewSummary.h"
#include "model/HeldArithmetic.h"

namespace kolt {

namespace {

constexpr int64_t kMinuteMs = 60000;
// Stands for a beginning that is not known. It is only compared, and clipped to the counted span
// before lengths are taken, since subtracting it could overflow.
constexpr int64_t kNever = std::numeric_limits<int64_t>::min();

struct Span {
    int64_t from = 0;
    int64_t to = 0;
};
using Spans = std::vector<Span>;

// Sorted and joined where they overlap or touch.
Spans Merged(Spans spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.from < b.from; });
    Spans out;
    for (const Span& s : spans) {
        // Empty spans go first, so they cannot join others. With the rest sorted by beginning, a
        // span can only touch the last one put out: 0-10, 5-7 and 10-12 become 0-12, the max
        // keeping the end at 10 when 5-7 comes.
        if (s.to <= s.from)
            continue;
        if (!out.empty() && s.from <= out.back().to)
            out.back().to = std::max(out.back().to, s.to);
        else
            out.push_back(s);
    }
    return out;
}

// Division in C++ rounds towards zero, which would put times below zero in the cell after their
// own. Here -7 by 5 gives -1 with a remainder, so the result is -2.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Sorts before other counter numbers, -1 included, so a lower_bound with it finds the first
// counter of a stream.
constexpr int kNoCounter = std::numeric_limits<int>::min();

// The cell's entry of a counter, made in the counters' order where there is none.
OverviewCounterCount& CounterIn(OverviewCell& cell, int counter) {
    const auto at =
        std::lower_bound(cell.counters.begin(), cell.counters.end(), counter,
                         [](const OverviewCounterCount& c, int n) { return c.counter < n; });
    if (at != cell.counters.end() && at->counter == counter)
        return *at;
    // The reference points into the cell's vector, and a later insertion may move it: use it
    // before asking the same cell for another counter.
    return *cell.counters.insert(at, OverviewCounterCount{counter, 0, 0, 0});
}

// Stations by number in the order met: keys of numbers, not of texts.
using ModuleKey = std::pair<int, int>;              // station, module
using StreamKey = std::tuple<int, int, int>;        // ... stream
using CounterKey = std::tuple<int, int, int, int>;  // ... counter

// Either a raise, with growth 0, or the growth of a counter; raised tells which.
struct Point {
    int64_t timeMs = 0;
    int counter = -1;
    bool raised = false;
    int64_t growth = 0;
};

// What a station's runs leave, event by event.
struct Run {
    bool running = false;
    bool stopped = false;  // a run's end was read: since holds it
    int64_t since = kNever;
    int64_t lastEventMs = kNever;
    bool linkDown = false;
    int64_t linkDownSince = 0;
    std::map<int, int64_t> silentSince;  // by module
    std::map<CounterKey, int64_t> raisedAt;
};

// Reads the events in one pass: Take for each in time order, then Finish once. The request is held
// by reference and must outlive the builder.
class Builder {
public:
    explicit Builder(const OverviewRequest& r) : request(r) {}

    void Take(const LineEvent& e) {
        if (!request.station.empty() && !(e.station == request.station))
            return;
        // Events that name no module pass the filter, as starts, stops and link changes concern
        // the modules of the whole station.
        if (request.module >= 0 && e.module >= 0 && e.module != request.module)
            return;
        const int station = StationNumber(e.station.str());
        Run& run = runs[station];
        const int64_t t = e.timeMs;
        if (e.kind == LineEventKind::MonitorStarted) {
            // Where the time without a monitor began: at the last event if the run before left no
            // stop, at the stop if one was read, else as far back as the start record's duration
            // says. With none of these it is kNever.
            int64_t gapFrom = run.running ? run.lastEventMs
                              : run.stopped
                                  ? run.since
                                  : (e.durationMs > 0 ? HeldDifference(t, e.durationMs) : kNever);
            if (run.running)
                EndOpen(station, run, gapFrom);  // the run ended with its last event
            notRunning[station].push_back({gapFrom, t});
            run.running = true;
        } else if (e.kind == LineEventKind::MonitorStopped) {
            EndOpen(station, run, t);
            if (!run.running)
                notRunning[station].push_back({run.since, t});
            run.running = false;
            run.stopped = true;
            run.since = t;
        } else {
            if (!run.running) {
                // A journal of a version without start records.
                notRunning[station].push_back({run.since, t});
                run.running = true;
            }
            Event(station, run, e);
        }
        // Set after the branches: a start without a stop before it needs the time of the previous
        // event, not its own.
        run.lastEventMs = t;
        // Growth before the span names no row: the file is not read for it.
        const bool growth = e.kind == LineEventKind::CounterGrew ||
                            e.kind == LineEventKind::CounterDropped ||
                            e.kind == LineEventKind::CountersReset;
        if (e.module >= 0 && (t >= countFromMs || !growth)) {
            int& streams = modules[{station, e.module}];
            // The highest stream decides the rows: if only streams 1 and 4 are named, rows 1 to 4
            // are drawn. An event with a stream below 1 leaves the entry at 0 but still gives the
            // module a row.
            streams = std::max(streams, e.stream);
        }
    }

    void Finish(int64_t now) {
        for (auto& [station, run] : runs) {
            if (run.running)
                EndOpen(station, run, now);
            else
                notRunning[station].push_back({run.since, now});
        }
        // The live streams carry no station of their own, so they are used only when the request
        // names one. They can raise the highest stream, not lower it.
        if (!request.station.empty()) {
            for (const auto& [module, streams] : request.liveStreams) {
                if (request.module < 0 || module == request.module) {
                    int& known = modules[{StationNumber(request.station), module}];
                    known = std::max(known, streams);
                }
            }
        }
    }

    // The number of a station's name; the last one asked for at once.
    int StationNumber(const std::string& name) {
        // Compares addresses, not texts, to spare the search for events that share a name. The
        // strings passed must therefore stay alive and unchanged through the whole pass, or a
        // reused address would give another station's number.
        if (&name == lastName)
            return lastNumber;
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end())
            it = names.insert(names.end(), name);
        lastName = &name;
        lastNumber = static_cast<int>(it - names.begin());
        return lastNumber;
    }

    const OverviewRequest& request;
    std::vector<std::string> names;  // by station number
    const std::string* lastName = nullptr;
    int lastNumber = 0;
    std::map<int, Run> runs;
    std::map<int, Spans> notRunning;
    std::map<int, Spans> linkDown;
    std::map<ModuleKey, Spans> silent;
    std::map<CounterKey, Spans> alarms;  // each counter's flag
    std::map<StreamKey, std::vector<Point>> points;
    std::map<StreamKey, std::vector<OverviewAcknowledgement>> acknowledged;
    std::map<ModuleKey, int> modules;  // the highest stream named, 0: none

private:
    void Event(int station, Run& run, const LineEvent& e) {
        const int64_t t = e.timeMs;
        switch (e.kind) {
            case LineEventKind::LinkLost:
            case LineEventKind::LinkSearching:
            case LineEventKind::WrongPassword:
                // The first sign of trouble begins the span; a search or a wrong password after a
                // lost link does not move it.
                if (!run.linkDown) {
                    run.linkDown = true;
                    run.linkDownSince = t;
                }
                break;
            case LineEventKind::LinkConnected:
                if (run.linkDown)
                    linkDown[station].push_back({run.linkDownSince, t});
                run.linkDown = false;
                break;
            case LineEventKind::ModuleSilent:
                // emplace keeps an earlier entry, so a repeated silence does not shorten the span.
                run.silentSince.emplace(e.module, t);
                break;
            case LineEventKind::ModuleAnswered:
                if (auto it = run.silentSince.find(e.module); it != run.silentSince.end()) {
                    silent[{station, e.module}].push_back({it->second, t});
                    run.silentSince.erase(it);
                }
                break;
            case LineEventKind::AlarmRaised: {
                // The raise is remembered even before countFromMs, because its flag may still
                // stand within the counted span. The point, which counts as an alarm, is kept only
                // from there on.
                run.raisedAt.emplace(CounterKey{station, e.module, e.stream, e.counter}, t);
                if (t >= countFromMs)
                    points[{station, e.module, e.stream}].push_back({t, e.counter, true, 0});
                break;
            }
            case LineEventKind::AlarmCleared: {
                const CounterKey key{station, e.module, e.stream, e.counter};
                auto it = run.raisedAt.find(key);
                // Its raise unread: the clear says how long it stood.
                const int64_t raised =
                    it != run.raisedAt.end() ? it->second : HeldDifference(t, e.durationMs);
                // A clear at 500000 with a duration of 200000 and no raise read gives a span from
                // 300000, and the pair is also kept in unreadRaises for the map's users.
                if (it != run.raisedAt.end())
                    run.raisedAt.erase(it);
                else
                    unreadRaises.push_back({t, raised});
                alarms[key].push_back({raised, t});
                break;
            }
            case LineEventKind::CounterGrew:
                if (t >= countFromMs)
                    points[{station, e.module, e.stream}].push_back({t, e.counter, false, e.delta});
                break;
            case LineEventKind::AlarmAcknowledged:
                if (t >= countFromMs && e.stream > 0)
                    acknowledged[{station, e.module, e.stream}].push_back(
                        {e.counter, e.operatorName.str(), t});
                break;
            default:
                break;
        }
    }

    // Whatever stands ends at t: the run is over.
    void EndOpen(int station, Run& run, int64_t t) {
        if (run.linkDown)
            linkDown[station].push_back({run.linkDownSince, t});
        run.linkDown = false;
        for (const auto& [module, since] : run.silentSince)
            silent[{station, module}].push_back({since, t});
        // What was open is emptied once its span is written; otherwise a state of one run would go
        // on through the gap into the next, or be written twice.
        run.silentSince.clear();
        for (const auto& [key, since] : run.raisedAt)
            alarms[key].push_back({since, t});
        run.raisedAt.clear();
    }

public:
    // Must be set before the first Take, which compares event times with it.
    int64_t countFromMs = 0;
    std::vector<std::pair<int64_t, int64_t>> unreadRaises;
};

}  // namespace

bool JournalOverview::ValidHours(int hours) {
    return hours >= 1 && hours <= kMaxHours;
}

int64_t JournalOverview::CellMsOf(int hours) {
    // The finest of minutes, five minutes, quarter-hours and hours that
    // keeps the map within kMaxCells: one hour in minutes, a day in
    // quarter-hours, a week in hours.
    for (const int64_t cell : {kMinuteMs, 5 * kMinuteMs, 15 * kMinuteMs}) {
        // 3 hours make 180 minutes and stay in minutes; 4 hours would make 240, so they take five
        // minutes and 48 cells. 48 hours still fit in 192 quarter-hours, 49 go to hours.
        if (hours * 60 * kMinuteMs / cell <= kMaxCells)
            return cell;
    }
    return 60 * kMinuteMs;
}

int JournalOverview::CellsOf(int hours) {
    // Divides without remainder, as each cell size fits a whole number of times into an hour.
    return static_cast<int>(hours * 60 * kMinuteMs / CellMsOf(hours));
}

int64_t JournalOverview::SpanStart(const OverviewRequest& r) {
    const int64_t cell = CellMsOf(r.hours);
    const int64_t end = r.endsBeforeNow ? r.nowMs - 1 : r.nowMs;
    // The offset is added so that rounding falls on local intervals, then taken off again. For one
    // hour, no offset and now at 3630000, the last cell begins at 3600000 and the first, 59
    // minutes earlier, at 60000. With endsBeforeNow and now at 3600000, the last begins at 3540000
    // and the first at 0.
    const int64_t last = FloorDiv(end + r.utcOffsetMs, cell) * cell - r.utcOffsetMs;
    return last - (CellsOf(r.hours) - 1) * cell;
}

int64_t JournalOverview::CellEnd(int i) const {
    return std::min(CellStart(i + 1), request.nowMs);
}

int JournalOverview::CellAt(int64_t ms) const {
    if (ms < fromMs || ms > request.nowMs)
        return -1;
    // now itself belongs to the map. When it falls right on the end of the last cell the division
    // gives cellCount, and min brings it back to the last index.
    return static_cast<int>(std::min<int64_t>((ms - fromMs) / cellMs, cellCount - 1));
}

// The pointer leads into rows and holds only while the map lives and its rows are not changed.
const OverviewRow* JournalOverview::Find(const std::string& station, int module, int stream) const {
    for (const OverviewRow& r : rows) {
        if (r.station == station && r.module == module && r.stream == stream)
            return &r;
    }
    return nullptr;
}

OverviewLayout JournalOverview::LayoutOf(const OverviewRequest& request) {
    OverviewRequest r = request;
    // Compute and Load fall back to 24 in the same way; the three must agree, or cells and events
    // would cover different spans.
    if (!ValidHours(r.hours))
        r.hours = 24;
    const int64_t from = SpanStart(r);
    return {from, CellMsOf(r.hours), CellsOf(r.hours), from};
}

OverviewState JournalOverview::StateOf(const OverviewCell& c) {
    // The first match wins. A flag raised and cleared within the same millisecond has no alarmMs,
    // so the count of raises is tested as well. Between the two kinds of lacking data the longer
    // one shows: 20 s without data and 40 s without a monitor give NotRunning, equal times NoData.
    return c.alarmMs > 0 || c.alarms > 0                    ? OverviewState::Alarm
           : c.errors > 0                                   ? OverviewState::Errors
           : c.noDataMs > 0 && c.noDataMs >= c.notRunningMs ? OverviewState::NoData
           : c.notRunningMs > 0                             ? OverviewState::NotRunning
                                                            : OverviewState::Quiet;
}

JournalOverview JournalOverview::Compute(const OverviewRequest& request,
                                         const std::vector<LineEvent>& events) {
    return Compute(request, LayoutOf(request), events);
}

JournalOverview JournalOverview::Compute(const OverviewRequest& request,
                                         const OverviewLayout& layout,
                                         const std::vector<LineEvent>& events) {
    JournalOverview map;
    map.request = request;
    if (!ValidHours(map.request.hours))
        map.request.hours = 24;
    map.cellMs = layout.cellMs;
    map.cellCount = layout.cellCount;
    map.fromMs = layout.fromMs;
    const int64_t now = map.request.nowMs;
    const int64_t countFrom = layout.countFromMs;

    // Each station's time before the counted span from the last start of a
    // run before it, as the file gives it.
    std::map<std::string, int64_t> since;
    for (const LineEvent& e : events) {
        // Only the latest such start matters: it ends whatever stood in earlier runs before the
        // counted span begins. With starts at 100 and 300 and countFrom 500, events before 300 are
        // passed over.
        if (e.kind == LineEventKind::MonitorStarted && e.timeMs <= countFrom)
            since[e.station.str()] = std::max(since[e.station.str()], e.timeMs);
    }
    Builder b(map.request);
    b.countFromMs = countFrom;
    const int64_t legacy = countFrom - JournalTimeline::kLegacyLookbackMs;
    for (const LineEvent& e : events) {
        const auto start = since.find(e.station.str());
        // A station without such a start is read from a fixed time before the counted span
        // instead, to find what already stood there.
        if (e.timeMs <= now && e.timeMs >= (start != since.end() ? start->second : legacy))
            b.Take(e);
    }
    b.Finish(now);
    map.unreadRaises = std::move(b.unreadRaises);
    for (const auto& [station, spans] : b.notRunning) {
        for (const Span& s : spans) {
            // Taken from the spans as they are, not clipped, so the result may lie before the map,
            // down to kNever.
            if (s.to > s.from)
                map.notRunningFromMs = std::min(map.notRunningFromMs, s.from);
        }
    }

    // Each span's share of every cell it overlaps.
    const auto overlaps = [&](const Spans& spans, const auto& each) {
        for (const Span& s : spans) {
            // Clipping comes first: it brings kNever into range and gives CellAt an instant within
            // the map. A layout's countFromMs must not lie before its fromMs, or a span beginning
            // between them gets -1 and is dropped whole.
            const int64_t from = std::max(s.from, countFrom);
            const int64_t to = std::min(s.to, now);
            if (to <= from)
                continue;
            for (int i = map.CellAt(from); i >= 0 && i < map.cellCount && map.CellStart(i) < to;
                 ++i) {
                // With cells of 60000 from 0, a span from 50000 to 130000 gives 10000 to cell 0,
                // 60000 to cell 1 and 10000 to cell 2.
                const int64_t overlap =
                    std::min(to, map.CellEnd(i)) - std::max(from, map.CellStart(i));
                if (overlap > 0)
                    each(static_cast<size_t>(i), overlap);
            }
        }
    };
    const auto add = [&](std::vector<OverviewCell>& cells, const Spans& spans,
                         int64_t OverviewCell::*field) {
        // Adds up, so the spans must be merged before: an instant covered twice would count twice
        // and a cell could hold more time than it lasts.
        overlaps(spans, [&](size_t i, int64_t overlap) { cells[i].*field += overlap; });
    };
    // Rows by the station's name, then by module.
    std::vector<std::pair<ModuleKey, int>> modules(b.modules.begin(), b.modules.end());
    // The builder's keys follow the order in which stations were met. A stable sort by name alone
    // keeps the modules of a station in their order.
    std::stable_sort(modules.begin(), modules.end(), [&](const auto& x, const auto& y) {
        return b.names[static_cast<size_t>(x.first.first)] <
               b.names[static_cast<size_t>(y.first.first)];
    });
    for (const auto& [key, highest] : modules) {
        const auto& [station, module] = key;
        const Spans notRunning = Merged(b.notRunning[station]);
        Spans noData = b.linkDown[station];
        const Spans& quiet = b.silent[key];
        noData.insert(noData.end(), quiet.begin(), quiet.end());
        // A module can be silent while the station's link is down; merged, that time counts once.
        noData = Merged(noData);
        // A highest stream of 3 runs from 1 to 3. With 0 the loop starts at -1, draws that one
        // row, skips 0 and ends.
        for (int stream = highest > 0 ? 1 : -1; stream <= std::max(highest, -1); ++stream) {
            if (stream == 0)
                continue;
            OverviewRow row;
            row.station = b.names[static_cast<size_t>(station)];
            row.module = module;
            row.stream = stream;
            row.cells.resize(static_cast<size_t>(map.cellCount));
            add(row.cells, notRunning, &OverviewCell::notRunningMs);
            add(row.cells, noData, &OverviewCell::noDataMs);
            const StreamKey streamKey{station, module, stream};
            // The stream's flags, and each counter's time in every cell it stood through.
            Spans flags;
            for (auto it = b.alarms.lower_bound({station, module, stream, kNoCounter});
                 it != b.alarms.end() && std::get<0>(it->first) == station &&
                 std::get<1>(it->first) == module && std::get<2>(it->first) == stream;
                 ++it) {
                const Spans spans = Merged(it->second);
                flags.insert(flags.end(), spans.begin(), spans.end());
                const int counter = std::get<3>(it->first);
                overlaps(spans, [&](size_t i, int64_t overlap) {
                    CounterIn(row.cells[i], counter).alarmMs += overlap;
                });
            }
            // Merged again across counters: flags standing 0-40 s and 20-60 s give each counter 40
            // s, but the stream 60 s, not 80.
            add(row.cells, Merged(std::move(flags)), &OverviewCell::alarmMs);
            for (const Point& p : b.points[streamKey]) {
                const int i = map.CellAt(p.timeMs);
                if (i < 0)
                    continue;
                OverviewCell& cell = row.cells[static_cast<size_t>(i)];
                OverviewCounterCount* const it = &CounterIn(cell, p.counter);
                if (p.raised) {
                    ++cell.alarms;
                    ++it->alarms;
                } else {
                    cell.errors += p.growth;
                    it->growth += p.growth;
                }
            }
            for (OverviewAcknowledgement& a : b.acknowledged[streamKey]) {
                // Moving the entry out of the builder is fine because each stream's key comes up
                // once in these loops.
                if (const int i = map.CellAt(a.timeMs); i >= 0)
                    row.cells[static_cast<size_t>(i)].acknowledged.push_back(std::move(a));
            }
            // Runs after the spans and points are in, since the state depends on all the totals.
            for (OverviewCell& c : row.cells)
                c.state = StateOf(c);
            map.rows.push_back(std::move(row));
        }
    }
    return map;
}

bool JournalOverview::Load(const JournalStore& store, const OverviewRequest& request,
                           JournalOverview& out) {
    OverviewRequest r = request;
    if (!ValidHours(r.hours))
        r.hours = 24;
    // True means the summary has answered, and read then tells whether the journal could be read;
    // false leads on to the events themselves.
    if (bool read = false; OverviewSummary::Load(store, r, out, read))
        return read;
    std::vector<LineEvent> events;
    // Asks from the same start that Compute will count from. If the read fails, out is still
    // filled from what events holds, and the caller learns of it by the result.
    const bool read =
        JournalTimeline::Read(store, SpanStart(r), r.nowMs, r.station, r.module, events);
    out = Compute(r, events);
    return read;
}

}  // namespace kolt
