/*
 * Pins down the text forms of the journal: CSV for spreadsheets, JSON lines for programs, and the
 * parsing and printing of times. Event builds a journal event with a fixed time and station, and
 * the tests compare the formatter's output with fixture files or literal strings, byte for byte
 * where the form matters. Local times depend on the process-wide TZ variable, so a test that
 * checks them makes a Zone first. The rest covers hostile names, the ends of the 64-bit range and
 * the hours that clock changes skip or repeat.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CModuleStatus.h"
#include "model/JournalFormat.h"
#include "platform/TextCodec.h"
#include "support/Env.h"

namespace kolt::test {
namespace {

std::string Fixture(const char* name) {
    // Binary mode keeps line ends and the byte order mark as they are in the file. A fixture that
    // cannot be opened reads as an empty string, so the comparison fails.
    std::ifstream in(std::string(KOLT_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The local zone for one test: UTC unless told, whatever the machine's.
struct Zone {
    // There is no destructor to put the old zone back: the zone stays until the next Zone replaces
    // it, so a test must not rely on the one before. "UTC0" spells out its own offset and needs no
    // zone database.
    explicit Zone(const char* tz = "UTC0") {
        SetEnv("TZ", tz);
#ifdef _WIN32
        _tzset();
#else
        // The C library keeps its own copy of the zone rules. Without this call a changed TZ might
        // go unnoticed by later conversions.
        tzset();
#endif
    }
};
using UtcZone = Zone;

// 2026-12-18 09:15:30.250 UTC
constexpr int64_t kMorning = 1797585330250;

// A module, stream or counter of -1 means the event has none. The CSV then leaves the column empty
// and the JSON leaves the key out.
LineEvent Event(LineEventKind kind, int module, int stream, int counter, int64_t value,
                int64_t delta = 0, int64_t duration = 0) {
    LineEvent e;
    e.timeMs = kMorning;
    e.station = "Дежурный; смена \"А\"";
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    e.value = value;
    e.delta = delta;
    e.durationMs = duration;
    return e;
}

std::vector<LineEvent> SampleEvents() {
    // Covers events with all their places, one with a module alone and one with none. The cleared
    // alarm lasted 3723000 ms, which is 1:02:03.
    return {
        Event(LineEventKind::AlarmRaised, 3, 2, 4, 17),
        Event(LineEventKind::AlarmCleared, 3, 2, 4, 17, 0, 3723000),
        Event(LineEventKind::CounterGrew, 3, 1, 13, 1250, 50),
        Event(LineEventKind::CounterDropped, 3, 1, 9, 2, -5),
        Event(LineEventKind::ModuleSilent, 5, -1, -1, 0),
        Event(LineEventKind::LinkLost, -1, -1, -1, 0),
    };
}

TEST(JournalFormat, EventsCsvByteForByte) {
    UtcZone utc;
    EXPECT_EQ(JournalFormat::EventsCsv(SampleEvents()), Fixture("events.csv"));
}

TEST(JournalFormat, EventsAsJsonLines) {
    UtcZone utc;
    const std::string lines = JournalFormat::EventsJsonLines(SampleEvents());
    EXPECT_EQ(lines, Fixture("events.jsonl"));
}

TEST(JournalFormat, HandledAlarmsAndRestartsInEveryForm) {
    UtcZone utc;
    LineEvent acknowledged = Event(LineEventKind::AlarmAcknowledged, 5, 4, 4, 0);
    acknowledged.operatorName = "Иванов";
    // The leading = would call for an apostrophe if the note stood alone. In the CSV the
    // operator's name comes before it in the same field, so the field is quoted for its semicolon
    // and quotes but gets no apostrophe.
    acknowledged.note = "=звоню на узел; \"А\"";
    LineEvent bare = acknowledged;
    bare.note = "";
    LineEvent shelved = Event(LineEventKind::AlarmShelved, 9, -1, -1, 0, 0, 4 * 3600000);
    shelved.operatorName = "Петров";
    shelved.note = "дребезг";
    // For a restart, value and delta are no reading and change: 28 is the number of streams whose
    // counters fell, 32 the number that reported.
    const LineEvent restarted = Event(LineEventKind::StationRestarted, -1, -1, -1, 28, 32);
    // The beginning shared by the expected rows. CSV doubles a quote inside a quoted field, while
    // the JSON beginning below puts a backslash before it.
    const std::string head = "2026-12-18 09:15:30 +00:00;\"Дежурный; смена \"\"А\"\"\";";
    const std::string json =
        "{\"time\":\"2026-12-18T09:15:30.250Z\",\"time_ms\":1797585330250,"
        "\"station\":\"Дежурный; смена \\\"А\\\"\",";
    const struct {
        const char* name;
        LineEvent event;
        std::string value, csv, jsonTail;
    } cases[] = {
        {"an acknowledgement: who and the note, the note guarded", acknowledged,
         "Иванов: =звоню на узел; \"А\"",
         "M.5;4;FRS0 LOS ПОТЕРЯ СИГНАЛА;Авария принята;\"Иванов: =звоню на узел; \"\"А\"\"\";;\r\n",
         "\"event\":\"acknowledged\",\"module\":5,\"stream\":4,\"counter\":\"LOS\","
         "\"operator\":\"Иванов\",\"note\":\"=звоню на узел; \\\"А\\\"\"}\n"},
        {"an acknowledgement without a note", bare, "Иванов",
         "M.5;4;FRS0 LOS ПОТЕРЯ СИГНАЛА;Авария принята;Иванов;;\r\n",
         "\"event\":\"acknowledged\",\"module\":5,\"stream\":4,\"counter\":\"LOS\","
         "\"operator\":\"Иванов\",\"note\":\"\"}\n"},
        {"a module's silence shelved for four hours", shelved, "Петров: дребезг",
         "M.9;;;Авария отложена;Петров: дребезг;;4:00:00\r\n",
         "\"event\":\"shelved\",\"module\":9,\"operator\":\"Петров\",\"note\":\"дребезг\","
         "\"duration_ms\":14400000}\n"},
        {"a station's restart: streams fallen of those reporting", restarted,
         "счётчики уменьшились в 28 из 32 потоков", ";;;Перезапуск станции;28;32;\r\n",
         "\"event\":\"restarted\",\"value\":28,\"delta\":32}\n"},
    };
    // The length of what EventsCsv writes before its first row, cut off so that the row alone is
    // compared.
    const size_t header = JournalFormat::CsvHeader().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JournalFormat::ValueText(c.event), c.value);
        EXPECT_EQ(JournalFormat::EventsCsv({c.event}).substr(header), head + c.csv);
        EXPECT_EQ(JournalFormat::EventJsonLine(c.event), json + c.jsonTail);
    }
}

TEST(JournalFormat, TextsThatSpreadsheetsTakeForFormulasAreNeutralised) {
    using namespace std::string_literals;
    // Leading =, +, -, @, tab and carriage return get an apostrophe, placed inside the quotes when
    // the field needs quoting as well. The texts with a NUL need the s suffix, because a plain
    // literal converted to std::string would end at the NUL.
    const struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1 = 2", "'+1 = 2"},
        {"-9", "'-9"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\r=1", "\"'\r=1\""},
        {"=1;2", "\"'=1;2\""},
        // A spreadsheet drops NUL characters before it looks for a formula;
        // they are written as replacement characters, the guard kept.
        {"\0=1+1"s, "'\xEF\xBF\xBD=1+1"s},
        {"\0\0@SUM(A1)"s, "'\xEF\xBF\xBD\xEF\xBF\xBD@SUM(A1)"s},
        {"a=b+c", "a=b+c"},
        {"M.3", "M.3"},
        {"", ""},
        {"Дежурный", "Дежурный"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JournalFormat::CsvField(c.text), c.field) << c.text;

    // In the journal's CSV: the texts guarded, the numbers plain, signs and all.
    UtcZone utc;
    // The delta of -5 must come out as -5 although the text "-9" above becomes "'-9": the guard
    // belongs to texts, and a guarded number would no longer be one to a spreadsheet.
    LineEvent e = Event(LineEventKind::CounterDropped, 3, 1, 9, 2, -5);
    e.station = "=HYPERLINK(\"http://x\";\"y\")";
    EXPECT_EQ(
        JournalFormat::EventsCsv({e}).substr(JournalFormat::EventsCsv({}).size()),
        "2026-12-18 09:15:30 +00:00;\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";M.3;1;"
        "ISR3 RSP Receive Slip Positive СЛИП ПО ПРИЕМУ;Счётчик уменьшился без сброса;2;-5;\r\n");
}

// Names reach terminals and spreadsheets: a control byte of a hostile name
// is a replacement character in either form, tabs and line ends stay, and
// the CSV quotes them.
TEST(JournalFormat, ControlBytesOfNamesAreReplaced) {
    using namespace std::string_literals;
    // U+FFFD in UTF-8, written once for each control byte replaced.
    const std::string bad = "\xEF\xBF\xBD";
    // The first text is split into two literals because \x07b would be read as the single escape
    // \x7b. The apostrophe guard appears in the CSV column alone; JSON gets the replaced text
    // without it.
    const struct {
        std::string text, field, json;
    } cases[] = {
        {"a\x1b]0;x\x07"
         "b",
         "\"a" + bad + "]0;x" + bad + "b\"", "a" + bad + "]0;x" + bad + "b"},
        {"\x1b[2J\x7f", bad + "[2J" + bad, bad + "[2J" + bad},
        {"\x01\x1f ~\x7f", bad + bad + " ~" + bad, bad + bad + " ~" + bad},
        {"tab\there", "tab\there", "tab\\there"},
        {"two\r\nlines", "\"two\r\nlines\"", "two\\r\\nlines"},
        {"\0=1+1"s, "'" + bad + "=1+1", bad + "=1+1"},
        {"Дежурный\x1b", "Дежурный" + bad, "Дежурный" + bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JournalFormat::CsvField(c.text), c.field);
        LineEvent e = Event(LineEventKind::AlarmAcknowledged, 5, 4, 4, 0);
        e.station = c.text;
        e.operatorName = c.text;
        e.note = c.text;
        const std::string line = JournalFormat::EventJsonLine(e);
        // Tabs and line ends survive in JSON as escapes, so an event still takes one line.
        const std::string quoted = "\"" + c.json + "\"";
        EXPECT_NE(line.find("\"station\":" + quoted), std::string::npos) << line;
        EXPECT_NE(line.find("\"operator\":" + quoted), std::string::npos) << line;
        EXPECT_NE(line.find("\"note\":" + quoted), std::string::npos) << line;
        const std::string csv = JournalFormat::EventCsvRow(e);
        EXPECT_EQ(std::count_if(csv.begin(), csv.end(),
                                [](unsigned char b) {
                                    return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') ||
                                           b == 0x7f;
                                }),
                  0)
            << csv;
    }
}

TEST(JournalFormat, SnapshotCsvByteForByte) {
    CModuleStatus m3(3), m7(7);
    for (auto [module, stream, words] :
         {std::tuple{&m3, 0, std::vector<uint32_t>{1, 0x80000002u, 3}},
          std::tuple{&m3, 1, std::vector<uint32_t>{0, 0, 0, 0, 9}},
          std::tuple{&m7, 0, std::vector<uint32_t>{4}}}) {
        // The statuses are filled by encoding a reply, parsing it and folding it in, so the
        // snapshot rests on what the codec yields. The streams carry 3, 5 and 1 words, which
        // covers streams of unequal length.
        const auto bytes = StationCodec::StreamStatusReply(true, module->moduleNumber,
                                                           static_cast<uint8_t>(stream), words);
        module->FoldReply(*StationReply::Parse(bytes.data(), bytes.size()));
    }
    UtcZone utc;
    const SnapshotOrigin origin{"Дежурный", "10.0.0.5:10001", kMorning};
    EXPECT_EQ(JournalFormat::SnapshotCsv(origin, {&m3, &m7}), Fixture("snapshot.csv"));
    CModuleStatus silent(9);
    const std::string empty = JournalFormat::SnapshotCsv(origin, {&silent});
    // The UTF-8 byte order mark, by which spreadsheets recognise the encoding of the Cyrillic
    // names.
    EXPECT_EQ(empty.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(empty.find("\r\nM.9;RR err1 - несовпадение длинн\r\n"), std::string::npos)
        << "a module without data keeps its rows, with no stream columns";
}

TEST(JournalFormat, TimesAndDurations) {
    UtcZone utc;
    EXPECT_EQ(JournalFormat::LocalTime(kMorning), "2026-12-18 09:15:30");
    EXPECT_EQ(JournalFormat::LocalStamp(kMorning), "2026-12-18 09:15:30 +00:00");
    EXPECT_EQ(JournalFormat::UtcTime(kMorning), "2026-12-18T09:15:30.250Z");
    EXPECT_EQ(JournalFormat::Duration(0), "0:00:00");
    // Milliseconds are cut, not rounded: 3723999 is 3723 whole seconds, 1 hour, 2 minutes and 3
    // seconds. A negative duration, tried next, counts as zero.
    EXPECT_EQ(JournalFormat::Duration(3723999), "1:02:03");
    EXPECT_EQ(JournalFormat::Duration(-5), "0:00:00");
    EXPECT_EQ(TextCodec::JsonString("a\"\\\n\x01"), "\"a\\\"\\\\\\n\\u0001\"");

    // A journal file holds whatever it was given: the extremes make a row each.
    for (int64_t ms : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        LineEvent e = Event(LineEventKind::AlarmCleared, 3, 2, 4, 17, 0, ms);
        e.timeMs = ms;
        const std::string csv = JournalFormat::EventsCsv({e});
        // One line end for the header and one for the row.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << ms;
        EXPECT_NE(JournalFormat::EventsJsonLines({e}).find(std::to_string(ms)), std::string::npos);
    }
}

// Times are written in the calendar's four-digit years; one outside them,
// as a file may hold any number, is written as its milliseconds since 1970.
TEST(JournalFormat, TimesOutsideTheCalendarAreTheirMilliseconds) {
    UtcZone utc;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The first millisecond that needs a five-digit year. The one before it still prints as a
    // date, so the limit is tested from both sides, as it is for year 0 below.
    constexpr int64_t kYear10000 = 253402300800000;  // 10000-01-01 00:00:00 UTC
    constexpr int64_t kYear0 = -62167219200000;      // 0000-01-01 00:00:00 UTC
    const struct {
        int64_t ms;
        const char* utc;
    } cases[] = {
        {kYear10000 - 1, "9999-12-31T23:59:59.999Z"},
        {kYear10000, "253402300800000"},
        {kYear0, "0000-01-01T00:00:00.000Z"},
        {kYear0 - 1, "-62167219200001"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {kMax, "9223372036854775807"},
        {kMin, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        // The case of -1 shows that times before 1970 round down: it is 999 ms into the last
        // second of 1969. Division that cuts towards zero would put it in 1970.
        EXPECT_EQ(JournalFormat::UtcTime(c.ms), c.utc);
    }
    for (int64_t ms : {kYear10000, kMax, kMin}) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(JournalFormat::LocalTime(ms), std::to_string(ms));
        EXPECT_EQ(JournalFormat::LocalStamp(ms), std::to_string(ms));
        // A time printed as bare milliseconds has no zone, so its offset is zero.
        EXPECT_EQ(JournalFormat::LocalOffsetMs(ms), 0);
    }
}

// 2026-10-25 00:15:00 UTC: 02:15 summer time in Berlin, an hour before
// the clocks go back from 03:00 to 02:00.
constexpr int64_t kAutumnSummer = 1792887300000;

TEST(JournalFormat, ParseTimeRefusesWhatIsNoDate) {
    UtcZone utc;
    using E = JournalFormat::TimeError;
    // Form means the text has the wrong shape; NoDate means the shape is right but no such day or
    // time exists. 2000 is a leap year as a multiple of 400, while 2100 is not. Hour 24 and second
    // 60 are refused.
    const struct {
        const char* text;
        E error;
        int64_t ms = -1;
    } cases[] = {
        {"2026-12-18", E::None, 1797552000000},
        {"2026-12-18T09:15", E::None, 1797585300000},
        {"2026-12-18 09:15:30", E::None, 1797585330000},
        {"2026-12-18T09:15:30Z", E::None, 1797585330000},
        {"2024-02-29", E::None, 1709164800000},
        {"2000-02-29T23:59:59", E::None, 951868799000},
        {"2026-00-15", E::NoDate},
        {"2026-13-01", E::NoDate},
        {"2026-01-00", E::NoDate},
        {"2026-01-32", E::NoDate},
        {"2026-02-29", E::NoDate},
        {"2026-02-30Z", E::NoDate},
        {"2100-02-29", E::NoDate},
        {"2026-04-31", E::NoDate},
        {"2026-01-01T24:00", E::NoDate},
        {"2026-01-01T25:00Z", E::NoDate},
        {"2026-01-01T12:60", E::NoDate},
        {"2026-01-01T12:00:60", E::NoDate},
        {"yesterday", E::Form},
        {"2026-1-01", E::Form},
        {"2026-01-01T12", E::Form},
        {"2026-01-01T12:00:00.5", E::Form},
        {"", E::Form},
        {"Z", E::Form},
    };
    for (const auto& c : cases) {
        int64_t ms = -1;
        EXPECT_EQ(JournalFormat::ParseTime(c.text, ms), c.error) << c.text;
        // A refused text must leave the result untouched, so ms keeps the -1 it was given.
        EXPECT_EQ(ms, c.error == E::None ? c.ms : -1) << c.text;
    }
}

TEST(JournalFormat, LocalTimesAcrossTheClockChanges) {
#ifdef _WIN32
    GTEST_SKIP() << "the C runtime knows no zone names";
#else
    // The names used in this test are looked up in the system's time zone database, so the machine
    // has to have one.
    Zone berlin("Europe/Berlin");
    using E = JournalFormat::TimeError;
    constexpr int64_t kHour = 3600000;
    // 2026-03-29 01:00 UTC: the clocks go from 02:00 to 03:00.
    constexpr int64_t kSpring = 1774746000000;
    // On the spring day 02:00 to 02:59:59 does not exist and is refused as Skipped, yet 02:30Z is
    // valid because UTC skips nothing. In autumn 03:00 lies 1 hour 45 minutes after the first
    // 02:15, since the hour from 02:00 is passed twice.
    const struct {
        const char* text;
        E error;
        int64_t ms = -1;
    } cases[] = {
        {"2026-03-29T01:59:59", E::None, kSpring - 1000},
        {"2026-03-29T02:00", E::Skipped},
        {"2026-03-29T02:30", E::Skipped},
        {"2026-03-29T02:59:59", E::Skipped},
        {"2026-03-29T03:00", E::None, kSpring},
        {"2026-03-29T02:30Z", E::None, kSpring + kHour + 30 * 60000},
        // The hour from 02:00 to 03:00 on 25 October comes twice: the earlier.
        {"2026-10-25T01:59", E::None, kAutumnSummer - 16 * 60000},
        {"2026-10-25T02:15", E::None, kAutumnSummer},
        {"2026-10-25T02:59:59", E::None, kAutumnSummer + 45 * 60000 - 1000},
        {"2026-10-25T03:00", E::None, kAutumnSummer + 2 * kHour - 15 * 60000},
        {"2026-12-18T10:15:30", E::None, kMorning - 250},
    };
    for (const auto& c : cases) {
        int64_t ms = -1;
        EXPECT_EQ(JournalFormat::ParseTime(c.text, ms), c.error) << c.text;
        EXPECT_EQ(ms, c.error == E::None ? c.ms : -1) << c.text;
    }
    // Each local time in the CSV names its instant by its offset.
    EXPECT_EQ(JournalFormat::LocalStamp(kAutumnSummer), "2026-10-25 02:15:00 +02:00");
    // An hour later the wall clock shows 02:15 again, and the offset alone tells the two instants
    // apart.
    EXPECT_EQ(JournalFormat::LocalStamp(kAutumnSummer + kHour), "2026-10-25 02:15:00 +01:00");
    // One millisecond apart, the local time goes from 01:59:59 to 03:00:00 and the offset from one
    // hour to two.
    EXPECT_EQ(JournalFormat::LocalStamp(kSpring - 1), "2026-03-29 01:59:59 +01:00");
    EXPECT_EQ(JournalFormat::LocalStamp(kSpring), "2026-03-29 03:00:00 +02:00");
    EXPECT_EQ(JournalFormat::LocalStamp(kMorning), "2026-12-18 10:15:30 +01:00");

    // Where the clocks move forward at midnight, a date alone is the day's
    // first instant, when they moved; a time of day they skipped is refused.
    const struct {
        const char* zone;
        const char* text;
        E error;
        int64_t ms = -1;
    } midnights[] = {
        {"America/Havana", "2026-03-08", E::None, 1772946000000},  // 01:00 -04:00
        {"America/Havana", "2026-03-08T00:00", E::Skipped},
        {"America/Havana", "2026-03-08T00:59:59", E::Skipped},
        {"America/Havana", "2026-03-08T01:00", E::None, 1772946000000},
        {"America/Havana", "2026-11-01", E::None, 1793505600000},  // twice: 00:00 -04:00
        {"America/Santiago", "2026-09-06", E::None, 1788667200000},
        {"Asia/Beirut", "2026-03-29", E::None, 1774735200000},
    };
    for (const auto& c : midnights) {
        // Replaces the zone of the case before. Nothing restores Berlin after the loop, so the
        // checks below set zones of their own.
        Zone zone(c.zone);
        int64_t ms = -1;
        EXPECT_EQ(JournalFormat::ParseTime(c.text, ms), c.error) << c.zone << " " << c.text;
        EXPECT_EQ(ms, c.error == E::None ? c.ms : -1) << c.zone << " " << c.text;
    }
    Zone india("Asia/Kolkata");
    EXPECT_EQ(JournalFormat::LocalStamp(kMorning), "2026-12-18 14:45:30 +05:30");
    // A negative offset with minutes: 09:15:30 less three and a half hours is 05:45:30. The sign
    // covers the hours and the minutes together.
    Zone west("America/St_Johns");
    EXPECT_EQ(JournalFormat::LocalStamp(kMorning), "2026-12-18 05:45:30 -03:30");
#endif
}

}  // namespace
}  // namespace kolt::test
