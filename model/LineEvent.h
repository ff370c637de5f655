#pragma once

#include <cstdint>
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
};
constexpr int kLineEventKinds = 12;

struct LineEvent {
    int64_t timeMs = 0;  // wall clock, ms since 1970 (UTC)
    std::string station;
    LineEventKind kind = LineEventKind::CountersReset;
    int module = -1;   // -1: the station as a whole
    int stream = -1;   // 1..16, -1: none
    int counter = -1;  // grid row 0..19, -1: none
    int64_t value = 0;
    int64_t delta = 0;
    int64_t durationMs = 0;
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

}  // namespace kolt
