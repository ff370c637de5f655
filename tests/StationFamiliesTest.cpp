/*
 * Checks what the collector exports for a station: which series appear, with what names, labels
 * and values, and which fall away when data is out of date. Most tests build StationRecords by
 * hand in Fixture, let Write run every family over them and compare the parsed text with the
 * expected series. Others hold the family table against the documentation and the --no-family
 * option, and follow the alarm raise times, first through direct calls and then with a runner
 * talking to a simulated station. A change to the table therefore has to agree with kRows, the
 * document and the option.
 */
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

namespace kolt::test {
namespace {

// The present login of the fixture. Being 2, it leaves login 1 for a report that came before the
// last reconnect.
constexpr uint64_t kLogin = 2;
// Ends in 250 ms, so the exported 1700000000.25 shows that the fraction survives the change from
// milliseconds to seconds.
constexpr int64_t kRaisedMs = 1'700'000'000'250;

// Counter i of a stream holds base + i; flags stand on LOS (4) and RSP (9).
void Report(StationRecords::Module& m, int index, uint64_t login, int base) {
    CStreamStatus& s = m.status.streams[index];
    s.noData = false;
    for (int i = 0; i < AlarmLegend::kRows; ++i)
        s.counters[i].value = base + i;
    s.counters[4].flag = s.counters[9].flag = true;
    // The arrival times differ by one millisecond per stream index. The login decides whether the
    // values count as current.
    m.reports[static_cast<size_t>(index)] = {kRaisedMs + index, login};
}

// Station "east", up in its second login. Module 3: stream 1 current,
// stream 2 reported in the first login only, stream 3 reported now and then
// marked without data, the others never reported. Module 7 has aged out
// with a stream reported in this login.
StationRecords Fixture() {
    // Every stream but one fails a single condition for being exported: an old login, no data, or
    // an aged-out module. A check that went missing in the families would let that stream's values
    // through.
    StationRecords r;
    r.name = "east";
    r.phase = StationPhase::Connected;
    r.host = "10.0.0.5";
    r.port = 10001;
    r.counts.logins = kLogin;
    StationRecords::Module m3{CModuleStatus(3), {}, 0};
    Report(m3, 0, kLogin, 100);
    Report(m3, 1, kLogin - 1, 200);
    Report(m3, 2, kLogin, 300);
    // Has to follow Report, which sets noData to false.
    m3.status.streams[2].noData = true;
    // A raise time is folded for the first stream alone, the one whose values are expected in the
    // output.
    r.raised.Fold(3, 0, m3.status.streams[0], AlarmLegend::kRows, kRaisedMs);
    // Its report is from the present login, so it is the age that keeps this module's values out.
    StationRecords::Module m7{CModuleStatus(7), {}, StationConversation::kAbsentAge};
    Report(m7, 0, kLogin, 700);
    r.modules.push_back(m3);
    r.modules.push_back(m7);
    return r;
}

struct Written {
    std::string text;
    std::map<std::string, std::string> types;  // by family
    std::map<std::string, std::string> helps;
    // A vector and not a map, so that a series written twice stays visible to the tests.
    std::vector<std::pair<std::string, double>> samples;  // series with labels, in order
};

// Every station family of the records, as a scrape writes them.
Written Write(const StationRecords& records) {
    Written w;
    // The sink appends every part to w.text and returns true to accept it. Parsing starts after
    // Finish, once the whole text has been handed over.
    MetricsText out(
        [&](std::string_view part) {
            w.text.append(part);
            return true;
        },
        256);
    for (const StationFamily& f : StationFamilies()) {
        out.Family(f.name, f.help, f.type);
        f.Write(records, out);
    }
    EXPECT_TRUE(out.Finish());
    std::istringstream lines(w.text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string hash, kind, name, rest;
        // Splits "# TYPE name counter" or "# HELP name some words" into kind, name and rest.
        // Skipping the white space first drops the blank before the rest, and getline keeps the
        // blanks within it.
        if (line.rfind("# ", 0) == 0) {
            words >> hash >> kind >> name;
            std::getline(words >> std::ws, rest);
            (kind == "TYPE" ? w.types : w.helps)[name] = rest;
        } else {
            // Cuts at the last space, because a label value may contain spaces itself. std::stod
            // throws on something that is no number, which fails the test.
            const size_t space = line.rfind(' ');
            w.samples.emplace_back(line.substr(0, space), std::stod(line.substr(space + 1)));
        }
    }
    return w;
}

std::string Stream(const char* family, int module, int stream, const std::string& labels) {
    // Builds the series text that the output must match character for character, so the label
    // order is part of the check. Stream 1 of module 3 without more labels ends in
    // {station="east",module="3",stream="1"}.
    std::string s = std::string(family) + "{station=\"east\",module=\"" + std::to_string(module) +
                    "\",stream=\"" + std::to_string(stream) + "\"";
    return s + (labels.empty() ? "" : "," + labels) + "}";
}

// What each legend row becomes, spelled out.
const struct {
    // The position in the table is the legend row, so the entries have to stay in legend order:
    // entry 4 is LOS and entry 15 is FISU.
    const char* family;
    // Empty when the family has no label besides station, module and stream; Stream() then leaves
    // the comma out.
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
// A row added to the legend stops the build here until its family and labels are written down.
static_assert(std::size(kRows) == AlarmLegend::kRows);

bool StreamFamily(const std::string& series) {
    // The time of the last report is left out because it stays when the values of a stream go.
    // Everything else with the prefix must vanish with them.
    return series.rfind("kolt_stream_", 0) == 0 &&
           series.rfind("kolt_stream_last_report_timestamp_seconds", 0) == std::string::npos;
}

// Compares complete maps, so a series too many fails just like one that is missing.
TEST(StationFamilies, CountsAsCountersOfTheirQuantityFlagsAndRaisedTimes) {
    const Written w = Write(Fixture());
    std::map<std::string, double> expected;
    for (int i = 0; i < AlarmLegend::kRows; ++i) {
        // Row 4 of the fixture holds 100 + 4, so the LOS count must come out as 104. A shifted row
        // would show as a wrong number.
        expected[Stream(kRows[i].family, 3, 1, kRows[i].labels)] = 100 + i;
        const std::string flag = std::string("counter=\"") + kRows[i].flag + "\"";
        const bool standing = i == 4 || i == 9;
        // The flag is exported for every row, as 0 when clear. The raise time below is expected
        // for the two standing rows alone, with no zero for the others.
        expected[Stream("kolt_stream_alarm", 3, 1, flag)] = standing ? 1 : 0;
        if (standing)
            expected[Stream("kolt_stream_alarm_raised_timestamp_seconds", 3, 1, flag)] =
                kRaisedMs / 1000.0;
    }
    std::map<std::string, double> streams;
    for (const auto& [series, value] : w.samples) {
        if (StreamFamily(series)) {
            // emplace refuses a key it already has, which uncovers a series written twice.
            EXPECT_TRUE(streams.emplace(series, value).second) << "twice: " << series;
        }
    }
    EXPECT_EQ(streams, expected) << "only module 3's stream 1 is current";

    // The time of the last report stays for every stream that reported.
    const auto all = Samples(w.text);
    // These are the streams that reported at some time, including the three whose values are
    // withheld. Stream 3/4 never did and must have no time at all.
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

// The suffix decides the type: a name ending in _total must be a counter and any other a gauge.
// The size is tested first so that the subtraction cannot wrap round on a short name.
TEST(StationFamilies, NamesTypesHelpAndLabelValues) {
    const Written w = Write(Fixture());
    for (const StationFamily& f : StationFamilies()) {
        const std::string name(f.name);
        const bool counter = name.size() > 6 && name.compare(name.size() - 6, 6, "_total") == 0;
        EXPECT_EQ(w.types.at(name), counter ? "counter" : "gauge") << name;
        EXPECT_FALSE(w.helps.at(name).empty()) << name;
    }
    for (const char* counted : {"kolt_stream_alarm_events_total", "kolt_stream_slips_total",
                                "kolt_stream_errors_total", "kolt_stream_fisu_total"}) {
        // Help texts of the counters have to name the two events after which a count starts again,
        // the reset and the station's restart.
        EXPECT_NE(w.helps.at(counted).find("«Сброс»"), std::string::npos) << counted;
        EXPECT_NE(w.helps.at(counted).find("перезапуск станции"), std::string::npos) << counted;
    }
    for (const auto& [series, value] : w.samples) {
        const size_t brace = series.find('{');
        const std::string name = series.substr(0, brace);
        EXPECT_EQ(w.types.count(name), 1u) << series;
        if (brace != std::string::npos) {
            // Searched from the brace on, so the check covers the labels and not the family name.
            EXPECT_EQ(series.find('/', brace), std::string::npos) << series;
        }
    }
    EXPECT_EQ(PromtoolCheckMetrics(w.text), "");
}

// kolt_station_, kolt_module_ or kolt_stream_, then lower-case letters,
// digits and '_', not ending in '_'. (Plain checks: GCC 12 warns falsely
// inside std::regex under the sanitizers.)
bool ValidFamilyName(std::string_view name) {
    // Stays empty when no prefix fits, so an unknown prefix and a bare prefix are both refused by
    // the one test below.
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
    // Looser than ValidFamilyName, as it takes capitals and a final '_'. A documented name with
    // such a slip is still read and then fails the comparison with the table instead of being
    // skipped. The cast is needed because std::isalnum is undefined for negative char values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// A row "| `NAME` | TYPE | ..." of the metrics table: its name and type.
std::optional<std::pair<std::string, std::string>> DocumentedFamily(std::string_view line) {
    // From "| `kolt_stream_fisu_total` | counter | ..." this takes the text between the backquotes
    // as the name and the text up to the next " |" as the type.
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
    // Rows about other metrics give nullopt, so the document may list them in the same form
    // without entering the comparison.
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
    // Keeps the table's order, because it is compared with the document's rows as a sequence.
    std::vector<std::pair<std::string, std::string>> table;  // name, type
    for (const StationFamily& f : StationFamilies()) {
        const std::string name(f.name);
        EXPECT_TRUE(seen.insert(f.name).second) << "twice: " << name;
        EXPECT_TRUE(ValidFamilyName(name)) << name;
        const bool total = name.size() > 6 && name.compare(name.size() - 6, 6, "_total") == 0;
        EXPECT_EQ(f.type, total ? "counter" : "gauge") << name;
        EXPECT_TRUE(f.help != nullptr && *f.help != '\0') << name;
        EXPECT_NE(f.write, nullptr) << name;
        // The name check used for options must know every entry of the table; the near misses
        // below, such as a trailing '_' or capitals, must be refused.
        EXPECT_TRUE(IsStationFamily(f.name)) << name;
        table.emplace_back(name, std::string(f.type));
    }
    for (const char* other :
         {"kolt_station", "kolt_station_up_", "KOLT_STATION_UP", "kolt_exporter_build_info", ""})
        EXPECT_FALSE(IsStationFamily(other)) << other;

    // The station rows of the metrics table in docs/collector.md, in order.
    std::ifstream doc(KOLT_SOURCE_DIR "/docs/collector.md");
    // Stops here when the document cannot be opened, instead of reporting an empty list as a
    // difference.
    ASSERT_TRUE(doc.is_open());
    std::vector<std::pair<std::string, std::string>> documented;
    for (std::string line; std::getline(doc, line);) {
        if (auto row = DocumentedFamily(line))
            documented.push_back(*row);
    }
    // Order counts too: a new family needs its row at the same place in the document as in the
    // table.
    EXPECT_EQ(documented, table) << "docs/collector.md lists every station family with its type";
}

TEST(StationFamilies, NoStreamValuesWhileTheStationIsDown) {
    // Just the phase differs from the fixture, so the missing values can be due to nothing else.
    StationRecords down = Fixture();
    down.phase = StationPhase::Searching;
    size_t reports = 0;
    for (const auto& [series, value] : Write(down).samples) {
        EXPECT_FALSE(StreamFamily(series)) << series;
        reports += series.rfind("kolt_stream_last_report_timestamp_seconds", 0) == 0 ? 1 : 0;
    }
    // Streams 1 to 3 of module 3 and stream 1 of module 7.
    EXPECT_EQ(reports, 4u) << "the times of the last reports stay";
}

TEST(AlarmRaisedTimes, SetKeptWhileSetClearedSetAgain) {
    const struct {
        bool flag;
        // A reply with n words covers rows 0 to n - 1. With 4 words row 4 is not covered, so its
        // clear flag in that step is no news and the time 2000 stays.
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
    // Folded once at 500 and not touched again. The steps for stream 4 must leave it alone.
    times.Fold(3, 5, other, 20, 500);
    for (const auto& step : steps) {
        CStreamStatus s;
        s.counters[4].flag = step.flag;
        // Row 0 is set in every step, including the short reply that still covers it, so its time
        // stays at the 1000 of the first step.
        s.counters[0].flag = true;
        times.Fold(3, 4, s, step.words, step.atMs);
        // Zero stands for "not raised", which is also what an unknown module gives below.
        EXPECT_EQ(times.RaisedAt(3, 4, 4), step.raised) << step.atMs;
        EXPECT_EQ(times.RaisedAt(3, 4, 0), 1000) << "standing since the first reply";
        EXPECT_EQ(times.RaisedAt(3, 5, 4), 500) << "another stream's own";
        EXPECT_EQ(times.RaisedAt(4, 4, 4), 0) << "another module's own";
    }
}

// The runner's times come from the replies it folds: the report that first
// showed the flag set, kept while the flag stays set, over a reconnect too.
TEST(AlarmRaisedTimes, FromTheStationsRepliesKeptOverAReconnect) {
    // LOS stands on module 3's stream 1 from 0.1 s to 15 s and from 30 s on;
    // the stream reports every 8 s, the link is dropped after 42 s.
    ToolProcess sim(PONTIX_SIM_PATH,
                    {"--listen", "127.0.0.1:0", "--password", "123456", "--modules", "3", "--live",
                     "3:0", "--tick-ms", "100", "--burst", "3:0:1:150", "--burst",
                     "3:0:300:1000000", "--drop-after", "42"});
    // The simulator was told to listen on port 0, so the system picked the port and it is known
    // after this call.
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    // Must outlive the runner that locks it; the order of declaration sees to that.
    std::mutex lock;
    StationRunner runner({"east", "127.0.0.1", port, "", false, ""}, "123456", lock);
    runner.Start();
    constexpr int kLos = 4;
    int64_t lastAt = 0, expected = 0;
    uint64_t lastLogin = 0;
    bool lastSet = false;
    int raised = 0, kept = 0, cleared = 0, keptOverLogin = 0;
    const auto observe = [&] {
        StationRecords r;
        {
            // The lock covers the copying. Writing the metrics further down works on the copy and
            // does not hold up the runner.
            std::lock_guard<std::mutex> hold(lock);
            runner.CopyRecords(r);
        }
        const bool seenAll = raised >= 2 && kept >= 1 && cleared >= 1 && keptOverLogin >= 1;
        // Without a new report there is nothing to compare, so the poll answers whether all
        // situations have been seen. The module list may still be empty at first, and testing that
        // first keeps modules[0] valid.
        if (r.modules.empty() || r.modules[0].reports[0].atMs == lastAt)
            return seenAll;
        const auto report = r.modules[0].reports[0];
        const bool set = r.modules[0].status.streams[0].GetCounterFlag(kLos);
        const int64_t at = r.raised.RaisedAt(3, 0, kLos);
        if (!set) {
            EXPECT_EQ(at, 0);
            cleared += lastSet ? 1 : 0;
        } else if (!lastSet) {
            // A raise is dated with the arrival of the report that showed it. With a report every
            // 8 s this can be later than the moment the simulated alarm began.
            EXPECT_EQ(at, report.atMs) << "first seen set";
            ++raised;
        } else {
            EXPECT_EQ(at, expected) << "kept while set";
            // A report in a new login with the flag still set must keep the old time, and it is
            // counted apart because it is the case a reconnect could break.
            ++(report.login == lastLogin ? kept : keptOverLogin);
        }
        const std::string sample =
            Stream("kolt_stream_alarm_raised_timestamp_seconds", 3, 1, "counter=\"los\"");
        const auto written = Samples(Write(r).text);
        // Both conditions are needed for the series: a standing flag and a report from the present
        // login.
        if (set && report.login == r.counts.logins) {
            EXPECT_EQ(written.count(sample), 1u);
            if (written.count(sample) != 0) {
                EXPECT_EQ(written.at(sample), static_cast<double>(at) / 1000);
            }
        } else {
            EXPECT_EQ(written.count(sample), 0u);
        }
        // The next report that still has the flag must show this same time; after a clear one the
        // expectation starts afresh.
        expected = set ? at : 0;
        lastSet = set;
        lastAt = report.atMs;
        lastLogin = report.login;
        return false;
    };
    EXPECT_TRUE(WaitFor(observe, 90000)) << "raised " << raised << ", kept " << kept << ", cleared "
                                         << cleared << ", kept over a login " << keptOverLogin;
    runner.Stop();
}

// The option takes a family name, may be given several times, and works from the command line and
// from a configuration file alike. An unknown or empty name must be an error, so that a misspelt
// one does not go unnoticed.
TEST(ExporterOptions, NoFamilyLeavesStationFamiliesOut) {
    // Stands in for the file system with two known files. It returns false for any other path.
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
        // The families expected in disabledFamilies. It is a set, so kolt_station_info given twice
        // is there once. In cases with an error it is not compared.
        Set left;
        // Searched for within the message, so a case can pin down the file and line, as in
        // "bad.conf:1:", without the full wording.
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
        // Fresh options for each case, so families disabled by one do not carry over to the next.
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
    // Runs the whole table through the parser: a family added there must be accepted by the option
    // without further work.
    for (const StationFamily& f : StationFamilies()) {
        ExporterOptions out;
        EXPECT_EQ(ParseExporterOptions({"--no-family", std::string(f.name)}, out, read), "")
            << f.name;
    }
}

}  // namespace
}  // namespace kolt::test
