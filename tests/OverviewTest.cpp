// The overview's map of streams by time, computed from journal events and
// read from the journal file: no screen involved.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using K = LineEventKind;
using S = OverviewState;
// Times here are in milliseconds. These units let an expected value be written as the span it
// covers, such as 15 * kMin - 2 * kSec for an alarm raised two seconds into a quarter-hour.
constexpr int64_t kSec = 1000;
constexpr int64_t kMin = 60 * kSec;
constexpr int64_t kDay18 = 1797552000000;  // 2026-12-18 00:00:00 UTC
// A name outside ASCII, so that the lookup by station and the round trip through the journal file
// both run on multi-byte text.
constexpr char kStation[] = "Дежурный";

// Arguments are not range-checked and may be negative, which reaches back before midnight. Hours
// and minutes carry their own signs: T(-11, -45) is 12:15 on the 17th, but T(-11, 45) is 13:45 on
// that day.
constexpr int64_t T(int h, int m, int s = 0) {
    return kDay18 + h * 60 * kMin + m * kMin + s * kSec;
}

// A module, stream or counter of -1 marks an event that does not concern one, such as a start or a
// lost link. The delta, duration and value stay as LineEvent sets them, and the helpers below fill
// in what their kind needs.
LineEvent Ev(int64_t t, K kind, int module = -1, int stream = -1, int counter = -1,
             const char* station = kStation) {
    LineEvent e;
    e.timeMs = t;
    e.station = station;
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    return e;
}
// The counter is fixed at 5, so a cell with growth and no alarm is expected to list {5, 0, 3, 0}
// for a delta of 3.
LineEvent Grew(int64_t t, int module, int stream, int64_t delta) {
    LineEvent e = Ev(t, K::CounterGrew, module, stream, 5);
    e.delta = delta;
    return e;
}
// The event carries how long the alarm stood, so its raise can be worked out without a raise
// event: the clear at 12:05 with 10 minutes puts it at 11:55.
LineEvent Cleared(int64_t t, int module, int stream, int counter, int64_t stood) {
    LineEvent e = Ev(t, K::AlarmCleared, module, stream, counter);
    e.durationMs = stood;
    return e;
}
// The gap reaches back from the start to where the run before it ended: 8:00 less 50 minutes is
// 7:10, the time of that run's last event. The unclosed flag says that run left no stop record;
// the 9:30 start leaves it false because a stop stands at 9:00.
LineEvent Started(int64_t t, int64_t gap = 0, bool unclosed = false,
                  const char* station = kStation) {
    LineEvent e = Ev(t, K::MonitorStarted, -1, -1, -1, station);
    e.durationMs = gap;
    e.value = unclosed ? 1 : 0;
    return e;
}

// A morning of one station, oldest first: a run that ended without a
// record, one that stopped, alarms across and on the quarter-hours, error
// growth, a silent module, a lost link and a clear whose raise is unread.
std::vector<LineEvent> Morning() {
    // Keep this list in ascending time, since it goes to Compute unsorted. Other tests lean on
    // single entries: the last clear is the only one to name stream 6 of module 5 and so gives
    // that module its sixth row.
    return {
        Started(T(6, 0)),
        Ev(T(6, 0, 1), K::ModuleAnnounced, 2),
        Ev(T(6, 0, 1), K::ModuleAnnounced, 5),
        Ev(T(6, 0, 2), K::AlarmRaised, 2, 8, 0),  // stands until the run ends
        Grew(T(7, 10), 5, 4, 7),                  // the run's last event
        Started(T(8, 0), 50 * kMin, true),
        Ev(T(8, 0, 1), K::AlarmRaised, 2, 8, 0),
        Ev(T(9, 0), K::MonitorStopped),
        Started(T(9, 30), 30 * kMin),
        Ev(T(9, 50), K::AlarmRaised, 5, 2, 0),
        Ev(T(10, 14, 30), K::AlarmRaised, 5, 3, 0),
        Ev(T(10, 15), K::AlarmRaised, 5, 3, 2),
        Cleared(T(10, 15, 30), 5, 3, 0, 60 * kSec),
        Cleared(T(10, 20), 5, 3, 2, 5 * kMin),
        Cleared(T(10, 40), 5, 2, 0, 50 * kMin),
        Grew(T(10, 44, 59), 5, 4, 5),
        Grew(T(10, 45), 5, 4, 3),
        Ev(T(11, 0), K::ModuleSilent, 2),
        Ev(T(11, 20), K::ModuleAnswered, 2),
        Ev(T(11, 40), K::LinkLost),
        Ev(T(11, 50), K::LinkConnected),
        Cleared(T(12, 5), 5, 6, 0, 10 * kMin),
    };
}

// The station, live streams, clock offset and endsBeforeNow keep their defaults; a test that needs
// them sets them on the result.
OverviewRequest Request(int hours, int64_t now, int module = -1) {
    OverviewRequest r;
    r.nowMs = now;
    r.hours = hours;
    r.module = module;
    return r;
}

// The length picks the cell width: 1 hour gives minutes, 24 gives quarter-hours and 168 gives
// hours. The durations are measured apart from each other, so one cell may hold several, while its
// state names just one of them: an alarm wins over lost data and over time not running, and growth
// wins over time not running.
TEST(Overview, CellsHoldWhatTheJournalSaysOfTheirStreamAndInterval) {
    const struct {
        const char* name;
        int hours;
        int64_t now;
        int module, stream;
        // Any instant inside the cell will do, as CellAt maps it to the cell. T(5, 50) stands for
        // the quarter-hour from 5:45.
        int64_t at;  // an instant of the cell
        S state;
        // Time with at least one alarm standing, cut to the cell and to now. Overlaps count once:
        // in the cell from 10:15 one counter stands for 30 seconds and another for 5 minutes, and
        // 5 minutes are expected.
        int64_t alarmMs;
        // Counts raises that fall in the cell, not alarms that stand in it, so a cell that an
        // alarm merely crosses expects 0. An alarm known from its clear alone also adds none.
        int alarms;
        // For a lost link the time falls on each module's streams: 11:40 to 11:50 gives 5 minutes
        // to the cell from 11:30 and 5 to the cell from 11:45.
        int64_t errors, noDataMs, notRunningMs;
    } cases[] = {
        {"the first cell, before any run", 24, T(12, 7, 30), 5, 1, T(-11, -45), S::NotRunning, 0, 0,
         0, 0, 15 * kMin},
        {"before the first start", 24, T(12, 7, 30), 5, 1, T(5, 50), S::NotRunning, 0, 0, 0, 0,
         15 * kMin},
        {"a start on the boundary", 24, T(12, 7, 30), 5, 1, T(6, 0), S::Quiet, 0, 0, 0, 0, 0},
        {"a standing alarm", 24, T(12, 7, 30), 2, 8, T(6, 0), S::Alarm, 15 * kMin - 2 * kSec, 1, 0,
         0, 0},
        {"an alarm ends with the run's last event", 24, T(12, 7, 30), 2, 8, T(7, 0), S::Alarm,
         10 * kMin, 0, 0, 0, 5 * kMin},
        {"no alarm over the gap", 24, T(12, 7, 30), 2, 8, T(7, 15), S::NotRunning, 0, 0, 0, 0,
         15 * kMin},
        {"the gap from the last event", 24, T(12, 7, 30), 5, 1, T(7, 0), S::NotRunning, 0, 0, 0, 0,
         5 * kMin},
        {"growth outweighs the gap", 24, T(12, 7, 30), 5, 4, T(7, 0), S::Errors, 0, 0, 7, 0,
         5 * kMin},
        {"the gap to the next start", 24, T(12, 7, 30), 5, 1, T(7, 45), S::NotRunning, 0, 0, 0, 0,
         15 * kMin},
        {"raised again after the start", 24, T(12, 7, 30), 2, 8, T(8, 0), S::Alarm,
         15 * kMin - kSec, 1, 0, 0, 0},
        {"stopped on the boundary", 24, T(12, 7, 30), 2, 8, T(9, 0), S::NotRunning, 0, 0, 0, 0,
         15 * kMin},
        {"started again", 24, T(12, 7, 30), 5, 1, T(9, 30), S::Quiet, 0, 0, 0, 0, 0},
        {"an alarm across four cells: its raise", 24, T(12, 7, 30), 5, 2, T(9, 45), S::Alarm,
         10 * kMin, 1, 0, 0, 0},
        {"... standing through", 24, T(12, 7, 30), 5, 2, T(10, 0), S::Alarm, 15 * kMin, 0, 0, 0, 0},
        {"... cleared", 24, T(12, 7, 30), 5, 2, T(10, 30), S::Alarm, 10 * kMin, 0, 0, 0, 0},
        {"... and after it", 24, T(12, 7, 30), 5, 2, T(10, 45), S::Quiet, 0, 0, 0, 0, 0},
        {"an alarm over a boundary, before it", 24, T(12, 7, 30), 5, 3, T(10, 0), S::Alarm,
         30 * kSec, 1, 0, 0, 0},
        {"two counters' alarms joined", 24, T(12, 7, 30), 5, 3, T(10, 15), S::Alarm, 5 * kMin, 1, 0,
         0, 0},
        {"growth a second before the boundary", 24, T(12, 7, 30), 5, 4, T(10, 30), S::Errors, 0, 0,
         5, 0, 0},
        {"growth on the boundary", 24, T(12, 7, 30), 5, 4, T(10, 45), S::Errors, 0, 0, 3, 0, 0},
        {"a silent module", 24, T(12, 7, 30), 2, 1, T(11, 0), S::NoData, 0, 0, 0, 15 * kMin, 0},
        {"... answering again", 24, T(12, 7, 30), 2, 1, T(11, 15), S::NoData, 0, 0, 0, 5 * kMin, 0},
        {"... the other module had data", 24, T(12, 7, 30), 5, 1, T(11, 0), S::Quiet, 0, 0, 0, 0,
         0},
        {"the link lost, every module", 24, T(12, 7, 30), 5, 1, T(11, 30), S::NoData, 0, 0, 0,
         5 * kMin, 0},
        {"... until connected", 24, T(12, 7, 30), 2, 1, T(11, 45), S::NoData, 0, 0, 0, 5 * kMin, 0},
        {"a clear whose raise is unread, the link lost meanwhile", 24, T(12, 7, 30), 5, 6,
         T(11, 45), S::Alarm, 5 * kMin, 0, 0, 5 * kMin, 0},
        {"... into the next cell", 24, T(12, 7, 30), 5, 6, T(12, 0), S::Alarm, 5 * kMin, 0, 0, 0,
         0},
        {"minutes: before the boundary", 1, T(10, 15, 40), 5, 3, T(10, 14), S::Alarm, 30 * kSec, 1,
         0, 0, 0},
        {"minutes: the last cell ends now", 1, T(10, 15, 40), 5, 3, T(10, 15), S::Alarm, 40 * kSec,
         1, 0, 0, 0},
        {"minutes: the alarm across, still standing now", 1, T(10, 15, 40), 5, 2, T(10, 15),
         S::Alarm, 40 * kSec, 0, 0, 0, 0},
        {"hours: the raise's hour", 168, T(12, 7, 30), 5, 2, T(9, 0), S::Alarm, 10 * kMin, 1, 0, 0,
         30 * kMin},
        {"hours: the clear's", 168, T(12, 7, 30), 5, 2, T(10, 0), S::Alarm, 40 * kMin, 0, 0, 0, 0},
        {"hours: a day before the journal", 168, T(12, 7, 30), 5, 2, T(-24, 0), S::NotRunning, 0, 0,
         0, 0, 60 * kMin},
    };
    // The same events serve every case, including those whose now is 10:15:40. Events later than
    // now must not leak into the map: an alarm cleared at 10:20 is expected to stand for 40
    // seconds of the last minute cell.
    const std::vector<LineEvent> morning = Morning();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalOverview map = JournalOverview::Compute(Request(c.hours, c.now), morning);
        const OverviewRow* row = map.Find(kStation, c.module, c.stream);
        // The row is dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(row, nullptr);
        const int i = map.CellAt(c.at);
        // CellAt answers -1 outside the span, which the cast to size_t would turn into a huge
        // index.
        ASSERT_GE(i, 0);
        const OverviewCell& cell = row->cells[static_cast<size_t>(i)];
        EXPECT_EQ(cell.state, c.state);
        EXPECT_EQ(cell.alarmMs, c.alarmMs);
        EXPECT_EQ(cell.alarms, c.alarms);
        EXPECT_EQ(cell.errors, c.errors);
        EXPECT_EQ(cell.noDataMs, c.noDataMs);
        EXPECT_EQ(cell.notRunningMs, c.notRunningMs);
    }
}

// The last cell begins at the latest cell boundary not after now and may be short; the others are
// counted back from it. For 24 hours at 12:07:30 it begins at 12:00, and 95 quarter-hours earlier
// is 12:15 the day before, T(-11, -45).
TEST(Overview, SpansAreCutOnTheLocalClockAndEndNow) {
    const struct {
        int hours;
        // Added to UTC to get the local clock. At 330 minutes, 12:07:30 UTC is 17:37:30 local, so
        // the local hour began at 17:00, which is 11:30 UTC. Quarter-hour and five-minute cells do
        // not move, because 330 is a multiple of both.
        int64_t offset;
        int64_t now, first, lastStart;
        int cells;
        // Matters when now falls exactly on a boundary. For 12 hours ending at 20:00 the last cell
        // is the full one from 19:55; without the flag a new, empty cell would begin at 20:00. One
        // second later the cell from 20:00 exists either way.
        bool endsBeforeNow = false;
    } cases[] = {
        {1, 0, T(10, 15, 40), T(9, 16), T(10, 15), 60},
        {24, 0, T(12, 7, 30), T(-11, -45), T(12, 0), 96},
        {24, 0, T(12, 0), T(-11, -45), T(12, 0), 96},  // an empty last cell
        {168, 0, T(12, 7, 30), T(12 - 167, 0), T(12, 0), 168},
        // Hours begin on the local clock: at +05:30 a UTC hour's half.
        {168, 330 * kMin, T(12, 7, 30), T(12 - 167, -30), T(11, 30), 168},
        {24, 330 * kMin, T(12, 7, 30), T(-11, -45), T(12, 0), 96},
        // Any length between: the finest cells that keep the map within 192.
        {3, 0, T(10, 15, 40), T(7, 16), T(10, 15), 180},
        {12, 0, T(12, 7, 30), T(0, 10), T(12, 5), 144},
        {12, 330 * kMin, T(12, 7, 30), T(0, 10), T(12, 5), 144},
        {16, 0, T(12, 7, 30), T(-3, -50), T(12, 5), 192},
        {17, 0, T(12, 7, 30), T(-4, -45), T(12, 0), 68},
        {48, 0, T(12, 7, 30), T(-35, -45), T(12, 0), 192},
        {49, 0, T(12, 7, 30), T(-36, 0), T(12, 0), 49},
        // A period's map: no cell begins at its end.
        {12, 0, T(20, 0), T(8, 0), T(19, 55), 144, true},
        {12, 0, T(20, 0, 1), T(8, 5), T(20, 0), 144, true},
        {1, 0, T(9, 0), T(8, 0), T(8, 59), 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        OverviewRequest r = Request(c.hours, c.now);
        r.utcOffsetMs = c.offset;
        r.endsBeforeNow = c.endsBeforeNow;
        // The cells follow from the request alone, so no events are needed to test them, and
        // without events or live streams there are no rows.
        const JournalOverview map = JournalOverview::Compute(r, {});
        EXPECT_EQ(map.CellCount(), c.cells);
        EXPECT_EQ(map.FromMs(), c.first);
        EXPECT_EQ(map.CellStart(c.cells - 1), c.lastStart);
        // The end is now and not the cell's full width, so a cell from 12:00 ends at 12:07:30.
        EXPECT_EQ(map.CellEnd(c.cells - 1), c.now);
        // Now itself belongs to the last cell, even where that cell is empty or ends exactly at
        // now.
        EXPECT_EQ(map.CellAt(c.now), c.cells - 1);
        EXPECT_EQ(map.CellAt(c.first - 1), -1);
        EXPECT_TRUE(map.Rows().empty());
    }
}

TEST(Overview, LengthsAreOneHourToAWeek) {
    for (int hours : {0, -1, 169, 1000})
        EXPECT_FALSE(JournalOverview::ValidHours(hours)) << hours;
    // Each length is tried, since the width changes along the way: 16 hours make 192 cells of 5
    // minutes, while 17 would make 204 and so take 68 cells of 15 minutes. The product must come
    // out exact, or the map would cover more or less than was asked for.
    for (int hours = 1; hours <= 168; ++hours) {
        ASSERT_TRUE(JournalOverview::ValidHours(hours)) << hours;
        EXPECT_LE(JournalOverview::CellsOf(hours), JournalOverview::kMaxCells) << hours;
        EXPECT_EQ(JournalOverview::CellsOf(hours) * JournalOverview::CellMsOf(hours),
                  hours * 60 * kMin)
            << hours;
    }
}

// A cell lists the counters whose alarms stood through it, raised there or
// before.
TEST(Overview, ACellListsTheAlarmsThatStoodThroughIt) {
    using C = OverviewCounterCount;
    // The values of a counter are its number, the raises in the cell, the growth and the time its
    // alarm stood. Times are kept per counter and may add up to more than the cell's alarmMs: from
    // 10:15 they are 30 seconds and 5 minutes, where the cell has 5 minutes.
    const struct {
        const char* name;
        int module, stream;
        int64_t at;
        std::vector<C> counters;
    } cases[] = {
        {"raised before, standing through", 5, 2, T(10, 0), {{0, 0, 0, 15 * kMin}}},
        {"raised before, cleared in it", 5, 2, T(10, 30), {{0, 0, 0, 10 * kMin}}},
        {"raised in it", 5, 2, T(9, 45), {{0, 1, 0, 10 * kMin}}},
        {"one from before, one raised",
         5,
         3,
         T(10, 15),
         {{0, 0, 0, 30 * kSec}, {2, 1, 0, 5 * kMin}}},
        {"growth and no alarm", 5, 4, T(10, 45), {{5, 0, 3, 0}}},
    };
    const JournalOverview map = JournalOverview::Compute(Request(24, T(12, 7, 30)), Morning());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OverviewRow* row = map.Find(kStation, c.module, c.stream);
        ASSERT_NE(row, nullptr);
        // Comparing whole lists also checks their order and that no counter without a part in the
        // cell is listed.
        EXPECT_EQ(row->cells[static_cast<size_t>(map.CellAt(c.at))].counters, c.counters);
    }
}

// Durations a file may hold at the ends of the range: a clear that says it
// stood for the most negative time stands for nothing, not from the
// beginning of time; a start at the earliest time with a gap before it is
// held there.
TEST(Overview, HostileDurationsAreHeldInRange) {
    // Negating this value, or subtracting it from a positive time, overflows a signed 64-bit
    // integer, which is undefined behaviour in C++.
    constexpr int64_t kEarliest = std::numeric_limits<int64_t>::min();
    std::vector<LineEvent> events = Morning();
    // The start lies 5 ms above the minimum and its gap is 10 ms, so a plain subtraction would
    // pass below the range by 5. It goes in front to keep the events oldest first, and under
    // another station to stay out of the runs checked here.
    events.insert(events.begin(), Started(kEarliest + 5, 10, false, "Чужая"));
    // Stream 1 of module 5 has no other alarm in the morning, so an alarm found in its row could
    // come only from this clear.
    events.push_back(Cleared(T(12, 6), 5, 1, 9, kEarliest));
    const JournalOverview map = JournalOverview::Compute(Request(24, T(12, 7, 30)), events);
    const OverviewRow* row = map.Find(kStation, 5, 1);
    ASSERT_NE(row, nullptr);
    for (const OverviewCell& cell : row->cells) {
        EXPECT_NE(cell.state, S::Alarm);
        EXPECT_EQ(cell.alarmMs, 0);
        EXPECT_EQ(cell.alarms, 0);
    }
}

TEST(Overview, RowsAreTheModulesStreamsUpToTheHighestNamedOrKnownLive) {
    OverviewRequest r = Request(24, T(12, 7, 30));
    // Reduces a map to its module and stream pairs in row order, so the comparisons below check
    // the order as well as the set.
    const auto rows = [](const JournalOverview& map) {
        std::vector<std::pair<int, int>> out;
        for (const OverviewRow& row : map.Rows())
            out.emplace_back(row.module, row.stream);
        return out;
    };
    // Module 2 names stream 8 and module 5 names stream 6 as their highest. The streams below
    // these get rows though no event mentions them, as stream 1 of either module.
    std::vector<std::pair<int, int>> expected;
    for (int s = 1; s <= 8; ++s)
        expected.emplace_back(2, s);
    for (int s = 1; s <= 6; ++s)
        expected.emplace_back(5, s);
    EXPECT_EQ(rows(JournalOverview::Compute(r, Morning())), expected);

    // One module; the monitor knows more live streams than the journal named,
    // and a module that named no stream is one row.
    r.module = 5;
    r.station = kStation;
    // Module 5 goes from the 6 streams the journal names to 8. Module 7 is live too but must give
    // no rows, since the request asks for module 5.
    r.liveStreams = {{5, 8}, {7, 16}};
    EXPECT_EQ(rows(JournalOverview::Compute(r, Morning())),
              (std::vector<std::pair<int, int>>{
                  {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}}));
    r.module = -1;
    r.liveStreams = {};
    std::vector<LineEvent> quiet = {Started(T(6, 0)), Ev(T(6, 0, 1), K::ModuleAnnounced, 9)};
    EXPECT_EQ(rows(JournalOverview::Compute(r, quiet)),
              (std::vector<std::pair<int, int>>{{9, -1}}));
}

// The path is built from dir, so dir must stay declared first: members are initialized in the
// order of declaration.
struct StoreFixture {
    TempDir dir;
    std::string path = dir.File("journal.sqlite");
};

// Both maps must come from the same request, as the cells of one are indexed by the count of the
// other. The rows are matched by position, so their order has to agree too. A failed ASSERT leaves
// this helper only, and the calling test goes on.
void ExpectSameCells(const JournalOverview& read, const JournalOverview& computed) {
    ASSERT_EQ(read.Rows().size(), computed.Rows().size());
    for (size_t r = 0; r < read.Rows().size(); ++r) {
        const OverviewRow& a = read.Rows()[r];
        const OverviewRow& b = computed.Rows()[r];
        SCOPED_TRACE(a.station + " M." + std::to_string(a.module) + "/" + std::to_string(a.stream));
        ASSERT_EQ(std::tie(a.station, a.module, a.stream), std::tie(b.station, b.module, b.stream));
        for (size_t i = 0; i < a.cells.size(); ++i) {
            const OverviewCell& x = a.cells[i];
            const OverviewCell& y = b.cells[i];
            EXPECT_EQ(std::tie(x.state, x.alarmMs, x.alarms, x.errors, x.noDataMs, x.notRunningMs),
                      std::tie(y.state, y.alarmMs, y.alarms, y.errors, y.noDataMs, y.notRunningMs))
                << "cell " << i;
            EXPECT_EQ(x.counters, y.counters) << "cell " << i;
        }
    }
}

// The file gives, of the time before the span, only what it begins in: the
// map read from it is the map of every event.
TEST(Overview, TheJournalFileGivesTheStateTheSpanBeginsIn) {
    StoreFixture f;
    std::vector<LineEvent> all = {
        Started(T(-72, 0)),
        Ev(T(-71, 0), K::MonitorStopped),
        Started(T(-70, 0), 60 * kMin),
        Ev(T(-70, 0, 1), K::ModuleAnnounced, 7),
        Ev(T(-70, 0, 2), K::AlarmRaised, 7, 1, 0),  // stands to this day
        Ev(T(-70, 0, 2), K::AlarmRaised, 7, 2, 0),
        Cleared(T(-48, 0), 7, 2, 0, 24 * 60 * kMin),
        Ev(T(-30, 0), K::ModuleSilent, 7),  // silent into the span
        Ev(T(-1, 0), K::AlarmRaised, 7, 3, 4),
        Cleared(T(-1, 30), 7, 3, 4, 30 * kMin),
        Ev(T(-40, 0), K::LinkLost),
        Ev(T(-39, 0), K::LinkConnected),
        Ev(T(-18, 0), K::AlarmRaised, 7, 4, 0),  // stands into the span
        Ev(T(-10, 0), K::AlarmRaised, 5, 2, 1, "Ночной"),
        Ev(T(0, 30), K::ModuleAnswered, 7),
    };
    // One growth a minute from T(-60, 0) ends at T(-27, 19), well before the 24-hour span but
    // inside the 168-hour one. The streams run from 1 to 16, so a day's map of module 7 also shows
    // whether old events still give rows in the same way on both paths.
    for (int i = 0; i < 2000; ++i)  // growth before the span, to be passed over
        all.push_back(Grew(T(-60, 0) + i * kMin, 7, 1 + i % 16, 1));
    for (const LineEvent& e : Morning())
        all.push_back(e);
    // The list above is not in time order, and both Append and Compute get the sorted one. A
    // stable sort keeps events of the same millisecond as written, such as the two raises at
    // T(-70, 0, 2).
    std::stable_sort(all.begin(), all.end(),
                     [](const LineEvent& a, const LineEvent& b) { return a.timeMs < b.timeMs; });
    {
        // The scope ends the writing store before the file is opened again for reading.
        JournalStore store(f.path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(store.Append(all));
    }
    JournalStore store(f.path);
    ASSERT_EQ(store.OpenForReading(), JournalStore::Status::Ok);
    const struct {
        int hours;
        int module;
        const char* station;
    } cases[] = {{24, -1, ""}, {24, 7, ""}, {24, 5, kStation}, {1, -1, kStation}, {168, -1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + "h, module " + std::to_string(c.module) + " " +
                     c.station);
        OverviewRequest r = Request(c.hours, T(12, 7, 30), c.module);
        r.station = c.station;
        JournalOverview read;
        ASSERT_TRUE(JournalOverview::Load(store, r, read));
        ExpectSameCells(read, JournalOverview::Compute(r, all));
    }
    OverviewRequest r = Request(24, T(12, 7, 30), 7);
    JournalOverview read;
    ASSERT_TRUE(JournalOverview::Load(store, r, read));
    const OverviewRow* standing = read.Find(kStation, 7, 1);
    ASSERT_NE(standing, nullptr);
    // The first cell begins at T(-11, -45). Module 7 has been silent since T(-30, 0), yet the
    // alarm still standing on stream 1 decides the state.
    EXPECT_EQ(standing->cells.front().state, S::Alarm) << "raised 58 hours before";
    // Raised at T(-18, 0) and not cleared in the list, so it fills the whole first quarter-hour.
    EXPECT_EQ(read.Find(kStation, 7, 4)->cells.front().alarmMs, 15 * kMin);
    // This stream's alarm was cleared at T(-48, 0), which leaves the silence that lasts until
    // 0:30.
    EXPECT_EQ(read.Find(kStation, 7, 2)->cells.front().state, S::NoData) << "silent, no alarm";
    // The other station's run is its own.
    r.module = -1;
    r.station = kStation;
    ASSERT_TRUE(JournalOverview::Load(store, r, read));
    for (const OverviewRow& row : read.Rows())
        EXPECT_EQ(row.station, kStation);
}

// Gives -1 when no row can be read. If the prepare fails, s stays null: sqlite3_step then reports
// misuse, not a row, and finalizing null does nothing.
int64_t UserVersion(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    const int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
}

// A journal of the version before the index by kind gets it on opening and
// keeps its events; the overview reads it as well without.
TEST(Overview, AnOlderJournalGetsTheIndexAndKeepsItsEvents) {
    StoreFixture f;
    {
        JournalStore store(f.path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(store.Append(Morning()));
    }
    // This connection stays open beside the stores to the end of the test. Its statements are run
    // to completion or finalized, so it holds no lock that would stop a store from opening the
    // file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.path.c_str(), &db), SQLITE_OK);
    // Dropping the index and setting the version back turns the new file into an older one without
    // needing a stored sample.
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX event_key; PRAGMA user_version = 1;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    const OverviewRequest r = Request(24, T(12, 7, 30));
    {
        JournalStore reader(f.path);
        // Reading comes before the upgrade on purpose: after the writing Open below, the file
        // would have its index and this path would go untested.
        ASSERT_EQ(reader.OpenForReading(), JournalStore::Status::Ok);
        JournalOverview read;
        ASSERT_TRUE(JournalOverview::Load(reader, r, read));
        ExpectSameCells(read, JournalOverview::Compute(r, Morning()));
    }
    {
        JournalStore store(f.path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        EXPECT_EQ(store.Count(), static_cast<int64_t>(Morning().size()));
    }
    // Read through the outside connection, which shows that the upgrade was committed to the file
    // and not just held by the store.
    EXPECT_EQ(UserVersion(db), 2);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'event_key'", -1, &s,
                       nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

}  // namespace
}  // namespace kolt::test
