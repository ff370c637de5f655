/*
 * Looks up a table of positions in one list of three alarms and checks the index NextAfter gives,
 * which wraps to 0 past the last alarm.
 */
#include <gtest/gtest.h>

#include "monitor/AlarmNavigator.h"

namespace kolt::test {
namespace {

TEST(AlarmNavigator, TheNextAlarmIsTheFirstAfterTheOneOnShowRoundTheList) {
    using Place = AlarmNavigator::Place;
    // Tabs 0 and 2 in alarm: streams 3 and 7 of the first, 0 of the other.
    const std::vector<Place> alarms = {{0, 3}, {0, 7}, {2, 0}};
    struct Case {
        const char* what;
        Place shown;
        size_t next;
    };
    // Tab decides before stream: {1, 15} has no alarm in tab 1, so it moves on to {2, 0}, index 2,
    // despite the larger stream number.
    const Case cases[] = {
        {"a module before its first stream", {0, -1}, 0},
        {"before the alarm of the same module", {0, 2}, 0},
        {"on an alarm: the one after it", {0, 3}, 1},
        {"between two of one module", {0, 5}, 1},
        {"after the module's last: the next module's", {0, 7}, 2},
        {"a module without alarms: the next that has", {1, 15}, 2},
        {"on the last: round to the first", {2, 0}, 0},
        {"past every tab: round to the first", {5, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AlarmNavigator::NextAfter(alarms, c.shown), c.next);
    }
    EXPECT_EQ(AlarmNavigator::NextAfter({{4, 9}}, {4, 9}), 0u) << "one alarm: itself again";
    // An empty list gives 0 too, so the result alone doesn't show that an alarm exists.
    EXPECT_EQ(AlarmNavigator::NextAfter({}, {0, -1}), 0u) << "none: the caller asks first";
}

}  // namespace
}  // namespace kolt::test
