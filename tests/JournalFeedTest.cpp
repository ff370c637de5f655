/*
 * Exercises JournalFeed, which gathers the events of its deriver and writes them in batches to a
 * journal file or, without a usable one, keeps recent ones in memory. FeedHarness makes events on
 * a clock the test controls and collects the batches through the SetWritten callback, so a test
 * can count writes as well as events. A write comes from the Qt event loop after Changed, or at
 * once from Flush. The later tests cover the start and stop records and the events made when the
 * wall clock jumps.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>

#include "monitor/JournalFeed.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// A feed on a clock that ticks one second per event.
struct FeedHarness {
    int64_t now = CEventDeriver::SystemClockMs() - 3600 * 1000;
    // The clock steps before it answers, so the first reading is one second past now and no two
    // readings are equal. The time ranges and gaps expected below count on this.
    JournalFeed feed{nullptr, [this] { return now += 1000; }};
    std::vector<std::vector<LineEvent>> batches;
    FeedHarness() {
        feed.Deriver().SetStation("Operator");
        feed.SetWritten([this](const std::vector<LineEvent>& e) { batches.push_back(e); });
    }
    void Resets(int count) {
        for (int i = 0; i < count; ++i) {
            feed.Deriver().CountersReset();
            // Changed is what queues the write that processEvents later runs. Flush does without
            // it, as the clock jump test shows.
            feed.Changed();
        }
    }
};

TEST(JournalFeed, ABurstIsOneWriteAfterTheEventsWaitingNow) {
    TempDir dir;
    FeedHarness h;
    h.feed.Open(dir.File("journal.sqlite"), {});
    h.Resets(3);
    EXPECT_TRUE(h.batches.empty()) << "not while the burst is being handled";
    QCoreApplication::processEvents();
    ASSERT_EQ(h.batches.size(), 1u);
    EXPECT_EQ(h.batches[0].size(), 3u);
    EXPECT_EQ(h.feed.Store()->Count(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.batches.size(), 1u) << "nothing new, nothing written";
    h.Resets(1);
    h.feed.Flush();
    EXPECT_EQ(h.batches.size(), 2u) << "a flush writes at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(h.batches.size(), 2u) << "and the pending write finds nothing";
}

TEST(JournalFeed, ReadsTheFileWhileItHoldsTheRunElseThisRunsEvents) {
    enum class File { None, Foreign, Ours };
    for (const File file : {File::None, File::Foreign, File::Ours}) {
        SCOPED_TRACE(static_cast<int>(file));
        TempDir dir;
        const std::string path = dir.File("journal.sqlite");
        if (file == File::Foreign)
            std::ofstream(path) << "not a journal";
        FeedHarness h;
        // With no file, or with a foreign one that the store refuses, the same answers have to
        // come from the events held in memory.
        if (file != File::None)
            h.feed.Open(path, {});
        h.Resets(5);
        h.feed.Flush();
        ASSERT_EQ(h.batches.size(), 1u);
        const std::vector<LineEvent> written = h.batches[0];
        JournalQuery query;
        query.limit = 2;
        // The lower bound includes its own time, so events 1 to 4 match. A limit of 2 returns 4
        // and 3, a limit of 10 returns the four.
        query.fromMs = written[1].timeMs;
        const std::vector<LineEvent> read = h.feed.Read(query);
        EXPECT_EQ(read, (std::vector<LineEvent>{written[4], written[3]})) << "newest first";
        query.limit = 10;
        EXPECT_EQ(h.feed.Read(query).size(), 4u) << "from the second on";
        if (file == File::Ours) {
            EXPECT_EQ(h.feed.Store()->Read(query), h.feed.Read(query));
        } else if (file == File::Foreign) {
            EXPECT_EQ(h.feed.Store()->Count(), 0) << "a foreign file is never written";
        }
    }
}

TEST(JournalFeed, MemoryKeepsTheNewestEventsOfTheRun) {
    FeedHarness h;
    const int more = 3;
    // Three events beyond the memory's size push out indexes 0 to 2, which leaves all[3] as the
    // oldest one Read returns. The batch given to the callback still holds the whole burst.
    h.Resets(static_cast<int>(JournalFeed::kRecentEvents) + more);
    h.feed.Flush();
    const std::vector<LineEvent> all = h.batches.at(0);
    const std::vector<LineEvent> read = h.feed.Read(JournalQuery{});
    ASSERT_EQ(read.size(), JournalFeed::kRecentEvents);
    EXPECT_EQ(read.front(), all.back());
    EXPECT_EQ(read.back(), all[more]) << "the oldest went first";
}

TEST(JournalFeed, TheStartIsRecordedOnceWithTheGapSinceTheLastRun) {
    TempDir dir;
    const std::string path = dir.File("journal.sqlite");
    int64_t stoppedAt = 0;
    {
        // The first run has a scope of its own, so its feed is gone before the second one opens
        // the same path.
        FeedHarness h;
        h.feed.Open(path, {});
        h.feed.RecordStart();
        h.feed.RecordStop();
        h.feed.RecordStop();
        h.feed.Flush();
        ASSERT_EQ(h.batches.size(), 1u);
        ASSERT_EQ(h.batches[0].size(), 2u) << "one start, one stop";
        EXPECT_EQ(h.batches[0][1].kind, LineEventKind::MonitorStopped);
        stoppedAt = h.batches[0][1].timeMs;
    }
    FeedHarness h;
    // The clock steps a second before it answers, so the start is stamped stoppedAt + 61000. One
    // more reading before the start is recorded would change the expected gap.
    h.now = stoppedAt + 60000;
    h.feed.Open(path, {});
    h.feed.RecordStart();
    h.feed.RecordStart();
    EXPECT_TRUE(h.feed.Started());
    h.feed.Flush();
    ASSERT_EQ(h.batches.size(), 1u);
    ASSERT_EQ(h.batches[0].size(), 1u);
    EXPECT_EQ(h.batches[0][0].kind, LineEventKind::MonitorStarted);
    EXPECT_EQ(h.batches[0][0].durationMs, 61000) << "from the last stop to this start";
}

// The clock moved between two batches by more than the steady clock says,
// or set back before the journal's newest event at the start: a journal
// event of its own, by how much.
TEST(JournalFeed, AJumpOfTheClockIsAnEventOfItsOwn) {
    constexpr int64_t kDay = 86400000;
    TempDir dir;
    const std::string path = dir.File("journal.sqlite");
    int64_t steady = 0;
    const struct {
        const char* name;
        int64_t before;   // the jump before the first batch, from the journal's newest
        int64_t between;  // ... between the first and the second
        int64_t jumpAt;   // the batch that says so, -1 none
        int64_t atLeast, atMost;
    } cases[] = {
        {"six months ahead in the run", 0, 182 * kDay, 1, 182 * kDay, 182 * kDay + 10000},
        {"a day back in the run", 0, -kDay, 1, -kDay, -kDay + 10000},
        {"a day back at the start", -kDay, 0, 0, -kDay - 10000, -kDay + 10000},
        {"half a minute ahead: no jump", 0, 30000, -1, 0, 0},
        {"away for a month: no jump", 30 * kDay, 0, -1, 0, 0},
    };
    int64_t newest = CEventDeriver::SystemClockMs() - kDay;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedHarness h;
        // h lends its clock alone. The feed under test is built here because it also takes a
        // steady clock that the test moves by hand.
        JournalFeed feed{nullptr, [&h] { return h.now += 1000; }, [&steady] { return steady; }};
        std::vector<std::vector<LineEvent>> batches;
        feed.Deriver().SetStation("Operator");
        feed.SetWritten([&](const std::vector<LineEvent>& e) { batches.push_back(e); });
        feed.Open(path, {});
        h.now = newest + c.before;
        for (int b = 0; b < 2; ++b) {
            if (b == 1)
                h.now += c.between;
            feed.Deriver().CountersReset();
            feed.Flush();
            // Both clocks advance five seconds together, which is no jump. The wall clock also
            // gains a second at each reading, which the steady clock does not, so the expected
            // deltas are ranges and not exact values.
            steady += 5000;
            h.now += 5000;
        }
        ASSERT_EQ(batches.size(), 2u);
        for (int b = 0; b < 2; ++b) {
            const auto& batch = batches[static_cast<size_t>(b)];
            // A jump event comes first in its batch, ahead of the event stamped after the jump. A
            // jumpAt of -1 equals neither batch number, so neither may report one.
            const bool said = batch.front().kind == LineEventKind::ClockJumped;
            EXPECT_EQ(said, b == c.jumpAt) << b;
            if (said) {
                EXPECT_GE(batch.front().delta, c.atLeast);
                EXPECT_LE(batch.front().delta, c.atMost);
                EXPECT_EQ(batch.front().station, "Operator");
            }
        }
        int64_t last = 0;
        ASSERT_TRUE(feed.Store()->NewestTimeMs(last));
        // The cases share one journal file, so the next case has to count its jump from the newest
        // time this one left.
        newest = last;
    }
}

}  // namespace
}  // namespace kolt::test
