/*
 * Checks a module's record of 16 streams with 20 counters each, then the 64-bit arithmetic that
 * stops at the ends of its range. Writes reach the record through its setters, or as reply bytes
 * that are built by Reply, parsed by StationReply and folded in; the tests then read them back
 * through GetStream. The setters and MarkNoData number streams from 1, while GetStream, lastStream
 * and the reply's stream byte number them from 0. Each case starts from a fresh record, so no
 * state passes between cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "link/StationReply.h"
#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
#include "model/HeldArithmetic.h"
#include "support/FakeSocket.h"

namespace kolt::test {
namespace {

// A lastStream of -1 means no stream has been written yet, since 0 is already a real index.
// Counters read 0 even while noData is set, so a zero alone does not show that a value arrived.
TEST(ModuleStatus, NewRecordHasNoData) {
    CModuleStatus m(5);
    EXPECT_EQ(m.moduleNumber, 5);
    EXPECT_EQ(m.lastStream, -1);
    EXPECT_EQ(m.CountLiveStreams(), 0);
    EXPECT_TRUE(m.HasNoLiveStream());
    for (int s = 0; s < 16; ++s) {
        ASSERT_NE(m.GetStream(s), nullptr);
        EXPECT_TRUE(m.GetStream(s)->noData);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(m.GetStream(s)->GetCounterValue(i), 0);
            EXPECT_FALSE(m.GetStream(s)->GetCounterFlag(i));
        }
    }
}

TEST(ModuleStatus, WritesAndBounds) {
    struct Case {
        const char* name;
        std::function<void(CModuleStatus&)> op;
        // Zero-based, one less than the stream number given to op: a write to stream 1 is looked
        // up here as 0.
        int stream;  // index to look at
        int counter;
        int32_t value;
        bool flag;
        bool noData;
        int lastStream;
        int live;
    };
    // The stream is judged before the counter. Counter 20 on stream 16 stores nothing and leaves
    // noData set, yet lastStream moves to 15; stream 0 or 17 leaves lastStream at -1.
    const Case cases[] = {
        {"LastCounterOfFirstStream", [](CModuleStatus& m) { m.SetCounterValue(1, 19, 7); }, 0, 19,
         7, false, false, 0, 1},
        {"CounterOutOfRangeStillMovesLastStream",
         [](CModuleStatus& m) { m.SetCounterValue(16, 20, 7); }, 15, 19, 0, false, true, 15, 0},
        {"StreamZeroIgnored", [](CModuleStatus& m) { m.SetCounterValue(0, 3, 7); }, 0, 3, 0, false,
         true, -1, 0},
        {"StreamSeventeenIgnored", [](CModuleStatus& m) { m.SetCounterFlag(17, 3, true); }, 15, 3,
         0, false, true, -1, 0},
        {"FlagWriteClearsNoData", [](CModuleStatus& m) { m.SetCounterFlag(4, 0, true); }, 3, 0, 0,
         true, false, 3, 1},
        {"NegativeCounterIgnored", [](CModuleStatus& m) { m.SetCounterFlag(2, -1, true); }, 1, 0, 0,
         false, true, 1, 0},
        {"MarkAllKeepsValues",
         [](CModuleStatus& m) {
             m.SetCounterValue(3, 2, 12);
             m.SetCounterValue(5, 2, 1);
             // -1 marks every stream. Value 12 and lastStream 4 survive; only the live count
             // drops, from 2 to 0.
             m.MarkNoData(-1);
         },
         2, 2, 12, false, true, 4, 0},
        {"MarkOneStream",
         [](CModuleStatus& m) {
             m.SetCounterValue(3, 2, 12);
             m.SetCounterValue(5, 2, 1);
             m.MarkNoData(3);
             // Neither 0 nor 17 names a stream, and 0 is not another way to say all: stream 5
             // stays live, so the count is 1.
             m.MarkNoData(0);
             m.MarkNoData(17);
         },
         2, 2, 12, false, true, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModuleStatus m(1);
        c.op(m);
        EXPECT_EQ(m.GetStream(c.stream)->GetCounterValue(c.counter), c.value);
        EXPECT_EQ(m.GetStream(c.stream)->GetCounterFlag(c.counter), c.flag);
        EXPECT_EQ(m.GetStream(c.stream)->noData, c.noData);
        EXPECT_EQ(m.lastStream, c.lastStream);
        EXPECT_EQ(m.CountLiveStreams(), c.live);
        EXPECT_EQ(m.HasNoLiveStream(), c.live == 0);
    }
    // Reads out of range answer without failing: a null stream, value -1 or flag false. Callers of
    // GetStream must therefore check the pointer.
    CModuleStatus m(1);
    EXPECT_EQ(m.GetStream(16), nullptr);
    EXPECT_EQ(m.GetStream(-1), nullptr);
    EXPECT_EQ(m.GetStream(0)->GetCounterValue(20), -1);
    EXPECT_EQ(m.GetStream(0)->GetCounterValue(-1), -1);
    EXPECT_FALSE(m.GetStream(0)->GetCounterFlag(-1));
}

// Growth adds each rise, and after a fall it adds the whole new value, as if the counter had
// restarted at zero. For 1000, 1200, 50, 80 that is 200 + 50 + 30 = 280.
TEST(ModuleStatus, GrowthSinceTheFirstValueOfTheRun) {
    struct Case {
        const char* name;
        std::vector<int32_t> values;  // written in turn to stream 2, counter 15
        // Needs 64 bits: two climbs to 0x7FFFFFFF add up to 4294967294, more than an int32_t
        // holds.
        int64_t grown;
    };
    const Case cases[] = {
        {"NoneWritten", {}, 0},
        {"FirstValueIsTheStartNotGrowth", {1865073}, 0},
        {"RisesSum", {1000, 1500, 1500, 4000}, 3000},
        {"FallCountsFromZero", {1000, 1200, 50, 80}, 280},
        {"FallToZeroAddsNothing", {1000, 0, 7}, 7},
        {"BeyondTheInt32Range", {0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, 2 * int64_t{0x7FFFFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModuleStatus m(1);
        for (int32_t v : c.values)
            m.SetCounterValue(2, 15, v);
        EXPECT_EQ(m.GetStream(1)->GetCounterGrowth(15), c.grown);
        EXPECT_EQ(m.GetStream(1)->GetCounterGrowth(14), 0) << "its neighbour";
    }
    CModuleStatus m(1);
    m.SetCounterValue(2, 15, 10);
    // Marking no data must not reset the baseline. From 10 to 25 gives 15; had 25 become a new
    // first value, the growth would be 0.
    m.MarkNoData(-1);
    m.SetCounterValue(2, 15, 25);
    EXPECT_EQ(m.GetStream(1)->GetCounterGrowth(15), 15) << "a spell without data keeps the start";
    EXPECT_EQ(m.GetStream(1)->GetCounterGrowth(20), 0);
    EXPECT_EQ(m.GetStream(1)->GetCounterGrowth(-1), 0);
}

// Builds a 17-byte header, with stream and count as its last two bytes, followed by the words as
// given. Count is not checked against words, so a test can announce more than it sends.
Bytes Reply(uint8_t stream, uint8_t count, const Bytes& words) {
    return Cat({Bytes{0xFF, 0, 1, 0, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, stream, count}, words});
}

TEST(ModuleStatus, FoldingReplies) {
    {
        CModuleStatus m(1);
        // Words are little-endian with the flag in the top bit: 05 00 00 80 is 0x80000005, which
        // gives value 5 and flag true.
        const Bytes r = Reply(2, 2, {0x05, 0, 0, 0x80, 0, 0, 0, 0});
        // Stream 3 here is the reply's stream 2. The flag is set beforehand so that the all-zero
        // second word has something to clear.
        m.SetCounterFlag(3, 1, true);
        m.FoldReply(*StationReply::Parse(r.data(), r.size()));
        EXPECT_EQ(m.GetStream(2)->GetCounterValue(0), 5);
        EXPECT_TRUE(m.GetStream(2)->GetCounterFlag(0));
        EXPECT_EQ(m.GetStream(2)->GetCounterValue(1), 0);
        EXPECT_FALSE(m.GetStream(2)->GetCounterFlag(1));
        EXPECT_EQ(m.lastStream, 2);
    }
    {
        CModuleStatus m(1);
        const Bytes r = Reply(0, 0, {});
        m.FoldReply(*StationReply::Parse(r.data(), r.size()));
        EXPECT_EQ(m.lastStream, -1) << "count 0 writes nothing";
        EXPECT_TRUE(m.HasNoLiveStream());
    }
    {
        CModuleStatus m(1);
        // Byte 0xFF counts from zero, so it is stream 256 to the setters, far past 16.
        const Bytes r = Reply(0xFF, 1, {1, 0, 0, 0});
        m.FoldReply(*StationReply::Parse(r.data(), r.size()));
        EXPECT_EQ(m.lastStream, -1) << "stream 256 writes nothing";
        EXPECT_TRUE(m.HasNoLiveStream());
    }
    {
        CModuleStatus m(1);
        Bytes words;
        // Words carry 1 to 21, so counter 19 must hold 20; the 21st word has no counter to go to.
        for (int i = 0; i < 21; ++i)
            words.insert(words.end(), {static_cast<uint8_t>(i + 1), 0, 0, 0});
        const Bytes r = Reply(15, 21, words);
        m.FoldReply(*StationReply::Parse(r.data(), r.size()));
        EXPECT_EQ(m.GetStream(15)->GetCounterValue(19), 20) << "word 21 dropped";
        EXPECT_EQ(m.lastStream, 15);
    }
    {
        CModuleStatus m(1);
        // Count says 20, but six bytes hold one whole word and half of another. The stray 8 must
        // not reach counter 1.
        const Bytes r = Reply(4, 20, {9, 0, 0, 0, 8, 0});  // cut short after one word
        m.FoldReply(*StationReply::Parse(r.data(), r.size()));
        EXPECT_EQ(m.GetStream(4)->GetCounterValue(0), 9);
        EXPECT_EQ(m.GetStream(4)->GetCounterValue(1), 0);
    }
}

// Held at the ends of the range, exact inside it.
TEST(HeldArithmetic, SumsAndDifferencesStayInRange) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Pairs sit on both sides of each limit. 0 - kMin is one more than kMax and is held there,
    // while -1 - kMin is exactly kMax; likewise -1 - kMax is exactly kMin and -2 - kMax is held.
    const struct {
        int64_t a, b, sum, difference;
    } cases[] = {
        {5, -7, -2, 12},
        {kMax - 1, 1, kMax, kMax - 2},
        {kMax - 1, 2, kMax, kMax - 3},
        {kMax, kMax, kMax, 0},
        {kMin + 1, -1, kMin, kMin + 2},
        {kMin + 5, 10, kMin + 15, kMin},
        {kMin, kMin, kMin, 0},
        {0, kMin, kMin, kMax},
        {-1, kMin, kMin, kMax},
        {1797585330250, kMin, kMin + 1797585330250, kMax},
        {-2, kMax, kMax - 2, kMin},
        {-1, kMax, kMax - 1, kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
        EXPECT_EQ(HeldSum(c.a, c.b), c.sum);
        EXPECT_EQ(HeldDifference(c.a, c.b), c.difference);
    }
}

}  // namespace
}  // namespace kolt::test
