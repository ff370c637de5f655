#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "link/LinkProtocol.h"
#include "model/LineEvent.h"
#include "model/StandingAlarm.h"

namespace kolt {

class CModuleStatus;

// The alarms of one station that an operator must respond to, from its line
// events: raised, acknowledged, latched when they cleared unseen, shelved for
// a time. A line alarm counter that grew while its flag read clear at both
// ends is an alarm that came and went between two replies: it enters
// latched. A silent module and a lost link are alarms too; while they stand
// the alarms they hide are not current. More than kFloodAlarms new alarms
// within kFloodWindowMs are a flood: one row that counts them, one call for
// attention. Acknowledgements and shelves are line events as well, so that
// the journal rebuilds them. Time is what the events and callers say; the
// list reads no clock.
class StandingAlarms {
public:
    static constexpr int kFloodAlarms = 10;
    static constexpr int64_t kFloodWindowMs = 10 * 60000;
    static constexpr int kShelfHours[] = {1, 4, 8, 12};
    static constexpr int64_t kHourMs = 3600000;
    static constexpr int64_t kShiftMs = 12 * kHourMs;  // what "this shift" looks back on

    // How a module's tab is marked: unacknowledged alarms, or only
    // acknowledged or shelved ones.
    enum class Mark { None, Acknowledged, Unacknowledged };

    explicit StandingAlarms(std::string station = {});
    // Events of other stations are not this list's (none named: every
    // station's); a new name empties the list.
    void SetStation(std::string name);
    const std::string& Station() const { return station.str(); }
    // Attention repeats every minutes while unacknowledged alarms stand; 0: once.
    void SetReminderMinutes(int minutes);
    int ReminderMinutes() const { return static_cast<int>(reminderMs / 60000); }

    // The station's line events, oldest first.
    void Apply(const LineEvent& e);
    void Apply(const std::vector<LineEvent>& events);
    // After a reply of wordCount words for streamIndex (0..15) was folded
    // into module: the stream's alarms are current, those whose flag reads
    // clear have cleared (an alarm rebuilt from the journal has no event
    // for that).
    void StreamReported(const CModuleStatus& module, int streamIndex, int wordCount, int64_t nowMs);
    // Shelves that end by nowMs return; a flood ends when new alarms slow down.
    void Tick(int64_t nowMs);

    // Acknowledges the alarm of key (or every alarm) not yet acknowledged:
    // the events for the journal, already applied; none when nothing was to
    // acknowledge.
    std::vector<LineEvent> Acknowledge(const AlarmKey& key, const std::string& who,
                                       const std::string& note, int64_t nowMs);
    std::vector<LineEvent> AcknowledgeAll(const std::string& who, const std::string& note,
                                          int64_t nowMs);
    // Shelves the alarm of key for hours (one of kShelfHours): the event for
    // the journal, already applied; none for a key not listed or other hours.
    std::vector<LineEvent> Shelve(const AlarmKey& key, int hours, const std::string& who,
                                  const std::string& reason, int64_t nowMs);

    // Rebuilds from the journal's events of the shift, oldest first, before
    // the first event of this run: how often each alarm was raised; alarms
    // latched at the end; counters' alarms acknowledged and standing at the
    // end, and their shelves not over by nowMs, enter as they were, not
    // current until their stream reports. A silent module, the link and a
    // flood begin afresh with the run.
    void Restore(const std::vector<LineEvent>& journal, int64_t nowMs);

    // Unacknowledged first (also the latched), then acknowledged, then
    // shelved; within each the latest raise first.
    const std::vector<const StandingAlarm*>& Rows() const;
    const StandingAlarm* Find(const AlarmKey& key) const;
    int Standing() const { return static_cast<int>(alarms.size()); }
    int UnacknowledgedCount() const { return ranks[kRankUnacknowledged]; }
    Mark ModuleMark(int module) const;
    // Changes whenever a row does.
    uint64_t Revision() const { return revision; }

    // Whether attention is due at nowMs: a new alarm (one per flood) since
    // it was last given, or a reminder while unacknowledged alarms stand.
    bool AttentionDue(int64_t nowMs) const;
    void AttentionGiven(int64_t nowMs);
    // When attention is next due; -1: not while nothing changes.
    int64_t NextAttentionMs() const;

private:
    enum Rank { kRankUnacknowledged, kRankAcknowledged, kRankShelved, kRanks };
    struct Slot {
        StandingAlarm row;
        Rank rank = kRankUnacknowledged;  // where the order holds it
        int64_t since = 0;
    };
    struct Order {
        Rank rank;
        int64_t since;
        uint64_t code;
        Slot* slot;
        bool operator<(const Order& o) const {
            if (rank != o.rank)
                return rank < o.rank;
            if (since != o.since)
                return since > o.since;
            return code < o.code;
        }
    };
    struct History {
        int raises = 0;
        int64_t lastClearMs = -1;
    };

    static Rank RankOf(const StandingAlarm& row);
    static AlarmKey KeyOf(const LineEvent& e);
    LineEvent HandledEvent(LineEventKind kind, const AlarmKey& key, const std::string& who,
                           const std::string& note, int64_t nowMs) const;
    Slot* SlotOf(const AlarmKey& key);
    Slot& Add(const AlarmKey& key, AlarmState state, int64_t sinceMs);
    // After a change of the slot's row: its place in the order and the counts.
    void Placed(Slot& slot);
    void Remove(Slot& slot);
    void Count(const Slot& slot, int by);

    void Raise(const AlarmKey& key, int64_t t);
    void Clear(const AlarmKey& key, int64_t t);
    void CameAndWent(const AlarmKey& key, int64_t t);
    void Acknowledged(const AlarmKey& key, const std::string& who, const std::string& note,
                      int64_t t);
    void Shelved(const AlarmKey& key, int64_t untilMs, const std::string& who,
                 const std::string& reason, int64_t t);
    void NotCurrent(int module);  // -1: all
    bool OfThisStation(const LineEvent& e) const;
    int Raised(const AlarmKey& key);
    // A new unacknowledged alarm at t: attention, or one more of a flood.
    void NewAlarm(int64_t t);
    void FloodEnds(int64_t t);

    SharedText station;
    int64_t reminderMs = 0;
    std::unordered_map<uint64_t, Slot> alarms;
    std::set<Order> order;
    std::unordered_map<uint64_t, History> history;
    std::array<int, kRanks> ranks{};
    // Rows of each module by rank, for its tab's mark.
    std::array<std::array<int, kRanks>, protocol::kModuleNumbers> moduleRanks{};
    std::deque<int64_t> recent;  // the newest new alarms within the flood window
    bool flood = false;
    bool attentionPending = false;
    int64_t attentionGivenMs = 0;
    uint64_t revision = 0;
    mutable uint64_t rowsRevision = ~uint64_t{0};
    mutable std::vector<const StandingAlarm*> rows;
};

}  // namespace kolt
