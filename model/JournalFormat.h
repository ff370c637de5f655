#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/LineEvent.h"

namespace kolt {

class CModuleStatus;

// What a snapshot's first lines name: the station and when it was taken.
struct SnapshotOrigin {
    std::string station;  // the operator, UTF-8
    std::string host;     // "host:port"
    int64_t timeMs = 0;
};

// How events and counters are written for people and spreadsheets: one
// home for the time form, the event captions and the CSV and JSON lines.
// CSV is UTF-8 with a byte-order mark, ';' between fields and CRLF line
// ends, as spreadsheets in a Russian locale open it. Numbers are written
// as plain numbers; a text that a spreadsheet would take for a formula
// is neutralised.
class JournalFormat {
public:
    enum class TimeError {
        None,
        Form,     // not one of the forms
        NoDate,   // no such date or time of day (month 0, 30 February, 25:00)
        Skipped,  // a local time the clocks skipped when they moved forward
    };

    // Times in the years 0000..9999 (local times where the system can say);
    // any other as its milliseconds since 1970: "253402300800000".
    static std::string LocalTime(int64_t ms);  // "2026-12-18 17:30:05"
    // The local time with its offset from UTC: "2026-10-25 02:15:00 +02:00".
    static std::string LocalStamp(int64_t ms);
    static std::string UtcTime(int64_t ms);   // "2026-12-18T17:30:05.123Z"
    static std::string Duration(int64_t ms);  // "1:02:03"
    // Local time minus UTC at the instant ms, in ms.
    static int64_t LocalOffsetMs(int64_t ms);
    // "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a blank for
    // the T will do), local time, or UTC with a trailing "Z". A local time
    // that occurs twice (the hour the clocks go back) is its earlier
    // instant; one the clocks skipped is refused, but a date alone is the
    // day's first instant, also where the clocks skipped its midnight. ms
    // is set only on None.
    static TimeError ParseTime(const std::string& text, int64_t& ms);
    // UTF-8 captions, empty where the event has none.
    static std::string KindCaption(LineEventKind kind);
    static std::string ModuleText(const LineEvent& e);
    static std::string StreamText(const LineEvent& e);
    static std::string CounterCaption(const LineEvent& e);
    // The value as the journal window shows it ("+2 = 5").
    static std::string ValueText(const LineEvent& e);

    // The journal's columns, one row per event, in the order given.
    static std::string EventsCsv(const std::vector<LineEvent>& events);
    // The same a row at a time: the BOM and the header row, then each
    // event's row.
    static std::string CsvHeader();
    static std::string EventCsvRow(const LineEvent& e);
    // One JSON object per line, with the stable kind names.
    static std::string EventsJsonLines(const std::vector<LineEvent>& events);
    static std::string EventJsonLine(const LineEvent& e);
    // Lines naming the station, the modules and the time, then one row per
    // counter, one column per stream the grid shows, modules one after the
    // other.
    static std::string SnapshotCsv(const SnapshotOrigin& origin,
                                   const std::vector<const CModuleStatus*>& modules);

    // A text field: quoted where it holds a separator, a quote or a line
    // end; one that begins with '=', '+', '-', '@', a tab, a CR or a NUL
    // gets a leading apostrophe, so that no spreadsheet takes it for a
    // formula.
    static std::string CsvField(const std::string& text);
};

}  // namespace kolt
