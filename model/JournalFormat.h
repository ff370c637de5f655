#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/LineEvent.h"

namespace kolt {

class CModuleStatus;

// How events and counters are written for people and spreadsheets: one
// home for the time form, the event captions and the CSV and JSON lines.
// CSV is UTF-8 with a byte-order mark, ';' between fields and CRLF line
// ends, as spreadsheets in a Russian locale open it.
class JournalFormat {
public:
    static std::string LocalTime(int64_t ms);  // "2026-12-18 17:30:05"
    static std::string UtcTime(int64_t ms);    // "2026-12-18T17:30:05.123Z"
    static std::string Duration(int64_t ms);   // "1:02:03"
    // "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a blank for
    // the T will do), local time, or UTC with a trailing "Z"; false when it
    // is none of those.
    static bool ParseTime(const std::string& text, int64_t& ms);
    // UTF-8 captions, empty where the event has none.
    static std::string KindCaption(LineEventKind kind);
    static std::string ModuleText(const LineEvent& e);
    static std::string StreamText(const LineEvent& e);
    static std::string CounterCaption(const LineEvent& e);
    static std::string ValueText(const LineEvent& e);

    // The journal's columns, one row per event, in the order given.
    static std::string EventsCsv(const std::vector<LineEvent>& events);
    // One JSON object per line, with the stable kind names.
    static std::string EventsJsonLines(const std::vector<LineEvent>& events);
    // One row per counter, one column per stream the grid shows, modules one
    // after the other.
    static std::string SnapshotCsv(const std::vector<const CModuleStatus*>& modules);

    static std::string CsvField(const std::string& text);
};

}  // namespace kolt
