// The wait the process and socket tests build on: a condition that acts as
// it is asked (sends "end" to a listener that then ends) is asked no more
// once it holds.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kolt::test
