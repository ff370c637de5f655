// The wait the process and socket tests build on: a condition that acts as
// it is asked (sends "end" to a listener that then ends) is asked no more
// once it holds.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "support/QtLinkHarness.h"

namespace kolt::test {
namespace {

TEST(WaitFor, AsksTheConditionUntilItHoldsAndNeverAfter) {
    const struct {
        const char* name;
        int holdsAtAsk;  // 0: never
        int ms;
        bool expected;
    } cases[] = {
        {"holds at once", 1, 5000, true},
        {"holds at the third ask", 3, 5000, true},
        {"never holds", 0, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asks = 0;
        const bool held = WaitFor(
            [&] {
                ++asks;
                return asks == c.holdsAtAsk;
            },
            c.ms);
        EXPECT_EQ(held, c.expected);
        if (c.holdsAtAsk > 0) {
            EXPECT_EQ(asks, c.holdsAtAsk);
        } else {
            EXPECT_GE(asks, 2) << "asked again after the events of the wait";
        }
    }
}

// Between rounds it sleeps: a long wait for another process must leave it the
// processor. A loop that only pumps pending events asks many thousand times.
TEST(WaitFor, AsksOnceARoundWhenNoEventComes) {
    int asks = 0;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(WaitFor(
        [&] {
            ++asks;
            return false;
        },
        300));
    EXPECT_LE(asks, timer.elapsed() / kWaitRoundMs + 10);
}

}  // namespace
}  // namespace kolt::test
