/*
 * Turns line events and module snapshots into text: CSV for spreadsheets, and JSON with one object
 * to a line. A CSV row is gathered as cells and joined by Row, which passes text through CsvField
 * for guarding and quoting and writes numbers bare. CSV uses captions and local time, JSON the
 * short names and UTC. The time helpers rest on one pair of calendar conversions; ParseTime finds
 * the offset from UTC by asking the system for local fields and reading them back as if they were
 * UTC. Nothing is kept between calls.
 */
#include "model/JournalFormat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string_view>

#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
#include "platform/TextCodec.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kSeparator = ';';
constexpr char kLineEnd[] = "\r\n";
// First characters that make a spreadsheet read a text as a formula; a NUL
// is dropped before it looks, so a text may hide a formula behind one.
constexpr std::string_view kFormulaStarts("=+-@\t\r\0", 7);
// Put in front of a cell, it makes a spreadsheet take the rest as text.
constexpr char kFormulaGuard = '\'';
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr int64_t kDaySeconds = 86400;
// The years a time is written in; one outside them is its milliseconds.
constexpr int64_t kFirstYear = 0;
constexpr int64_t kLastYear = 9999;
// KindCaption indexes the captions by the kind's number, so a kind added without a caption stops
// the build here.
static_assert(sizeof texts::kLineEventCaptions / sizeof texts::kLineEventCaptions[0] ==
              kLineEventKinds);

// Whole seconds since 1970 of ms, rounded down, for every ms.
int64_t FloorSeconds(int64_t ms) {
    // Division rounds toward zero, so -1500 gives -1, and the remainder of -500 takes off one
    // more: -2.
    return ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
}

// The local time's fields at seconds; false when the system cannot say.
bool LocalFields(int64_t seconds, std::tm& out) {
    // The Windows and POSIX calls take their arguments in opposite order and report success
    // differently: 0 for the first, a non-null pointer for the second. Both fill the caller's
    // struct rather than a shared buffer.
    const std::time_t t = static_cast<std::time_t>(seconds);
    out = std::tm{};
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// A name as a terminal or a spreadsheet may show it: each control byte but
// a tab and the line ends (which CSV quotes, JSON escapes) replaced.
std::string WithoutControls(const std::string& text) {
    // The byte is taken unsigned, so the bytes of a multi-byte UTF-8 character, 0x80 and up, are
    // not mistaken for controls.
    const auto control = [](unsigned char c) {
        return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
    };
    if (std::none_of(text.begin(), text.end(), control))
        return text;
    std::string out;
    for (unsigned char c : text) {
        if (control(c))
            out += kReplacement;
        else
            out += static_cast<char>(c);
    }
    return out;
}

bool InCalendar(int64_t year) {
    return year >= kFirstYear && year <= kLastYear;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian), as in
// H. Hinnant's algorithm; month 1..12.
int64_t DaysFromCivil(int year, int month, int day) {
    // January and February count as the end of the year before, which puts the leap day last. For
    // 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468
    // is 0.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

// The civil date of days since 1970-01-01, the inverse of DaysFromCivil.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    const int64_t z = days + 719468;
    // The 146096 makes the division round down for days before the era count starts. Day 0 gives
    // era 4 and doe 135080, then yoe 369, doy 306 and mp 10.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// The month must be 1..12, as it indexes the table. February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The broken-down fields read as if they were UTC, in seconds since 1970.
int64_t FieldSeconds(const std::tm& t) {
    return DaysFromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) * kDaySeconds +
           t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// The local time's fields at ms where its year is one the times are written in.
bool LocalCalendarFields(int64_t ms, std::tm& t) {
    // The sum is made in 64 bits, so a very large tm_year cannot overflow it before the range is
    // tested.
    return LocalFields(FloorSeconds(ms), t) && InCalendar(t.tm_year + int64_t{1900});
}

// Local time minus UTC at the instant seconds, in seconds; none where the
// system cannot say.
int64_t LocalOffset(int64_t seconds) {
    std::tm t;
    // Where clocks run two hours ahead, instant 0 reads as 02:00, which FieldSeconds turns into
    // 7200; less 0, that is the offset.
    return LocalFields(seconds, t) ? FieldSeconds(t) - seconds : 0;
}

// A CSV cell: a text, neutralised and quoted as needed, or a plain number.
struct Cell {
    // The constructors are implicit so that rows can be written as plain lists of strings.
    Cell(std::string text) : text(std::move(text)) {}
    Cell(const char* text) : text(text) {}
    // A negative number begins with '-', which CsvField would guard as a formula. The mark lets
    // Row write it as it is.
    static Cell Number(int64_t n) {
        Cell c(std::to_string(n));
        c.number = true;
        return c;
    }
    std::string text;
    bool number = false;
};

std::string Row(const std::vector<Cell>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            row += kSeparator;
        row += cells[i].number ? cells[i].text : JournalFormat::CsvField(cells[i].text);
    }
    return row + kLineEnd;
}

}  // namespace

// A time outside the written years, or one the system cannot convert, comes out as its bare
// milliseconds.
std::string JournalFormat::LocalTime(int64_t ms) {
    std::tm t;
    if (!LocalCalendarFields(ms, t))
        return std::to_string(ms);
    return TextCodec::Format("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string JournalFormat::LocalStamp(int64_t ms) {
    std::tm t;
    if (!LocalCalendarFields(ms, t))
        return std::to_string(ms);
    const int64_t offset = LocalOffset(FloorSeconds(ms));
    // The sign is kept apart from the digits: -1800 seconds gives 30 minutes and "-00:30", where
    // the hours alone would lose it. The offset also tells apart the two passes of an hour that
    // the clocks repeat.
    const int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    return LocalTime(ms) + TextCodec::Format(" %c%02d:%02d", offset < 0 ? '-' : '+',
                                             static_cast<int>(minutes / 60),
                                             static_cast<int>(minutes % 60));
}

int64_t JournalFormat::LocalOffsetMs(int64_t ms) {
    return LocalOffset(FloorSeconds(ms)) * 1000;
}

std::string JournalFormat::UtcTime(int64_t ms) {
    const int64_t seconds = FloorSeconds(ms);
    // Rounded down like the seconds, so inDay is 0..86399 before 1970 too. For -1 ms: seconds -1,
    // days -1, inDay 86399 and millis 999, which is 1969-12-31T23:59:59.999Z.
    const int64_t days = seconds / kDaySeconds - (seconds % kDaySeconds < 0 ? 1 : 0);
    const int64_t inDay = seconds - days * kDaySeconds;
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (!InCalendar(year))
        return std::to_string(ms);
    const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
    return TextCodec::Format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(year), month,
                             day, static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                             static_cast<int>(inDay % 60), millis);
}

// Takes a date, alone or with hours and minutes, or with seconds as well; a final Z means UTC,
// otherwise the time is local. ms is written only when the result is None.
JournalFormat::TimeError JournalFormat::ParseTime(const std::string& text, int64_t& ms) {
    std::string t = text;
    const bool utc = !t.empty() && (t.back() == 'Z' || t.back() == 'z');
    if (utc)
        t.pop_back();
    // Digits where the pattern has 'd', the pattern's own character elsewhere.
    static constexpr const char* kForms[] = {"dddd-dd-dd", "dddd-dd-ddTdd:dd",
                                             "dddd-dd-ddTdd:dd:dd"};
    bool matched = false;
    for (const char* form : kForms) {
        const std::string f = form;
        // The forms are 10, 16 and 19 characters long, so the length picks the one that can match.
        if (f.size() != t.size())
            continue;
        matched = true;
        for (size_t i = 0; i < f.size() && matched; ++i) {
            const char c = t[i];
            matched = f[i] == 'd'   ? (c >= '0' && c <= '9')
                      : f[i] == 'T' ? (c == 'T' || c == ' ')
                                    : c == f[i];
        }
        if (matched)
            break;
    }
    if (!matched)
        return TimeError::Form;
    // The match has proved that these places hold at most four digits each, so stoi neither throws
    // nor overflows.
    const auto number = [&](size_t at, size_t n) { return std::stoi(t.substr(at, n)); };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = t.size() > 10 ? number(11, 2) : 0;
    tm.tm_min = t.size() > 10 ? number(14, 2) : 0;
    tm.tm_sec = t.size() > 16 ? number(17, 2) : 0;
    // The month is tested before DaysInMonth uses it as an index. A leap second, :60, is refused.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 ||
        tm.tm_mday > DaysInMonth(tm.tm_year + 1900, tm.tm_mon + 1) || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 59) {
        return TimeError::NoDate;
    }
    const int64_t fields = FieldSeconds(tm);
    if (utc) {
        ms = fields * 1000;
        return TimeError::None;
    }
    // Each offset in force within a day of it gives a candidate; those whose
    // local time reads back as the fields are the instants meant.
    bool found = false;
    int64_t earliest = 0;
    // When clocks go back from +2 h to +1 h, 02:30 occurs twice: fields - 7200 and fields - 3600
    // both read back as 02:30, and the earlier is kept.
    for (int64_t probe : {fields - kDaySeconds, fields, fields + kDaySeconds}) {
        const int64_t candidate = fields - LocalOffset(probe);
        if (candidate + LocalOffset(candidate) == fields && (!found || candidate < earliest)) {
            earliest = candidate;
            found = true;
        }
    }
    // When clocks jump from 02:00 to 03:00, 02:30 does not exist: the candidates read back as
    // 01:30 and 03:30. A date alone goes on, since its day still has a beginning.
    if (!found && t.size() > 10)
        return TimeError::Skipped;
    if (!found) {
        // A date whose midnight the clocks skipped: the day begins when they
        // moved, the first instant whose local time reads on it. The change
        // lies after the instant that the later offset would make midnight
        // and at or before the one that the earlier offset would.
        int64_t lo = fields - LocalOffset(fields + kDaySeconds);
        int64_t hi = fields - LocalOffset(fields - kDaySeconds);
        // The later offset must be the larger one for clocks to have skipped anything; without
        // that there is no span to search.
        if (lo >= hi)
            return TimeError::Skipped;
        // Halves the span while lo reads before the wanted midnight and hi at or after it. When
        // they are one second apart, hi is the first instant of the day. A skipped hour takes at
        // most 12 steps.
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (mid + LocalOffset(mid) >= fields ? hi : lo) = mid;
        }
        earliest = hi;
    }
    ms = earliest * 1000;
    return TimeError::None;
}

std::string JournalFormat::Duration(int64_t ms) {
    // Negative durations show as 0:00:00, and hours are not folded into days: 90061000 ms is
    // 25:01:01.
    const int64_t s = std::max<int64_t>(ms, 0) / 1000;
    char out[32];
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return out;
}

std::string JournalFormat::KindCaption(LineEventKind kind) {
    const int i = static_cast<int>(kind);
    // A number outside the known kinds gives an empty text instead of a read past the table.
    return i >= 0 && i < kLineEventKinds ? texts::kLineEventCaptions[i] : "";
}

std::string JournalFormat::ModuleText(const LineEvent& e) {
    // Events that concern no single module carry -1, the default in CEventDeriver::Add.
    if (e.module < 0)
        return {};
    char out[16];
    std::snprintf(out, sizeof out, texts::kModuleTabFormat, e.module);
    return out;
}

std::string JournalFormat::StreamText(const LineEvent& e) {
    return e.stream > 0 ? std::to_string(e.stream) : std::string();
}

std::string JournalFormat::CounterCaption(const LineEvent& e) {
    const char* caption = AlarmLegend::Caption(e.counter);
    return caption ? caption : "";
}

std::string JournalFormat::ValueText(const LineEvent& e) {
    switch (e.kind) {
        case LineEventKind::AlarmRaised:
            return std::to_string(e.value);
        case LineEventKind::AlarmCleared:
            return Duration(e.durationMs);
        case LineEventKind::CounterGrew:
            // The plus is written by hand, as to_string gives a sign only to negative numbers: a
            // rise from 100 to 130 reads "+30 = 130". A drop brings its own minus, as in "-125 =
            // 5".
            return '+' + std::to_string(e.delta) + " = " + std::to_string(e.value);
        case LineEventKind::CounterDropped:
            return std::to_string(e.delta) + " = " + std::to_string(e.value);
        case LineEventKind::MonitorStarted:
            // Without a known end of the run before, there is no gap to tell.
            if (e.durationMs <= 0)
                return {};
            return TextCodec::Format(
                e.value != 0 ? texts::kMonitorGapUnclosedFormat : texts::kMonitorGapFormat,
                Duration(e.durationMs).c_str());
        case LineEventKind::AlarmAcknowledged:
        case LineEventKind::AlarmShelved:
            if (e.note.str().empty())
                return e.operatorName;
            return TextCodec::Format(texts::kAlarmHandledNoteFormat, e.operatorName.str().c_str(),
                                     e.note.str().c_str());
        case LineEventKind::StationRestarted:
            // The value is the number of streams that fell and the delta the number that reported,
            // as CEventDeriver::CloseCycle stores them.
            return TextCodec::Format(texts::kStationRestartedFormat,
                                     std::to_string(e.value).c_str(),
                                     std::to_string(e.delta).c_str());
        case LineEventKind::ClockJumped:
            // Duration shows anything negative as zero, so the direction goes into the choice of
            // text and the amount is passed as positive.
            return TextCodec::Format(
                e.delta < 0 ? texts::kClockBackFormat : texts::kClockAheadFormat,
                Duration(e.delta < 0 ? -e.delta : e.delta).c_str());
        case LineEventKind::JournalRestarted:
            return e.value == static_cast<int64_t>(JournalRestartWhy::Damaged)
                       ? texts::kJournalDamagedValue
                       : texts::kJournalGoneValue;
        default:
            return {};
    }
}

std::string JournalFormat::CsvField(const std::string& text) {
    // Looks at the text as it came: WithoutControls replaces a leading NUL, after which the test
    // would no longer find it.
    const bool formula = !text.empty() && kFormulaStarts.find(text[0]) != std::string_view::npos;
    const std::string shown = WithoutControls(text);
    const std::string guarded = formula ? kFormulaGuard + shown : shown;
    // The guard is added before the quoting, so it ends up inside the quotes. A text a;"b" becomes
    // "a;""b""", and one without separator, quote or line end stays unquoted.
    if (guarded.find_first_of(";\"\r\n") == std::string::npos)
        return guarded;
    std::string out = "\"";
    for (char c : guarded) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string JournalFormat::CsvHeader() {
    // The byte order mark belongs at the very start of a file, so rows added later come from
    // EventCsvRow alone.
    return kBom + Row(std::vector<Cell>(std::begin(texts::kJournalColumns),
                                        std::end(texts::kJournalColumns)));
}

std::string JournalFormat::EventCsvRow(const LineEvent& e) {
    std::vector<Cell> row = {LocalStamp(e.timeMs), e.station.str(), ModuleText(e)};
    row.push_back(e.stream > 0 ? Cell::Number(e.stream) : Cell(""));
    row.insert(row.end(), {CounterCaption(e), KindCaption(e.kind)});
    // The cases append value, delta and duration in that order, with an empty cell holding the
    // place of one that is missing before another.
    switch (e.kind) {
        case LineEventKind::AlarmRaised:
            row.push_back(Cell::Number(e.value));
            break;
        case LineEventKind::AlarmCleared:
            row.insert(row.end(), {Cell::Number(e.value), "", Duration(e.durationMs)});
            break;
        case LineEventKind::CounterGrew:
        case LineEventKind::CounterDropped:
            row.insert(row.end(), {Cell::Number(e.value), Cell::Number(e.delta)});
            break;
        case LineEventKind::MonitorStarted:
            if (e.durationMs > 0)
                row.insert(row.end(), {Cell::Number(e.value), "", Duration(e.durationMs)});
            break;
        case LineEventKind::AlarmAcknowledged:
            row.push_back(ValueText(e));
            break;
        case LineEventKind::AlarmShelved:
            row.insert(row.end(), {ValueText(e), "", Duration(e.durationMs)});
            break;
        case LineEventKind::StationRestarted:
            row.insert(row.end(), {Cell::Number(e.value), Cell::Number(e.delta)});
            break;
        case LineEventKind::ClockJumped:
            row.insert(row.end(), {"", Cell::Number(e.delta)});
            break;
        case LineEventKind::JournalRestarted:
            row.push_back(Cell::Number(e.value));
            break;
        default:
            break;
    }
    // Fills the row up to the header's width. It would also cut a longer one, so a case that
    // appends a further cell needs a column for it.
    row.resize(std::size(texts::kJournalColumns), Cell(""));
    return Row(row);
}

std::string JournalFormat::EventsCsv(const std::vector<LineEvent>& events) {
    std::string out = CsvHeader();
    for (const LineEvent& e : events)
        out += EventCsvRow(e);
    return out;
}

std::string JournalFormat::EventJsonLine(const LineEvent& e) {
    // time_ms gives the exact instant as a number, also for years in which the time text is no
    // calendar date.
    std::string out = "{\"time\":" + TextCodec::JsonString(UtcTime(e.timeMs)) +
                      ",\"time_ms\":" + std::to_string(e.timeMs) +
                      ",\"station\":" + TextCodec::JsonString(WithoutControls(e.station)) +
                      ",\"event\":" + TextCodec::JsonString(LineEventKindName(e.kind));
    // Module, stream and counter are left out where they do not apply, rather than written as null
    // or empty.
    if (e.module >= 0)
        out += ",\"module\":" + std::to_string(e.module);
    if (e.stream > 0)
        out += ",\"stream\":" + std::to_string(e.stream);
    if (const char* name = AlarmLegend::ShortName(e.counter))
        out += ",\"counter\":" + TextCodec::JsonString(name);
    switch (e.kind) {
        case LineEventKind::AlarmRaised:
            out += ",\"value\":" + std::to_string(e.value);
            break;
        case LineEventKind::AlarmCleared:
        // Unlike the CSV row, a start without a known previous end still writes both fields.
        case LineEventKind::MonitorStarted:
            out += ",\"value\":" + std::to_string(e.value) +
                   ",\"duration_ms\":" + std::to_string(e.durationMs);
            break;
        case LineEventKind::CounterGrew:
        case LineEventKind::CounterDropped:
        case LineEventKind::StationRestarted:
            out +=
                ",\"value\":" + std::to_string(e.value) + ",\"delta\":" + std::to_string(e.delta);
            break;
        case LineEventKind::AlarmAcknowledged:
        case LineEventKind::AlarmShelved:
            out += ",\"operator\":" + TextCodec::JsonString(WithoutControls(e.operatorName)) +
                   ",\"note\":" + TextCodec::JsonString(WithoutControls(e.note));
            if (e.kind == LineEventKind::AlarmShelved)
                out += ",\"duration_ms\":" + std::to_string(e.durationMs);
            break;
        case LineEventKind::ClockJumped:
            out += ",\"delta\":" + std::to_string(e.delta);
            break;
        case LineEventKind::JournalRestarted:
            out += ",\"value\":" + std::to_string(e.value);
            break;
        default:
            break;
    }
    // There is no enclosing array, so lines can be appended to earlier output without changing it.
    return out + "}\n";
}

std::string JournalFormat::EventsJsonLines(const std::vector<LineEvent>& events) {
    std::string out;
    for (const LineEvent& e : events)
        out += EventJsonLine(e);
    return out;
}

// Writes three rows about the station, its modules and the time, an empty line, the column header,
// then one row per counter for each module. The module pointers must not be null.
std::string JournalFormat::SnapshotCsv(const SnapshotOrigin& origin,
                                       const std::vector<const CModuleStatus*>& modules) {
    int columns = 0;
    std::vector<Cell> shown = {texts::kSnapshotModules};
    for (const CModuleStatus* m : modules) {
        columns = std::max(columns, m->CountLiveStreams());
        // An event with only its module set is enough for ModuleText, so a module is named here as
        // it is in the journal.
        LineEvent at;
        at.module = m->moduleNumber;
        shown.push_back(ModuleText(at));
    }
    std::string out = kBom;
    out += Row({texts::kSnapshotStation, origin.station, origin.host});
    out += Row(shown);
    out += Row({texts::kSnapshotTaken, LocalStamp(origin.timeMs)});
    out += kLineEnd;
    std::vector<Cell> header = {texts::kSnapshotModuleColumn, texts::kSnapshotCounterColumn};
    for (int s = 1; s <= columns; ++s)
        header.push_back(Cell::Number(s));
    out += Row(header);
    for (const CModuleStatus* m : modules) {
        LineEvent at;
        at.module = m->moduleNumber;
        const std::string module = ModuleText(at);
        const int live = m->CountLiveStreams();
        for (int row = 0; row < AlarmLegend::kRows; ++row) {
            std::vector<Cell> cells = {module, AlarmLegend::Caption(row)};
            for (int s = 0; s < columns; ++s) {
                if (s >= live) {
                    cells.emplace_back("");
                    continue;
                }
                const CStreamStatus* stream = m->GetStream(s);
                const int32_t value = stream->GetCounterValue(row);
                // A flagged value carries a mark and so becomes text, which goes through CsvField;
                // an unflagged one stays a number that a spreadsheet can calculate with.
                if (stream->GetCounterFlag(row))
                    cells.emplace_back(std::to_string(value) + texts::kCsvAlarmMark);
                else
                    cells.push_back(Cell::Number(value));
            }
            out += Row(cells);
        }
    }
    return out;
}

}  // namespace kolt
