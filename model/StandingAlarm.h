#pragma once

#include <cstdint>
#include <string>

namespace kolt {

// What an alarm of the standing list stands for.
enum class AlarmSource {
    Counter,  // a counter's flag: module, stream 1..16, counter row 0..19
    Module,   // a module that stopped answering
    Link,     // the link to the station, lost after a login
    Flood,    // more new alarms in a short time than one reads: how many
};

// Where an alarm is in its life. One cleared and acknowledged is gone: it is
// not listed.
enum class AlarmState {
    Unacknowledged,         // raised, nobody has seen it
    Acknowledged,           // seen, still standing
    ClearedUnacknowledged,  // cleared before anyone saw it: latched
    Shelved,                // set aside until shelvedUntilMs
};

struct AlarmKey {
    AlarmSource source = AlarmSource::Counter;
    int module = -1;   // -1: none (the link's, a flood's)
    int stream = -1;   // 1..16, -1: none
    int counter = -1;  // 0..19, -1: none

    static AlarmKey Counter(int module, int stream, int counter) {
        return {AlarmSource::Counter, module, stream, counter};
    }
    static AlarmKey Module(int module) { return {AlarmSource::Module, module}; }
    static AlarmKey Link() { return {AlarmSource::Link}; }
    static AlarmKey Flood() { return {AlarmSource::Flood}; }
    // One number per key, for maps.
    uint64_t Code() const {
        return static_cast<uint64_t>(source) << 48 | static_cast<uint64_t>(module + 1) << 24 |
               static_cast<uint64_t>(stream + 1) << 8 | static_cast<uint64_t>(counter + 1);
    }
    bool operator==(const AlarmKey&) const = default;
};

// A row of the standing list.
struct StandingAlarm {
    AlarmKey key;
    AlarmState state = AlarmState::Unacknowledged;
    bool active = true;     // its condition stands now
    bool current = true;    // false: its module is silent or the link is lost, the last known
    int64_t sinceMs = 0;    // its latest raise
    int64_t clearedMs = 0;  // its latest clear; 0 while active
    int raises = 0;         // raises this shift
    int floodCount = 0;     // a flood's new alarms
    std::string acknowledgedBy;
    std::string note;
    int64_t acknowledgedMs = 0;
    int64_t shelvedUntilMs = 0;
    std::string shelvedBy;
    std::string shelveReason;

    bool Unacknowledged() const {
        return state == AlarmState::Unacknowledged || state == AlarmState::ClearedUnacknowledged;
    }
    // How long it stood: until its clear, or until nowMs.
    int64_t DurationMs(int64_t nowMs) const { return (active ? nowMs : clearedMs) - sinceMs; }
};

}  // namespace kolt
