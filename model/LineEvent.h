#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace kolt {

// What happened on a station's line modules, as the journal keeps it.
enum class LineEventKind {
    AlarmRaised,      // a counter's alarm flag came up
    AlarmCleared,     // ... and went down; durationMs: how long it stood
    CounterGrew,      // value: the new value, delta: the increase
    CounterDropped,   // went down without a reset (the station restarted it)
    ModuleSilent,     // marked as without data
    ModuleAnswered,   // data again after silence
    ModuleAnnounced,  // first answer to a poll
    LinkConnected,    // logged in
    LinkLost,         // the link closed after connecting
    LinkSearching,    // the station could not be reached
    WrongPassword,
    CountersReset,  // the reset was sent
    // The monitor began writing; durationMs: the gap since the previous
    // run's end, value 1 when that run ended without a record of it.
    MonitorStarted,
    MonitorStopped,  // ... and ended
    // The clock moved between two events by more than the time between
    // them; delta: by how much, below 0 when it went back.
    ClockJumped,
    // A new journal was begun at the path in the run; value: one of
    // JournalRestartWhy.
    JournalRestarted,
    // An operator acknowledged the alarm of module, stream and counter;
    // value: what the alarm stands for (an AlarmSource).
    AlarmAcknowledged,
    // ... set it aside for durationMs; note: the reason.
    AlarmShelved,
    // Counters of many streams went down at once; value: how many streams,
    // delta: of how many that reported.
    StationRestarted,
    Count  // the number of kinds, not a kind
};
constexpr int kLineEventKinds = static_cast<int>(LineEventKind::Count);
// Why a new journal was begun.
enum class JournalRestartWhy { FileGone = 1, Damaged = 2 };

// An immutable text shared by copies: the events of one station all hold
// its one name, so an event copies no characters.
class SharedText {
public:
    SharedText() : text(Empty()) {}
    SharedText(std::string s) : text(std::make_shared<const std::string>(std::move(s))) {}
    SharedText(const char* s) : SharedText(std::string(s)) {}
    const std::string& str() const { return *text; }
    operator const std::string&() const { return *text; }
    bool operator==(const SharedText& o) const { return *text == *o.text; }
    bool operator==(const std::string& o) const { return *text == o; }
    bool operator==(const char* o) const { return *text == o; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) {
        return out << *t.text;
    }

private:
    static const std::shared_ptr<const std::string>& Empty() {
        static const auto empty = std::make_shared<const std::string>();
        return empty;
    }
    std::shared_ptr<const std::string> text;
};

struct LineEvent {
    int64_t timeMs = 0;  // wall clock, ms since 1970 (UTC)
    SharedText station;
    LineEventKind kind = LineEventKind::CountersReset;
    int module = -1;   // -1: the station as a whole
    int stream = -1;   // 1..16, -1: none
    int counter = -1;  // grid row 0..19, -1: none
    int64_t value = 0;
    int64_t delta = 0;
    int64_t durationMs = 0;
    SharedText operatorName;  // who acknowledged or shelved, UTF-8
    SharedText note;          // the operator's note or reason
    bool operator==(const LineEvent&) const = default;
};

// The kind's stable name, as stored and exported ("raised", "grew", ...);
// null for none.
const char* LineEventKindName(LineEventKind kind);
// The kind of a stable name; false when there is none.
bool LineEventKindFromName(const std::string& name, LineEventKind& kind);
inline bool IsAlarmEvent(LineEventKind k) {
    return k == LineEventKind::AlarmRaised || k == LineEventKind::AlarmCleared;
}

// The kinds as the journal window filters them.
enum class LineEventGroup { Alarms, Counters, Link, Modules };
constexpr int kLineEventGroups = 4;
constexpr unsigned kAllLineEventGroups = (1u << kLineEventGroups) - 1;
inline LineEventGroup GroupOf(LineEventKind k) {
    switch (k) {
        case LineEventKind::AlarmRaised:
        case LineEventKind::AlarmCleared:
        case LineEventKind::AlarmAcknowledged:
        case LineEventKind::AlarmShelved:
            return LineEventGroup::Alarms;
        case LineEventKind::CounterGrew:
        case LineEventKind::CounterDropped:
        case LineEventKind::CountersReset:
        case LineEventKind::StationRestarted:
            return LineEventGroup::Counters;
        case LineEventKind::ModuleSilent:
        case LineEventKind::ModuleAnswered:
        case LineEventKind::ModuleAnnounced:
            return LineEventGroup::Modules;
        case LineEventKind::LinkConnected:
        case LineEventKind::LinkLost:
        case LineEventKind::LinkSearching:
        case LineEventKind::WrongPassword:
        case LineEventKind::MonitorStarted:
        case LineEventKind::MonitorStopped:
        case LineEventKind::ClockJumped:
        case LineEventKind::JournalRestarted:
        case LineEventKind::Count:
            break;
    }
    return LineEventGroup::Link;
}
inline unsigned GroupBit(LineEventGroup g) {
    return 1u << static_cast<unsigned>(g);
}

}  // namespace kolt
