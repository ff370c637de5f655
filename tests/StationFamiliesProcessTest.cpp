// The station families through the collector started as a program.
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

// Writes all families from the fixture and checks the text as a scraper would read it. The lookups
// use at(), which throws and so fails the test when a family has no TYPE or HELP line.
TEST(StationFamilies, NamesTypesHelpAndLabelValues) {
    const Written w = Write(Fixture());
    for (const StationFamily& f : StationFamilies()) {
        const std::string name(f.name);
        const bool counter = name.size() > 6 && name.compare(name.size() - 6, 6, "_total") == 0;
        EXPECT_EQ(w.types.at(name), counter ? "counter" : "gauge") << name;
        EXPECT_FALSE(w.helps.at(name).empty()) << name;
    }
    // The station's counts can start over, so the help of these four counters has to mention both
    // the reset and the station's restart.
    for (const char* counted : {"kolt_stream_alarm_events_total", "kolt_stream_slips_total",
                                "kolt_stream_errors_total", "kolt_stream_fisu_total"}) {
        EXPECT_NE(w.helps.at(counted).find("«Сброс»"), std::string::npos) << counted;
        EXPECT_NE(w.helps.at(counted).find("перезапуск станции"), std::string::npos) << counted;
    }
    for (const auto& [series, value] : w.samples) {
        // A series without labels has no brace; find then gives npos and substr returns the whole
        // series as the name.
        const size_t brace = series.find('{');
        const std::string name = series.substr(0, brace);
        EXPECT_EQ(w.types.count(name), 1u) << series;
        if (brace != std::string::npos) {
            EXPECT_EQ(series.find('/', brace), std::string::npos) << series;
        }
    }
    // An empty answer means that promtool had nothing to say about the text.
    EXPECT_EQ(PromtoolCheckMetrics(w.text), "");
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
    // The simulator listens on port 0, which lets the system choose a free port, so the real one
    // has to be read back before the runner can be pointed at it.
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    // Declared before the runner and so destroyed after it, since the runner is given this mutex
    // to guard its records.
    std::mutex lock;
    StationRunner runner({"east", "127.0.0.1", port, "", false, ""}, "123456", lock);
    runner.Start();
    constexpr int kLos = 4;
    int64_t lastAt = 0, expected = 0;
    uint64_t lastLogin = 0;
    bool lastSet = false;
    int raised = 0, kept = 0, cleared = 0, keptOverLogin = 0;
    // Polled until it returns true. A poll that finds a new report checks it against the previous
    // one and returns false; success is reported by a later poll that finds nothing new and has
    // all four situations counted.
    const auto observe = [&] {
        StationRecords r;
        {
            // Held for the copy alone; the checks below work on the copy while the runner goes on.
            std::lock_guard<std::mutex> hold(lock);
            runner.CopyRecords(r);
        }
        const bool seenAll = raised >= 2 && kept >= 1 && cleared >= 1 && keptOverLogin >= 1;
        // The empty test comes first because the rest reads modules[0]. A report is recognised by
        // its changed arrival time.
        if (r.modules.empty() || r.modules[0].reports[0].atMs == lastAt)
            return seenAll;
        const auto report = r.modules[0].reports[0];
        const bool set = r.modules[0].status.streams[0].GetCounterFlag(kLos);
        const int64_t at = r.raised.RaisedAt(3, 0, kLos);
        if (!set) {
            EXPECT_EQ(at, 0);
            cleared += lastSet ? 1 : 0;
        } else if (!lastSet) {
            EXPECT_EQ(at, report.atMs) << "first seen set";
            ++raised;
        } else {
            EXPECT_EQ(at, expected) << "kept while set";
            // The conditional yields one of the two counters itself, so the increment lands in
            // kept within a login and in keptOverLogin after a reconnect.
            ++(report.login == lastLogin ? kept : keptOverLogin);
        }
        const std::string sample =
            Stream("kolt_stream_alarm_raised_timestamp_seconds", 3, 1, "counter=\"los\"");
        const auto written = Samples(Write(r).text);
        // The raised time is exported while the flag is set and the report belongs to the present
        // login. After a reconnect the records keep the time, but the series waits for a new
        // report.
        if (set && report.login == r.counts.logins) {
            EXPECT_EQ(written.count(sample), 1u);
            if (written.count(sample) != 0) {
                EXPECT_EQ(written.at(sample), static_cast<double>(at) / 1000);
            }
        } else {
            EXPECT_EQ(written.count(sample), 0u);
        }
        expected = set ? at : 0;
        lastSet = set;
        lastAt = report.atMs;
        lastLogin = report.login;
        return false;
    };
    // The second raise comes at 30 s and the link drops after 42 s, so 90 s leaves room for a new
    // login and the next 8 s report. On a timeout the counts tell which situation was missing.
    EXPECT_TRUE(WaitFor(observe, 90000)) << "raised " << raised << ", kept " << kept << ", cleared "
                                         << cleared << ", kept over a login " << keptOverLogin;
    runner.Stop();
}

}  // namespace
}  // namespace kolt::test
