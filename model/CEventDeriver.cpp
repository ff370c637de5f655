/*
 * Compares each folded stream reply with the values and flags kept from the one before and appends
 * the differences to a single event list, which Take and TakeInto empty. ModuleData is the main
 * path: it reads the module after the reply was folded into it, adds events in counter order, and
 * moves drops out of the list into the open cycle. CloseCycle puts them back, as one restart or as
 * they were. Link changes, a reset, a module falling silent and the end of monitoring close the
 * cycle before they add their own event.
 */
#include "model/CEventDeriver.h"

#include <chrono>

#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"

namespace kolt {

using namespace protocol;

// The system clock can be set while the program runs, so a later reading may be smaller than an
// earlier one.
int64_t CEventDeriver::SystemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// An empty function would throw when called, so the system clock replaces it. In the initialiser
// list, clock inside the parentheses is the parameter, not the member.
CEventDeriver::CEventDeriver(std::string station, Clock clock)
    : station(std::move(station)), clock(clock ? std::move(clock) : Clock(SystemClockMs)) {}

// The reference points into events and holds only until the list next changes, so callers fill in
// the other fields at once.
LineEvent& CEventDeriver::Add(int64_t now, LineEventKind kind, int module) {
    LineEvent& e = events.emplace_back();
    e.timeMs = now;
    e.station = station;
    e.kind = kind;
    e.module = module;
    return e;
}

// Creates the record on first use. The index is not checked here: the callers test the module
// number first.
CEventDeriver::ModuleSeen& CEventDeriver::Module(int number) {
    auto& slot = modules[static_cast<size_t>(number)];
    if (!slot)
        slot = std::make_unique<ModuleSeen>();
    return *slot;
}

// The number of streams a cycle waits for. Streams of a silent module are left out, otherwise a
// cycle would wait for them until its time limit.
int CEventDeriver::LiveStreams() const {
    int live = 0;
    for (const auto& m : modules) {
        if (!m || m->silent)
            continue;
        for (const StreamSeen& s : m->streams)
            live += s.known ? 1 : 0;
    }
    return live;
}

void CEventDeriver::CloseCycle() {
    if (!cycle.open)
        return;
    cycle.open = false;
    // With 10 streams reported, 6 fallen make a restart (12 > 10), while 5 do not (10 > 10 fails)
    // and their drops are released. A single fallen stream is never enough.
    if (cycle.fell >= kRestartStreams && 2 * cycle.fell > cycle.reported) {
        LineEvent& e = Add(cycle.openedAt, LineEventKind::StationRestarted);
        e.value = cycle.fell;
        e.delta = cycle.reported;
    } else {
        events.insert(events.end(), cycle.held.begin(), cycle.held.end());
    }
    cycle.held.clear();
}

void CEventDeriver::LinkStateChanged(LinkState state) {
    CloseCycle();
    const LinkState previous = link;
    link = state;
    switch (state) {
        case LinkState::Connected:
            // Only a connection clears this, so a search that gets as far as the login and falls
            // back to searching stays one event.
            searching = false;
            Add(clock(), LineEventKind::LinkConnected);
            break;
        case LinkState::Searching:
            // Retries every 5 s are one search, not one event each.
            if (searching)
                break;
            searching = true;
            Add(clock(), previous == LinkState::Connected || previous == LinkState::LoggingIn
                             ? LineEventKind::LinkLost
                             : LineEventKind::LinkSearching);
            break;
        case LinkState::Rejected:
            Add(clock(), LineEventKind::WrongPassword);
            break;
        default:
            break;
    }
}

void CEventDeriver::ModuleAnnounced(const CModuleStatus& module) {
    if (module.moduleNumber < 0 || module.moduleNumber >= kModuleNumbers)
        return;
    // Creates the record but leaves silent as it is; only data, in ModuleData, ends a silence.
    Module(module.moduleNumber);
    Add(clock(), LineEventKind::ModuleAnnounced, module.moduleNumber);
}

void CEventDeriver::ModuleSilent(const CModuleStatus& module) {
    if (module.moduleNumber < 0 || module.moduleNumber >= kModuleNumbers)
        return;
    ModuleSeen& m = Module(module.moduleNumber);
    if (m.silent)
        return;
    CloseCycle();
    m.silent = true;
    Add(clock(), LineEventKind::ModuleSilent, module.moduleNumber);
}

void CEventDeriver::CountersReset() {
    CloseCycle();
    for (auto& m : modules) {
        if (!m)
            continue;
        for (auto& s : m->streams) {
            // Example with two reports: the last value is 500, a reply of 502 still counts as
            // growth and leaves one, then 3 is taken as the new start without an event. A counter
            // without a baseline has nothing to fall from.
            for (Seen& c : s.counters)
                c.afterReset = c.seen ? kResetReports : 0;
        }
    }
    Add(clock(), LineEventKind::CountersReset);
}

void CEventDeriver::MonitorStarted(int64_t previousEndMs, bool unclosed) {
    const int64_t now = clock();
    LineEvent& e = Add(now, LineEventKind::MonitorStarted);
    // An end later than now, as after the clock was set back, gives no duration.
    if (previousEndMs > 0 && previousEndMs <= now) {
        e.durationMs = now - previousEndMs;
        e.value = unclosed ? 1 : 0;
    }
}

void CEventDeriver::MonitorStopped() {
    // Drops still held would otherwise be missing from the last Take.
    CloseCycle();
    Add(clock(), LineEventKind::MonitorStopped);
}

void CEventDeriver::ModuleData(const CModuleStatus& module, int streamIndex, int wordCount) {
    const int n = module.moduleNumber;
    if (n < 0 || n >= kModuleNumbers || streamIndex < 0 || streamIndex >= kStreamsPerModule)
        return;
    const int words = wordCount < kCountersPerStream ? wordCount : kCountersPerStream;
    // A reply without words changes nothing, so it does not end a silence either.
    if (words <= 0)
        return;
    const int64_t now = clock();
    if (cycle.open && now - cycle.openedAt > kRestartCycleMs)
        CloseCycle();
    ModuleSeen& m = Module(n);
    if (m.silent) {
        m.silent = false;
        Add(now, LineEventKind::ModuleAnswered, n);
    }
    StreamSeen& s = m.streams[static_cast<size_t>(streamIndex)];
    const CStreamStatus& stream = module.streams[streamIndex];
    for (int i = 0; i < words; ++i) {
        Seen& seen = s.counters[static_cast<size_t>(i)];
        // Both states are read before the lines below change them.
        const bool baseline = !seen.seen;
        const bool afterReset = seen.afterReset > 0;
        seen.seen = true;
        if (afterReset)
            --seen.afterReset;
        const int32_t value = stream.GetCounterValue(i);
        const bool flag = stream.GetCounterFlag(i);
        const auto event = [&](LineEventKind kind) -> LineEvent& {
            LineEvent& e = Add(now, kind, n);
            e.stream = streamIndex + 1;
            e.counter = i;
            e.value = value;
            return e;
        };
        if (flag && (baseline || !seen.flag)) {
            event(LineEventKind::AlarmRaised);
            // For a flag already set at the baseline this is when it was first seen, so the later
            // duration counts from there.
            seen.raisedAt = now;
        } else if (!flag && seen.flag && !baseline) {
            event(LineEventKind::AlarmCleared).durationMs = now - seen.raisedAt;
        }
        if (!baseline && value != seen.value) {
            if (value > seen.value) {
                if (AlarmLegend::CountsErrors(i))
                    event(LineEventKind::CounterGrew).delta =
                        static_cast<int64_t>(value) - seen.value;
            } else if (afterReset) {
                seen.afterReset = 0;  // the reset took effect: a new start
            } else {
                LineEvent& e = event(LineEventKind::CounterDropped);
                e.delta = static_cast<int64_t>(value) - seen.value;
                if (!cycle.open) {
                    cycle.open = true;
                    cycle.openedAt = now;
                    cycle.reported = cycle.fell = 0;
                    // Streams keep the number of the cycle they were last counted in. Numbers
                    // start at 1 and a new stream holds 0, so nothing needs clearing between
                    // cycles.
                    ++cycle.number;
                }
                if (s.fellIn != cycle.number) {
                    s.fellIn = cycle.number;
                    ++cycle.fell;
                }
                // e refers to the last element of events, so it is copied before that element is
                // removed.
                cycle.held.push_back(e);
                events.pop_back();
            }
        }
        seen.value = value;
        seen.flag = flag;
    }
    // Set before LiveStreams is asked, so a stream's first report is counted there too.
    s.known = true;
    if (cycle.open) {
        if (s.reportedIn != cycle.number) {
            s.reportedIn = cycle.number;
            ++cycle.reported;
        }
        // With one live stream the cycle closes in the call that opened it, and the drop goes
        // straight back to events.
        if (cycle.reported >= LiveStreams())
            CloseCycle();
    }
}

// Drops of a cycle that is still open are not included; they come with a later call.
std::vector<LineEvent> CEventDeriver::Take() {
    std::vector<LineEvent> out;
    out.swap(events);
    return out;
}

void CEventDeriver::TakeInto(std::vector<LineEvent>& out) {
    out.clear();
    out.swap(events);
}

}  // namespace kolt
