#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "AlarmRaisedTimes.h"
#include "ExporterOptions.h"
#include "MetricsText.h"
#include "StationFamilies.h"
#include "StationRecords.h"
#include "StationRunner.h"
#include "model/AlarmLegend.h"
#include "support/Promtool.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/StationFamiliesFixture.h"

namespace kolt::test {
namespace {

// What each legend row becomes, spelled out.
const struct {
    const char* family;
    const char* labels;
    const char* flag;  // the counter label of the flag families
} kRows[] = {
    {"kolt_stream_alarm_events_total", "alarm=\"nmf\"", "nmf"},
    {"kolt_stream_alarm_events_total", "alarm=\"rra\"", "rra"},
    {"kolt_stream_alarm_events_total", "alarm=\"lfa\"", "lfa"},
    {"kolt_stream_alarm_events_total", "alarm=\"ais\"", "ais"},
    {"kolt_stream_alarm_events_total", "alarm=\"los\"", "los"},
    {"kolt_stream_alarm_events_total", "alarm=\"rdo_ts16lfa\"", "rdo_ts16lfa"},
    {"kolt_stream_alarm_events_total", "alarm=\"xdu_ts16ais\"", "xdu_ts16ais"},
    {"kolt_stream_alarm_events_total", "alarm=\"rres_ts16los\"", "rres_ts16los"},
    {"kolt_stream_alarm_events_total", "alarm=\"xres_ts16ra\"", "xres_ts16ra"},
    {"kolt_stream_slips_total", "direction=\"receive\",sign=\"positive\"", "rsp"},
    {"kolt_stream_slips_total", "direction=\"receive\",sign=\"negative\"", "rsn"},
    {"kolt_stream_slips_total", "direction=\"transmit\",sign=\"negative\"", "xsn"},
    {"kolt_stream_slips_total", "direction=\"transmit\",sign=\"positive\"", "xsp"},
    {"kolt_stream_errors_total", "error=\"rr_err1\"", "rr_err1"},
    {"kolt_stream_errors_total", "error=\"rr_err2\"", "rr_err2"},
    {"kolt_stream_fisu_total", "", "fisu"},
    {"kolt_stream_errors_total", "error=\"mci\"", "mci"},
    {"kolt_stream_errors_total", "error=\"no_ready\"", "no_ready"},
    {"kolt_stream_errors_total", "error=\"bf\"", "bf"},
    {"kolt_stream_errors_total", "error=\"oil\"", "oil"},
};

static_assert(std::size(kRows) == AlarmLegend::kRows);

bool StreamFamily(const std::string& series) {
    return series.rfind("kolt_stream_", 0) == 0 &&
           series.rfind("kolt_stream_last_report_timestamp_seconds", 0) == std::string::npos;
}

TEST(StationFamilies, CountsAsCountersOfTheirQuantityFlagsAndRaisedTimes) {
    const Written w = Write(Fixture());
    std::map<std::string, double> expected;
    for (int i = 0; i < AlarmLegend::kRows; ++i) {
        expected[Stream(kRows[i].family, 3, 1, kRows[i].labels)] = 100 + i;
        const std::string flag = std::string("counter=\"") + kRows[i].flag + "\"";
        const bool standing = i == 4 || i == 9;
        expected[Stream("kolt_stream_alarm", 3, 1, flag)] = standing ? 1 : 0;
        if (standing)
            expected[Stream("kolt_stream_alarm_raised_timestamp_seconds", 3, 1, flag)] =
                kRaisedMs / 1000.0;
    }
    std::map<std::string, double> streams;
    for (const auto& [series, value] : w.samples) {
        if (StreamFamily(series)) {
            EXPECT_TRUE(streams.emplace(series, value).second) << "twice: " << series;
        }
    }
    EXPECT_EQ(streams, expected) << "only module 3's stream 1 is current";

    // The time of the last report stays for every stream that reported.
    const auto all = Samples(w.text);
    for (const auto& [module, stream] : {std::pair{3, 1}, {3, 2}, {3, 3}, {7, 1}})
        EXPECT_EQ(
            all.count(Stream("kolt_stream_last_report_timestamp_seconds", module, stream, "")), 1u)
            << module << "/" << stream;
    EXPECT_EQ(all.count(Stream("kolt_stream_last_report_timestamp_seconds", 3, 4, "")), 0u);

    // Each row is counted once, traffic apart from the errors.
    for (int i = 0; i < AlarmLegend::kRows; ++i)
        EXPECT_EQ(kRows[i].family == std::string("kolt_stream_fisu_total"),
                  !AlarmLegend::CountsErrors(i))
            << AlarmLegend::ShortName(i);
}

// kolt_station_, kolt_module_ or kolt_stream_, then lower-case letters,
// digits and '_', not ending in '_'. (Plain checks: GCC 12 warns falsely
// inside std::regex under the sanitizers.)
bool ValidFamilyName(std::string_view name) {
    std::string_view rest;
    for (std::string_view prefix : {"kolt_station_", "kolt_module_", "kolt_stream_"})
        if (name.substr(0, prefix.size()) == prefix)
            rest = name.substr(prefix.size());
    if (rest.empty() || rest.back() == '_')
        return false;
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool Word(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// A row "| `NAME` | TYPE | ..." of the metrics table: its name and type.
std::optional<std::pair<std::string, std::string>> DocumentedFamily(std::string_view line) {
    constexpr std::string_view open = "| `";
    constexpr std::string_view close = "` | ";
    if (line.substr(0, open.size()) != open)
        return std::nullopt;
    const size_t nameEnd = line.find(close, open.size());
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = line.substr(open.size(), nameEnd - open.size());
    const size_t typeStart = nameEnd + close.size();
    const size_t typeEnd = line.find(" |", typeStart);
    if (typeEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view type = line.substr(typeStart, typeEnd - typeStart);
    bool family = false;
    for (std::string_view prefix : {"kolt_station_", "kolt_module_", "kolt_stream_"})
        family =
            family || (name.substr(0, prefix.size()) == prefix && Word(name.substr(prefix.size())));
    if (!family || !Word(type))
        return std::nullopt;
    return std::pair{std::string(name), std::string(type)};
}

// The table is the one list of the families: --no-family and the
// collector's documentation take their names from it.
TEST(StationFamilyTable, NamesUniqueValidTypedAndDocumented) {
    std::set<std::string_view> seen;
    std::vector<std::pair<std::string, std::string>> table;  // name, type
    for (const StationFamily& f : StationFamilies()) {
        const std::string name(f.name);
        EXPECT_TRUE(seen.insert(f.name).second) << "twice: " << name;
        EXPECT_TRUE(ValidFamilyName(name)) << name;
        const bool total = name.size() > 6 && name.compare(name.size() - 6, 6, "_total") == 0;
        EXPECT_EQ(f.type, total ? "counter" : "gauge") << name;
        EXPECT_TRUE(f.help != nullptr && *f.help != '\0') << name;
        EXPECT_NE(f.write, nullptr) << name;
        EXPECT_TRUE(IsStationFamily(f.name)) << name;
        table.emplace_back(name, std::string(f.type));
    }
    for (const char* other :
         {"kolt_station", "kolt_station_up_", "KOLT_STATION_UP", "kolt_exporter_build_info", ""})
        EXPECT_FALSE(IsStationFamily(other)) << other;

    // The station rows of the metrics table in docs/collector.md, in order.
    std::ifstream doc(KOLT_SOURCE_DIR "/docs/collector.md");
    ASSERT_TRUE(doc.is_open());
    std::vector<std::pair<std::string, std::string>> documented;
    for (std::string line; std::getline(doc, line);) {
        if (auto row = DocumentedFamily(line))
            documented.push_back(*row);
    }
    EXPECT_EQ(documented, table) << "docs/collector.md lists every station family with its type";
}

TEST(StationFamilies, NoStreamValuesWhileTheStationIsDown) {
    StationRecords down = Fixture();
    down.phase = StationPhase::Searching;
    size_t reports = 0;
    for (const auto& [series, value] : Write(down).samples) {
        EXPECT_FALSE(StreamFamily(series)) << series;
        reports += series.rfind("kolt_stream_last_report_timestamp_seconds", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(reports, 4u) << "the times of the last reports stay";
}

TEST(AlarmRaisedTimes, SetKeptWhileSetClearedSetAgain) {
    const struct {
        bool flag;
        int words;  // counters the reply carries
        int64_t atMs;
        int64_t raised;  // what is kept after it
    } steps[] = {
        {false, 20, 1000, 0},    // clear: nothing
        {true, 20, 2000, 2000},  // raised
        {true, 20, 3000, 2000},  // kept while set
        {false, 4, 4000, 2000},  // a reply without the counter changes nothing
        {false, 20, 5000, 0},    // cleared
        {true, 20, 6000, 6000},  // raised again, later
    };
    AlarmRaisedTimes times;
    CStreamStatus other;  // another stream with the flag standing throughout
    other.counters[4].flag = true;
    times.Fold(3, 5, other, 20, 500);
    for (const auto& step : steps) {
        CStreamStatus s;
        s.counters[4].flag = step.flag;
        s.counters[0].flag = true;
        times.Fold(3, 4, s, step.words, step.atMs);
        EXPECT_EQ(times.RaisedAt(3, 4, 4), step.raised) << step.atMs;
        EXPECT_EQ(times.RaisedAt(3, 4, 0), 1000) << "standing since the first reply";
        EXPECT_EQ(times.RaisedAt(3, 5, 4), 500) << "another stream's own";
        EXPECT_EQ(times.RaisedAt(4, 4, 4), 0) << "another module's own";
    }
}

TEST(ExporterOptions, NoFamilyLeavesStationFamiliesOut) {
    const FileReader read = [](const std::string& path, std::string& text) {
        if (path == "few.conf")
            text =
                "no-family kolt_stream_alarm  # half the series\n"
                "no-family kolt_stream_alarm_raised_timestamp_seconds\n";
        else if (path == "bad.conf")
            text = "no-family kolt_stream_value\n";
        else
            return false;
        return true;
    };
    using Set = std::set<std::string, std::less<>>;
    const struct {
        std::vector<std::string> args;
        Set left;
        const char* error;  // a part of the message; null: accepted
    } cases[] = {
        {{}, {}, nullptr},
        {{"--no-family", "kolt_stream_alarm"}, {"kolt_stream_alarm"}, nullptr},
        {{"--no-family=kolt_stream_fisu_total", "--no-family", "kolt_station_info", "--no-family",
          "kolt_station_info"},
         {"kolt_stream_fisu_total", "kolt_station_info"},
         nullptr},
        {{"--config", "few.conf"},
         {"kolt_stream_alarm", "kolt_stream_alarm_raised_timestamp_seconds"},
         nullptr},
        {{"--no-family", "kolt_stream_value"},
         {},
         "нет семейства метрик станций \"kolt_stream_value\""},
        {{"--no-family", "KOLT_STATION_UP"}, {}, "нет семейства"},
        {{"--no-family", "process_open_fds"}, {}, "нет семейства"},
        {{"--no-family="}, {}, "станций \"\""},
        {{"--no-family"}, {}, "needs a value"},
        {{"--config", "bad.conf"}, {}, "bad.conf:1: --no-family: нет семейства"},
    };
    for (const auto& c : cases) {
        ExporterOptions out;
        const std::string error = ParseExporterOptions(c.args, out, read);
        const std::string args = c.args.empty() ? "" : c.args[0] + " ...";
        if (c.error == nullptr) {
            EXPECT_EQ(error, "") << args;
            EXPECT_EQ(out.disabledFamilies, c.left) << args;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << args << ": " << error;
        }
    }
    for (const StationFamily& f : StationFamilies()) {
        ExporterOptions out;
        EXPECT_EQ(ParseExporterOptions({"--no-family", std::string(f.name)}, out, read), "")
            << f.name;
    }
}

}  // namespace
}  // namespace kolt::test
