/*
 * Turns a station's line events into the list of alarms that still need an operator's eye. Live
 * events and operator actions take one path: an action builds an event, applies it here and
 * returns it. Each row sits in a map by key code, with an ordered index and counts per rank beside
 * it, and Add, Placed and Remove keep these in step. Restore rebuilds counter alarms from past
 * events, StreamReported checks rows against fresh data, and Tick must be called as time passes,
 * since shelves and floods end without an event.
 */
#include "model/StandingAlarms.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"

namespace kolt {

using namespace protocol;

StandingAlarms::StandingAlarms(std::string station) : station(std::move(station)) {}

void StandingAlarms::SetStation(std::string name) {
    if (name == station.str())
        return;
    // A new name drops the alarms, the history and any flood; the reminder is a setting, not
    // station state, so it is carried over.
    const int64_t reminder = reminderMs;
    *this = StandingAlarms(std::move(name));
    reminderMs = reminder;
}

void StandingAlarms::SetReminderMinutes(int minutes) {
    // Widened before multiplying, so that a large number of minutes cannot overflow an int. Zero
    // or less turns reminders off.
    reminderMs = minutes > 0 ? static_cast<int64_t>(minutes) * 60000 : 0;
}

// The rank is the first sort key of the list. A cleared alarm nobody has seen shares the rank of a
// standing unseen one.
StandingAlarms::Rank StandingAlarms::RankOf(const StandingAlarm& row) {
    if (row.state == AlarmState::Shelved)
        return kRankShelved;
    return row.Unacknowledged() ? kRankUnacknowledged : kRankAcknowledged;
}

// The inverse of HandledEvent: handling events carry the alarm's source in value, so value 1 with
// module 3 gives the key of module 3's silence. A value outside the enum gives the default key
// instead of an invalid source. Other kinds are read as counter events, so module and link events
// must not come through here.
AlarmKey StandingAlarms::KeyOf(const LineEvent& e) {
    switch (e.kind) {
        case LineEventKind::AlarmAcknowledged:
        case LineEventKind::AlarmShelved:
            if (e.value >= static_cast<int64_t>(AlarmSource::Counter) &&
                e.value <= static_cast<int64_t>(AlarmSource::Flood))
                return {static_cast<AlarmSource>(e.value), e.module, e.stream, e.counter};
            return {};
        default:
            return AlarmKey::Counter(e.module, e.stream, e.counter);
    }
}

LineEvent StandingAlarms::HandledEvent(LineEventKind kind, const AlarmKey& key,
                                       const std::string& who, const std::string& note,
                                       int64_t nowMs) const {
    LineEvent e;
    e.timeMs = nowMs;
    e.station = station;
    e.kind = kind;
    e.module = key.module;
    e.stream = key.stream;
    e.counter = key.counter;
    e.value = static_cast<int64_t>(key.source);
    e.operatorName = who;
    e.note = note;
    return e;
}

StandingAlarms::Slot* StandingAlarms::SlotOf(const AlarmKey& key) {
    auto it = alarms.find(key.Code());
    return it != alarms.end() ? &it->second : nullptr;
}

const StandingAlarm* StandingAlarms::Find(const AlarmKey& key) const {
    auto it = alarms.find(key.Code());
    return it != alarms.end() ? &it->second.row : nullptr;
}

// Tallies under slot.rank, the rank the slot is filed by, not the one its row would have now. Keys
// without a module, such as the link's, count in the total only.
void StandingAlarms::Count(const Slot& slot, int by) {
    ranks[slot.rank] += by;
    const int m = slot.row.key.module;
    if (m >= 0 && m < kModuleNumbers)
        moduleRanks[static_cast<size_t>(m)][slot.rank] += by;
}

// The key must not be listed yet, or its old index entry would stay behind. The row starts active
// and current; a caller may change those fields afterwards without Placed, because neither affects
// the rank.
StandingAlarms::Slot& StandingAlarms::Add(const AlarmKey& key, AlarmState state, int64_t sinceMs) {
    Slot& slot = alarms[key.Code()];
    slot.row.key = key;
    slot.row.state = state;
    slot.row.sinceMs = sinceMs;
    slot.rank = RankOf(slot.row);
    slot.since = sinceMs;
    // The index keeps the slot's address, so the map must not move its elements.
    order.insert({slot.rank, slot.since, key.Code(), &slot});
    Count(slot, 1);
    ++revision;
    return slot;
}

// Call after changing a row. The slot remembers the rank and time it is filed under, which are
// needed to find the old index entry: a row filed at 1000 and raised again at 5000 is erased under
// 1000 and inserted under 5000. The revision rises even when the row stays put, because other
// fields may have changed.
void StandingAlarms::Placed(Slot& slot) {
    ++revision;
    const Rank rank = RankOf(slot.row);
    if (rank == slot.rank && slot.row.sinceMs == slot.since)
        return;
    const uint64_t code = slot.row.key.Code();
    order.erase({slot.rank, slot.since, code, &slot});
    Count(slot, -1);
    slot.rank = rank;
    slot.since = slot.row.sinceMs;
    order.insert({slot.rank, slot.since, code, &slot});
    Count(slot, 1);
}

// The index entry and counts go first, since erasing from the map destroys the slot; the caller's
// reference is dead afterwards. The history stays, so a later raise continues the count.
void StandingAlarms::Remove(Slot& slot) {
    const uint64_t code = slot.row.key.Code();
    order.erase({slot.rank, slot.since, code, &slot});
    Count(slot, -1);
    alarms.erase(code);
    ++revision;
}

bool StandingAlarms::OfThisStation(const LineEvent& e) const {
    // While no station is named, events of any station are accepted.
    return station.str().empty() || e.station == station;
}

int StandingAlarms::Raised(const AlarmKey& key) {
    return ++history[key.Code()].raises;
}

void StandingAlarms::Apply(const std::vector<LineEvent>& events) {
    for (const LineEvent& e : events)
        Apply(e);
}

void StandingAlarms::Apply(const LineEvent& e) {
    if (!OfThisStation(e))
        return;
    const int64_t t = e.timeMs;
    switch (e.kind) {
        case LineEventKind::AlarmRaised:
            Raise(KeyOf(e), t);
            break;
        case LineEventKind::AlarmCleared:
            Clear(KeyOf(e), t);
            break;
        case LineEventKind::CounterGrew:
            // A counter can grow without its flag ever being seen up, which means an alarm came
            // and went unnoticed.
            if (AlarmLegend::CountsLineAlarms(e.counter))
                CameAndWent(KeyOf(e), t);
            break;
        case LineEventKind::ModuleSilent:
            NotCurrent(e.module);
            Raise(AlarmKey::Module(e.module), t);
            break;
        case LineEventKind::ModuleAnswered:
            // Only the silence ends here. The module's counter alarms stay marked as last known
            // until StreamReported or a new raise confirms them.
            Clear(AlarmKey::Module(e.module), t);
            break;
        case LineEventKind::LinkLost:
            NotCurrent(-1);
            Raise(AlarmKey::Link(), t);
            break;
        case LineEventKind::LinkConnected:
            Clear(AlarmKey::Link(), t);
            break;
        case LineEventKind::AlarmAcknowledged:
            Acknowledged(KeyOf(e), e.operatorName, e.note, t);
            break;
        case LineEventKind::AlarmShelved:
            // The event holds the shelf's length, so its end is counted from the event's time,
            // also when it is applied later.
            Shelved(KeyOf(e), t + e.durationMs, e.operatorName, e.note, t);
            break;
        case LineEventKind::CounterDropped:
        case LineEventKind::ModuleAnnounced:
        case LineEventKind::LinkSearching:
        case LineEventKind::WrongPassword:
        case LineEventKind::CountersReset:
        case LineEventKind::MonitorStarted:
        case LineEventKind::MonitorStopped:
        case LineEventKind::StationRestarted:
        case LineEventKind::ClockJumped:
        case LineEventKind::JournalRestarted:
        case LineEventKind::Count:
            break;
    }
}

// A missing row is added, a standing one is merely confirmed, and a cleared one is raised again
// with a new start time. Only the first and last count as raises.
void StandingAlarms::Raise(const AlarmKey& key, int64_t t) {
    Slot* slot = SlotOf(key);
    if (!slot) {
        Slot& added = Add(key, AlarmState::Unacknowledged, t);
        added.row.raises = Raised(key);
        NewAlarm(t);
        return;
    }
    StandingAlarm& row = slot->row;
    const bool wasActive = row.active;
    row.current = true;
    if (wasActive) {
        // Its first report after a reconnect or a rebuild: still standing.
        Placed(*slot);
        return;
    }
    row.active = true;
    row.clearedMs = 0;
    row.raises = Raised(key);
    // A shelved alarm that comes back is counted but stays quiet: it keeps its place and asks for
    // no attention until the shelf ends.
    if (row.state == AlarmState::Shelved) {
        Placed(*slot);
        return;
    }
    row.state = AlarmState::Unacknowledged;
    row.sinceMs = t;
    Placed(*slot);
    NewAlarm(t);
}

void StandingAlarms::Clear(const AlarmKey& key, int64_t t) {
    // Noted even when no row exists, because CameAndWent needs it after an acknowledged row has
    // been removed.
    history[key.Code()].lastClearMs = t;
    Slot* slot = SlotOf(key);
    if (!slot || !slot->row.active)
        return;
    StandingAlarm& row = slot->row;
    // Seen and now cleared, so nothing is left to show. An unseen alarm is latched instead, and a
    // shelved one stays shelved until Tick drops it.
    if (row.state == AlarmState::Acknowledged) {
        Remove(*slot);
        return;
    }
    if (row.state == AlarmState::Unacknowledged)
        row.state = AlarmState::ClearedUnacknowledged;
    row.active = false;
    row.clearedMs = t;
    Placed(*slot);
}

// Lists an alarm that is over by the time it is known, with its start and its clear both at t.
void StandingAlarms::CameAndWent(const AlarmKey& key, int64_t t) {
    // For example, an acknowledged alarm clears at 5000 and its row is removed; growth stamped
    // 5000 belongs to it and is ignored, while growth at 6000 is listed as a new alarm.
    if (history[key.Code()].lastClearMs == t)
        return;  // the growth of an alarm that cleared in the same reply
    Slot* slot = SlotOf(key);
    if (!slot) {
        Slot& added = Add(key, AlarmState::ClearedUnacknowledged, t);
        added.row.active = false;
        added.row.clearedMs = t;
        added.row.raises = Raised(key);
        NewAlarm(t);
        return;
    }
    StandingAlarm& row = slot->row;
    if (row.active)
        return;  // the growth of a standing alarm
    row.raises = Raised(key);
    if (row.state != AlarmState::Shelved) {
        row.sinceMs = t;
        row.clearedMs = t;
        NewAlarm(t);
    }
    Placed(*slot);
}

void StandingAlarms::Acknowledged(const AlarmKey& key, const std::string& who,
                                  const std::string& note, int64_t t) {
    Slot* slot = SlotOf(key);
    // Shelved and already acknowledged rows are left alone, so the first acknowledgement's name
    // and note stand.
    if (!slot || !slot->row.Unacknowledged())
        return;
    // It had cleared before anyone saw it, so being seen was all that kept it listed.
    if (!slot->row.active) {
        Remove(*slot);
        return;
    }
    StandingAlarm& row = slot->row;
    row.state = AlarmState::Acknowledged;
    row.acknowledgedBy = who;
    row.note = note;
    row.acknowledgedMs = t;
    Placed(*slot);
}

void StandingAlarms::Shelved(const AlarmKey& key, int64_t untilMs, const std::string& who,
                             const std::string& reason, int64_t t) {
    Slot* slot = SlotOf(key);
    if (!slot) {
        // Rebuilt from the journal: whether it stands, its stream will say.
        slot = &Add(key, AlarmState::Shelved, t);
        slot->row.active = false;
        slot->row.current = false;
        slot->row.clearedMs = t;
    }
    StandingAlarm& row = slot->row;
    // Any earlier state is replaced, an acknowledgement included: if the alarm still stands when
    // the shelf ends, it returns as unacknowledged. Shelving again sets a new end.
    row.state = AlarmState::Shelved;
    row.shelvedUntilMs = untilMs;
    row.shelvedBy = who;
    row.shelveReason = reason;
    Placed(*slot);
}

// A negative module means all of them. The rows keep their active flag: the last known state is
// still shown, only marked as such.
void StandingAlarms::NotCurrent(int module) {
    for (auto& [code, slot] : alarms) {
        const AlarmKey& k = slot.row.key;
        if (k.source == AlarmSource::Counter && (module < 0 || k.module == module))
            slot.row.current = false;
    }
    ++revision;
}

// Ends alarms whose flag is found down although no clearing event came, as can happen with
// restored rows. It raises nothing; that is left to events. Counters beyond wordCount were not
// reported and stay untouched.
void StandingAlarms::StreamReported(const CModuleStatus& module, int streamIndex, int wordCount,
                                    int64_t nowMs) {
    const CStreamStatus* stream = module.GetStream(streamIndex);
    if (!stream)
        return;
    const int words = std::min(wordCount, kCountersPerStream);
    for (int i = 0; i < words; ++i) {
        // Keys number streams from 1, so index 0 is stream 1.
        const AlarmKey key = AlarmKey::Counter(module.moduleNumber, streamIndex + 1, i);
        Slot* slot = SlotOf(key);
        if (!slot)
            continue;
        if (!slot->row.current) {
            slot->row.current = true;
            ++revision;
        }
        // Must come last in the loop, because Clear may remove the slot.
        if (slot->row.active && !stream->GetCounterFlag(i))
            Clear(key, nowMs);
    }
}

void StandingAlarms::NewAlarm(int64_t t) {
    // The newest kFloodAlarms + 1 say whether more than kFloodAlarms came
    // within the window.
    recent.push_back(t);
    // An alarm exactly one window old no longer counts.
    while (!recent.empty() && (recent.front() <= t - kFloodWindowMs ||
                               static_cast<int>(recent.size()) > kFloodAlarms + 1))
        recent.pop_front();
    // During a flood new alarms only raise its count and ask for no attention. Their times are
    // still recorded above, because FloodEnds needs them.
    if (flood) {
        if (Slot* slot = SlotOf(AlarmKey::Flood())) {
            ++slot->row.floodCount;
            ++revision;
        }
        return;
    }
    // Set before the flood is declared, so the alarm that starts one still calls for attention
    // once.
    attentionPending = true;
    if (static_cast<int>(recent.size()) <= kFloodAlarms)
        return;
    flood = true;
    const AlarmKey key = AlarmKey::Flood();
    Slot* slot = SlotOf(key);
    // A row left from an earlier flood is reused and starts over as unacknowledged.
    if (!slot)
        slot = &Add(key, AlarmState::Unacknowledged, t);
    StandingAlarm& row = slot->row;
    row.state = AlarmState::Unacknowledged;
    row.active = true;
    row.current = true;
    row.sinceMs = t;
    row.clearedMs = 0;
    row.raises = Raised(key);
    row.floodCount = static_cast<int>(recent.size());
    Placed(*slot);
}

// Since only the newest kFloodAlarms + 1 times are kept, the flood ends once the oldest of them
// leaves the window. Its row then clears like any other: gone if acknowledged, latched if not.
void StandingAlarms::FloodEnds(int64_t t) {
    while (!recent.empty() && recent.front() <= t - kFloodWindowMs)
        recent.pop_front();
    if (!flood || static_cast<int>(recent.size()) > kFloodAlarms)
        return;
    flood = false;
    Clear(AlarmKey::Flood(), t);
}

void StandingAlarms::Tick(int64_t nowMs) {
    // Collected first, because Remove and Placed change the index being walked.
    std::vector<Slot*> ended;
    // Shelved rows form the tail of the index. INT64_MAX lands before the first of them because
    // later times sort first within a rank.
    for (auto it = order.lower_bound({kRankShelved, INT64_MAX, 0, nullptr}); it != order.end();
         ++it) {
        if (it->slot->row.shelvedUntilMs <= nowMs)
            ended.push_back(it->slot);
    }
    for (Slot* slot : ended) {
        StandingAlarm& row = slot->row;
        row.shelvedUntilMs = 0;
        // Its condition ended while it was set aside, so it goes without a word.
        if (!row.active) {
            Remove(*slot);
            continue;
        }
        // Still standing, so it returns as unseen with its old start time and counts as a new
        // alarm.
        row.state = AlarmState::Unacknowledged;
        Placed(*slot);
        NewAlarm(nowMs);
    }
    FloodEnds(nowMs);
}

// Gives an empty result when there is nothing to acknowledge. Otherwise the returned event has
// already taken effect here, and a journal that keeps it lets Restore find it later.
std::vector<LineEvent> StandingAlarms::Acknowledge(const AlarmKey& key, const std::string& who,
                                                   const std::string& note, int64_t nowMs) {
    const StandingAlarm* row = Find(key);
    if (!row || !row->Unacknowledged())
        return {};
    std::vector<LineEvent> out = {
        HandledEvent(LineEventKind::AlarmAcknowledged, key, who, note, nowMs)};
    Apply(out.front());
    return out;
}

std::vector<LineEvent> StandingAlarms::AcknowledgeAll(const std::string& who,
                                                      const std::string& note, int64_t nowMs) {
    // All events are built before the first is applied, since applying one moves or removes its
    // row and would break the walk. Unseen rows come first in the index, so the loop stops at the
    // first other rank.
    std::vector<LineEvent> out;
    for (auto it = order.begin(); it != order.end() && it->rank == kRankUnacknowledged; ++it)
        out.push_back(
            HandledEvent(LineEventKind::AlarmAcknowledged, it->slot->row.key, who, note, nowMs));
    Apply(out);
    return out;
}

std::vector<LineEvent> StandingAlarms::Shelve(const AlarmKey& key, int hours,
                                              const std::string& who, const std::string& reason,
                                              int64_t nowMs) {
    // Only the lengths in kShelfHours are accepted; an unlisted alarm or another length changes
    // nothing and returns no event.
    if (!Find(key) ||
        std::find(std::begin(kShelfHours), std::end(kShelfHours), hours) == std::end(kShelfHours))
        return {};
    std::vector<LineEvent> out = {
        HandledEvent(LineEventKind::AlarmShelved, key, who, reason, nowMs)};
    out.front().durationMs = hours * kHourMs;
    Apply(out.front());
    return out;
}

// Keeps the last raise, clear, acknowledgement and shelf of each key, then works out the row they
// leave. The journal must be in time order, as later entries overwrite earlier ones, and the list
// must be empty, as Add expects. No attention is asked for what is restored.
void StandingAlarms::Restore(const std::vector<LineEvent>& journal, int64_t nowMs) {
    struct Past {
        AlarmKey key;
        int64_t raisedMs = -1;
        int64_t clearedMs = -1;
        const LineEvent* acknowledged = nullptr;
        const LineEvent* shelved = nullptr;
    };
    std::map<uint64_t, Past> past;
    const auto at = [&past](const AlarmKey& key) -> Past& {
        Past& p = past[key.Code()];
        p.key = key;
        return p;
    };
    for (const LineEvent& e : journal) {
        if (!OfThisStation(e))
            continue;
        switch (e.kind) {
            case LineEventKind::AlarmRaised:
                at(KeyOf(e)).raisedMs = e.timeMs;
                ++history[KeyOf(e).Code()].raises;
                break;
            case LineEventKind::ModuleSilent:
                // Only the count is taken over, so that the next silence continues it.
                ++history[AlarmKey::Module(e.module).Code()].raises;
                break;
            case LineEventKind::AlarmCleared:
                at(KeyOf(e)).clearedMs = e.timeMs;
                break;
            case LineEventKind::AlarmAcknowledged:
                at(KeyOf(e)).acknowledged = &e;
                break;
            case LineEventKind::AlarmShelved:
                at(KeyOf(e)).shelved = &e;
                break;
            default:
                break;
        }
    }
    for (const auto& [code, p] : past) {
        // A silent module, the link and a flood are this run's: no event
        // of this run would end them.
        if (p.key.source != AlarmSource::Counter)
            continue;
        // Raised at 5000 and last cleared at 3000 still stands; equal times count as cleared. With
        // -1 for never, a key without a raise does not stand.
        const bool standing = p.raisedMs >= 0 && p.raisedMs > p.clearedMs;
        // An acknowledgement at 4000 does not cover a raise at 5000; it belonged to an earlier
        // one.
        const bool seen = p.acknowledged && p.acknowledged->timeMs >= p.raisedMs;
        const int raises = history[code].raises;
        Slot* slot = nullptr;
        // A shelf still running outweighs the other cases. Shelved adds the row as inactive, so
        // whether it stands is set from the journal afterwards. A standing alarm nobody has seen
        // gets no row here and is left to the next AlarmRaised.
        if (p.shelved && p.shelved->timeMs + p.shelved->durationMs > nowMs) {
            Shelved(p.key, p.shelved->timeMs + p.shelved->durationMs, p.shelved->operatorName,
                    p.shelved->note, p.shelved->timeMs);
            slot = SlotOf(p.key);
            slot->row.active = standing;
            slot->row.clearedMs = standing ? 0 : p.clearedMs;
        } else if (standing && seen) {
            slot = &Add(p.key, AlarmState::Acknowledged, p.raisedMs);
            slot->row.acknowledgedBy = p.acknowledged->operatorName;
            slot->row.note = p.acknowledged->note;
            slot->row.acknowledgedMs = p.acknowledged->timeMs;
        } else if (!standing && p.raisedMs >= 0 && !seen) {
            slot = &Add(p.key, AlarmState::ClearedUnacknowledged, p.raisedMs);
            slot->row.active = false;
            slot->row.clearedMs = p.clearedMs;
        }
        if (!slot)
            continue;
        slot->row.raises = raises;
        // The journal cannot tell whether it still stands, so it is last known until its stream
        // reports.
        if (slot->row.active)
            slot->row.current = false;
        // A shelved row was filed under the time of shelving; the raise time replaces it, hence
        // the call to Placed.
        slot->row.sinceMs = p.raisedMs >= 0 ? p.raisedMs : slot->row.sinceMs;
        Placed(*slot);
    }
}

const std::vector<const StandingAlarm*>& StandingAlarms::Rows() const {
    // The list is rebuilt only after a change. It holds pointers to the live rows, so one must not
    // be used after its alarm is removed.
    if (rowsRevision != revision) {
        rows.clear();
        rows.reserve(order.size());
        for (const Order& o : order)
            rows.push_back(&o.slot->row);
        rowsRevision = revision;
    }
    return rows;
}

// Covers the module's own silence as well as its counters' alarms; one unseen alarm outweighs any
// number of seen ones.
StandingAlarms::Mark StandingAlarms::ModuleMark(int module) const {
    if (module < 0 || module >= kModuleNumbers)
        return Mark::None;
    const auto& r = moduleRanks[static_cast<size_t>(module)];
    if (r[kRankUnacknowledged] > 0)
        return Mark::Unacknowledged;
    // A shelved alarm is quiet as a seen one.
    return r[kRankAcknowledged] + r[kRankShelved] > 0 ? Mark::Acknowledged : Mark::None;
}

bool StandingAlarms::AttentionDue(int64_t nowMs) const {
    const int64_t next = NextAttentionMs();
    return next >= 0 && nowMs >= next;
}

// Call once the signal was given; until then a pending alarm stays due. The next reminder counts
// from nowMs.
void StandingAlarms::AttentionGiven(int64_t nowMs) {
    attentionPending = false;
    attentionGivenMs = nowMs;
}

// 0 means at once and -1 never. With attention given at 100000 and a reminder of 5 minutes, the
// next is due at 400000, provided something is still unacknowledged.
int64_t StandingAlarms::NextAttentionMs() const {
    if (attentionPending)
        return 0;
    if (reminderMs > 0 && UnacknowledgedCount() > 0)
        return attentionGivenMs + reminderMs;
    return -1;
}

}  // namespace kolt
