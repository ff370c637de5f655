// Scrapes of /metrics at the same time hold one copy of the stations between
// them, not one each.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProcessCollector.h"
#include "StationCollector.h"
#include "StationRunner.h"
#include "support/QtLinkHarness.h"

namespace kolt::test {
namespace {

std::string Scrape(const StationCollector& collector) {
    std::string text;
    MetricsText out([&](std::string_view part) {
        text += part;
        return true;
    });
    collector.WriteMetrics(out);
    out.Finish();
    return text;
}

// While one scrape is held by a slow client, others write from its copy;
// once it is done, the next one takes a fresh copy.
TEST(ExporterScrapeShare, ScrapesAtOnceShareOneCopy) {
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "123456",
                                      "--modules", "3", "--live", "3:0-1", "--tick-ms", "50"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    std::mutex lock;
    std::vector<std::unique_ptr<StationRunner>> runners;
    runners.push_back(std::make_unique<StationRunner>(
        StationEntry{"east", "127.0.0.1", port, "", false, ""}, "123456", lock));
    const StationCollector collector(runners, lock, {}, ProcessCollector("1", "r"));
    runners[0]->Start();
    const std::string up = "kolt_station_up{station=\"east\"} 1";
    ASSERT_TRUE(WaitFor([&] { return Scrape(collector).find(up) != std::string::npos; }, 20000));
    const uint64_t before = collector.CopiesTaken();

    // The slow one: its sink waits at its first part, the copy held.
    std::atomic<bool> waiting{false}, release{false};
    std::thread slow([&] {
        MetricsText out(
            [&](std::string_view) {
                waiting = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return true;
            },
            64);
        collector.WriteMetrics(out);
        out.Finish();
    });
    ASSERT_TRUE(WaitFor([&] { return waiting.load(); }, 5000));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Scrape(collector).find(up), std::string::npos);
    EXPECT_EQ(collector.CopiesTaken(), before + 1) << "the three wrote from the slow one's copy";
    release = true;
    slow.join();
    EXPECT_NE(Scrape(collector).find(up), std::string::npos);
    EXPECT_EQ(collector.CopiesTaken(), before + 2) << "none held: a fresh copy";
    runners[0]->Stop();
}

}  // namespace
}  // namespace kolt::test
