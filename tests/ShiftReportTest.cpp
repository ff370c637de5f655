// The report of a watch computed from journal events and read from the
// journal file: no screen involved.
#include <gtest/gtest.h>

#include <algorithm>

#include "journal/JournalStore.h"
#include "journal/ShiftReport.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using K = LineEventKind;
constexpr int64_t kSec = 1000;
constexpr int64_t kMin = 60 * kSec;
constexpr int64_t kDay18 = 1797552000000;  // 2026-12-18 00:00:00 UTC
constexpr char kStation[] = "Дежурный";

// Hours may be negative or above 23: T(-18, 0) is 06:00 on the day before, and T(168, 0) is a week
// after T(0, 0).
constexpr int64_t T(int h, int m, int s = 0) {
    return kDay18 + h * 60 * kMin + m * kMin + s * kSec;
}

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
// The clear carries how long the alarm stood. That lets a report work out a start whose raise it
// never saw: cleared at 13:30 after 10 minutes gives 13:20.
LineEvent Cleared(int64_t t, int module, int stream, int counter, int64_t stood) {
    LineEvent e = Ev(t, K::AlarmCleared, module, stream, counter);
    e.durationMs = stood;
    return e;
}
// The counter is 5 throughout, as the growth tests tell streams apart and not counters.
LineEvent Grew(int64_t t, int module, int stream, int64_t delta, const char* station = kStation) {
    LineEvent e = Ev(t, K::CounterGrew, module, stream, 5, station);
    e.delta = delta;
    return e;
}
AlarmHandling Ack(int64_t t, int module, int stream, int counter, const char* who,
                  const char* note = "") {
    AlarmHandling h;
    h.timeMs = t;
    h.station = kStation;
    h.module = module;
    h.stream = stream;
    h.counter = counter;
    h.operatorName = who;
    h.note = note;
    return h;
}

// The twelve hours that Watch() is written around, with no operators named and the UTC offset left
// at its default.
ShiftRequest Day(const char* station = kStation) {
    ShiftRequest r;
    r.fromMs = T(8, 0);
    r.toMs = T(20, 0);
    r.station = station;
    return r;
}

// A day watch, 08:00 to 20:00, oldest first.
std::vector<LineEvent> Watch() {
    return {
        Ev(T(6, 0), K::MonitorStarted),
        Ev(T(6, 30), K::AlarmRaised, 2, 1, 0),  // over before the watch
        Cleared(T(7, 0), 2, 1, 0, 30 * kMin),
        Ev(T(7, 30), K::AlarmRaised, 5, 3, 0),  // from before the watch
        Cleared(T(8, 10), 5, 3, 0, 40 * kMin),
        Ev(T(9, 0), K::AlarmRaised, 5, 4, 2),  // acknowledged while raised
        Ev(T(9, 1), K::LinkLost),
        Ev(T(9, 3), K::LinkConnected),
        Ev(T(9, 3), K::AlarmRaised, 5, 4, 2),  // raised again on the new connection
        Cleared(T(9, 5), 5, 4, 2, 2 * kMin),
        Ev(T(11, 0), K::AlarmRaised, 9, 1, 1),  // stands until the run stops
        Ev(T(12, 0), K::MonitorStopped),
        Ev(T(13, 0), K::MonitorStarted),
        Cleared(T(13, 30), 9, 2, 0, 10 * kMin),   // its raise unread
        Ev(T(19, 50), K::AlarmRaised, 5, 1, 3),   // stands at the end
        Ev(T(19, 55), K::LinkSearching),          // out of reach at the end
        Ev(T(20, 30), K::AlarmRaised, 5, 16, 0),  // after the watch
    };
}

TEST(ShiftReport, EachAlarmHasItsStartEndAndWhoAnsweredIt) {
    ShiftReport::Builder b(Day());
    for (const LineEvent& e : Watch()) {
        b.Take(e);
        // The acknowledgement of 09:02 goes in between the two events of 09:03, after the link is
        // back and before the alarm is raised again. The check of the kind matters: the time alone
        // would match both events and feed it twice.
        if (e.timeMs == T(9, 3) && e.kind == K::LinkConnected)
            b.Take(Ack(T(9, 2), 5, 4, 2, "anna", "линия проверена"));
    }
    const ShiftReport r = b.Finish();
    struct Row {
        int module, stream, counter;
        int64_t start, end;
        bool before, standing, acknowledged;
    };
    // In order of start. An alarm from before the watch keeps its true start, 07:30. 9/1 has no
    // clear and ends with the run at 12:00. 9/2 starts at 13:20, its clear less the 10 minutes it
    // carries. 5/1 still stands, so its end is the end of the period. 2/1, over at 07:00, and
    // 5/16, raised at 20:30, have no row.
    const Row expected[] = {
        {5, 3, 0, T(7, 30), T(8, 10), true, false, false},
        {5, 4, 2, T(9, 0), T(9, 5), false, false, true},
        {9, 1, 1, T(11, 0), T(12, 0), false, false, false},
        {9, 2, 0, T(13, 20), T(13, 30), false, false, false},
        {5, 1, 3, T(19, 50), T(20, 0), false, true, false},
    };
    // Must stop the test when it fails, since the loop and the lines after it index the alarms by
    // position.
    ASSERT_EQ(r.Alarms().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ShiftAlarm& a = r.Alarms()[i];
        const Row& x = expected[i];
        EXPECT_EQ(a.station, kStation);
        EXPECT_EQ(std::tie(a.module, a.stream, a.counter), std::tie(x.module, x.stream, x.counter));
        EXPECT_EQ(a.startMs, x.start);
        EXPECT_EQ(a.endMs, x.end);
        EXPECT_EQ(a.beforePeriod, x.before);
        EXPECT_EQ(a.standing, x.standing);
        EXPECT_EQ(a.acknowledged, x.acknowledged);
    }
    // The raise, the lost link and the second raise make one alarm, and the acknowledgement from
    // in between stays with it.
    const ShiftAlarm& acked = r.Alarms()[1];
    EXPECT_EQ(acked.acknowledgedBy, "anna");
    EXPECT_EQ(acked.acknowledgedMs, T(9, 2));
    EXPECT_EQ(acked.note, "линия проверена");
    // Counted from the first raise at 09:00, not the 2 minutes that the clear carries, which go
    // back to the second raise at 09:03.
    EXPECT_EQ(acked.DurationMs(), 5 * kMin);

    const ShiftSummary& s = r.Summary();
    // The four are those of 09:00, 11:00, 13:20 and 19:50. The second raise of 5/4 at 09:03
    // continues an alarm and is not counted again.
    EXPECT_EQ(s.alarmsRaised, 4) << "the one from before the watch is not raised in it";
    // In row order, 95 minutes in all. 5/3 stood for 40 minutes but gives 10, from 08:00 to 08:10;
    // 5/1 gives the 10 from 19:50 to the end.
    EXPECT_EQ(s.alarmMs, (10 + 5 + 60 + 10 + 10) * kMin) << "each within the watch";
    EXPECT_EQ(s.linkOutages, 2);
    // 09:01 to 09:03, then 19:55 to the end of the period, where searching counts as down. The
    // hour between the stop at 12:00 and the start at 13:00 adds nothing.
    EXPECT_EQ(s.linkDownMs, (2 + 5) * kMin);
    EXPECT_EQ(s.standingUnacknowledged, 1);
    EXPECT_EQ(r.Operators(), std::vector<std::string>{"anna"});
    EXPECT_EQ(r.Stations(), std::vector<std::string>{kStation});
}

TEST(ShiftReport, AnAcknowledgementAnswersTheRaiseBeforeItOnly) {
    const std::vector<LineEvent> events = {
        Ev(T(8, 0), K::MonitorStarted),
        Ev(T(9, 0), K::AlarmRaised, 5, 4, 2),
        Cleared(T(9, 5), 5, 4, 2, 5 * kMin),
        Ev(T(10, 0), K::AlarmRaised, 5, 4, 2),  // a new raise after the acknowledgement
        Ev(T(10, 0), K::AlarmRaised, 5, 4, 3),
    };
    ShiftRequest request = Day();
    // Deliberately out of order: the report gives the names sorted, and each once, though anna and
    // boris are named both here and by their handlings.
    request.operators = {"boris", "anna"};
    ShiftReport::Builder b(request);
    b.Take(Ack(T(8, 30), 5, 4, 2, "vera"));  // before any raise: answers nothing
    for (const LineEvent& e : events) {
        b.Take(e);
        // Taken right after the clear of 09:05, so the answer has to reach an alarm that is
        // already over, and not carry on to the raise of 10:00.
        if (e.timeMs == T(9, 5))
            b.Take(Ack(T(9, 6), 5, 4, 2, "anna", "снято"));  // cleared, then acknowledged
    }
    // A shelving is a handling with shelved set. It marks the alarm and brings its note and
    // operator, yet leaves acknowledged false.
    AlarmHandling shelve = Ack(T(10, 1), 5, 4, 3, "boris", "дребезг");
    shelve.shelved = true;
    shelve.shelvedForMs = 60 * kMin;
    b.Take(shelve);
    const ShiftReport r = b.Finish();
    ASSERT_EQ(r.Alarms().size(), 3u);
    EXPECT_TRUE(r.Alarms()[0].acknowledged);
    EXPECT_EQ(r.Alarms()[0].acknowledgedBy, "anna");
    EXPECT_EQ(r.Alarms()[0].note, "снято");
    EXPECT_FALSE(r.Alarms()[1].acknowledged) << "raised again, it asks again";
    EXPECT_TRUE(r.Alarms()[2].shelved);
    EXPECT_FALSE(r.Alarms()[2].acknowledged) << "shelved is not acknowledged";
    // Both alarms of 10:00 stand to the end: 5/4 counter 2 has no answer since its new raise, and
    // counter 3 is merely shelved.
    EXPECT_EQ(r.Summary().standingUnacknowledged, 2);
    // vera is listed although her acknowledgement answered no alarm: having acted in the period is
    // enough.
    EXPECT_EQ(r.Operators(), (std::vector<std::string>{"anna", "boris", "vera"}));
}

// The journal's acknowledged and shelved events answer the alarms as the
// handlings do, and name their operators.
TEST(ShiftReport, TheJournalsAcknowledgementsAnswerTheAlarms) {
    // Here the answer is itself an event and needs no feeding by hand; its place in the list,
    // between the raise and the clear, decides which alarm it answers.
    LineEvent ack = Ev(T(9, 2), K::AlarmAcknowledged, 5, 4, 2);
    ack.operatorName = "anna";
    ack.note = "линия проверена";
    LineEvent shelve = Ev(T(10, 1), K::AlarmShelved, 5, 4, 3);
    shelve.operatorName = "boris";
    shelve.note = "дребезг";
    // For a shelving the duration is how long it is shelved for, the counterpart of shelvedForMs
    // in a handling, and not how long the alarm stood.
    shelve.durationMs = 60 * kMin;
    const std::vector<LineEvent> events = {
        Ev(T(8, 0), K::MonitorStarted),      Ev(T(9, 0), K::AlarmRaised, 5, 4, 2),  ack,
        Cleared(T(9, 5), 5, 4, 2, 5 * kMin), Ev(T(10, 0), K::AlarmRaised, 5, 4, 3), shelve,
    };
    const ShiftReport r = ShiftReport::Compute(Day(), events);
    ASSERT_EQ(r.Alarms().size(), 2u);
    EXPECT_TRUE(r.Alarms()[0].acknowledged);
    EXPECT_EQ(r.Alarms()[0].acknowledgedBy, "anna");
    EXPECT_EQ(r.Alarms()[0].acknowledgedMs, T(9, 2));
    EXPECT_EQ(r.Alarms()[0].note, "линия проверена");
    EXPECT_TRUE(r.Alarms()[1].shelved);
    EXPECT_FALSE(r.Alarms()[1].acknowledged);
    EXPECT_EQ(r.Operators(), (std::vector<std::string>{"anna", "boris"}));
}

TEST(ShiftReport, ErrorGrowthByLocalQuarterHourForStreamsThatHadAny) {
    ShiftRequest request = Day();
    // Three hours ahead of UTC, so the events below, given in UTC, fall three hours later on the
    // local clock.
    request.utcOffsetMs = 3 * 60 * kMin;
    request.fromMs = T(5, 7);  // 08:07 local
    request.toMs = T(6, 40);   // 09:40 local
    // The growth of 06:39 is listed before that of 06:00: each amount is put in its quarter by its
    // own time, not by its place in the list.
    const std::vector<LineEvent> events = {
        Ev(T(5, 0), K::MonitorStarted), Grew(T(5, 6), 5, 4, 100),  // before the period
        Grew(T(5, 8), 5, 4, 3),         Grew(T(5, 14, 59), 5, 4, 2),
        Grew(T(5, 15), 5, 4, 4),        Grew(T(6, 39), 5, 4, 1),
        Grew(T(6, 0), 2, 16, 7),        Grew(T(6, 0), 2, 16, 7, "Ночной"),  // another station
        Grew(T(6, 41), 2, 1, 9),                                            // after the period
    };
    const ShiftReport r = ShiftReport::Compute(request, events);
    // The first quarter is the one that holds the start, so it begins at 08:00 local, seven
    // minutes before the period.
    EXPECT_EQ(r.QuarterStartMs(), T(5, 0)) << "08:00 local";
    // Quarters begin at 08:00, 08:15, 08:30, 08:45, 09:00, 09:15 and 09:30 local; the last holds
    // the end at 09:40.
    ASSERT_EQ(r.QuarterCount(), 7);
    ASSERT_EQ(r.Growth().size(), 2u);
    // Rows go by module and then stream, so 2/16 comes before 5/4 though its growth is listed
    // later.
    const ShiftStreamGrowth& a = r.Growth()[0];
    EXPECT_EQ(std::tie(a.module, a.stream), std::make_tuple(2, 16));
    // 06:00 UTC is 09:00 local, the fifth quarter. The equal growth on the other station is not
    // added, or this would be 14.
    EXPECT_EQ(a.quarters, (std::vector<int64_t>{0, 0, 0, 0, 7, 0, 0}));
    const ShiftStreamGrowth& b = r.Growth()[1];
    EXPECT_EQ(std::tie(b.module, b.stream), std::make_tuple(5, 4));
    // 3 and 2 fall in the first quarter, and the 4 at exactly 05:15 opens the second. The 100 at
    // 05:06 lies within the first quarter's hours but before the period, so it is left out.
    EXPECT_EQ(b.quarters, (std::vector<int64_t>{5, 4, 0, 0, 0, 0, 1}));
    EXPECT_EQ(b.total, 10);
}

// Both ends of the range are tried on each side: a week to the millisecond passes and one more
// fails; an empty or reversed period fails.
TEST(ShiftReport, ValidPeriodsAreOneMillisecondToAWeek) {
    EXPECT_TRUE(ShiftReport::ValidPeriod(T(8, 0), T(8, 0) + 1));
    EXPECT_TRUE(ShiftReport::ValidPeriod(T(0, 0), T(168, 0)));
    EXPECT_FALSE(ShiftReport::ValidPeriod(T(0, 0), T(168, 0) + 1));
    EXPECT_FALSE(ShiftReport::ValidPeriod(T(8, 0), T(8, 0)));
    EXPECT_FALSE(ShiftReport::ValidPeriod(T(9, 0), T(8, 0)));
}

// The map spans whole hours back from an end that may be rounded up to its cell. For 08:07 to
// 20:07 the end becomes 20:10, and 12 hours back is 08:10, past the start; 13 hours give 07:10.
// Twenty minutes still take a whole hour, 07:20 to 08:20.
TEST(ShiftReport, ThePeriodsMapIsTheFewestHoursThatHoldIt) {
    const struct {
        int64_t from, to;
        int hours;
        int64_t mapFrom;
    } cases[] = {
        {T(8, 0), T(20, 0), 12, T(8, 0)},
        {T(8, 0), T(8, 20), 1, T(7, 20)},
        {T(8, 7), T(20, 7), 13, T(7, 10)},  // 12 hours of 5 minutes would begin at 08:10
        {T(0, 0), T(168, 0), 168, T(0, 0)},
    };
    for (const auto& c : cases) {
        ShiftRequest r;
        r.fromMs = c.from;
        r.toMs = c.to;
        const OverviewRequest map = ShiftReport::MapRequest(r);
        EXPECT_EQ(map.hours, c.hours);
        EXPECT_EQ(JournalOverview::SpanStart(map), c.mapFrom);
        // The map is asked for as if the present were the end of the period, whatever the real
        // time is.
        EXPECT_EQ(map.nowMs, c.to);
    }
}

// The file gives the state the watch begins in: an alarm raised the day
// before stands into it; other stations are left out.
TEST(ShiftReport, TheJournalFileGivesTheAlarmsStandingFromBefore) {
    TempDir dir;
    const std::string path = dir.File("journal.sqlite");
    std::vector<LineEvent> all = {
        Ev(T(-20, 0), K::MonitorStarted),
        Ev(T(-18, 0), K::AlarmRaised, 7, 4, 0),
        Ev(T(-10, 0), K::AlarmRaised, 5, 2, 1, "Ночной"),
    };
    // A minute apart from 12:00 to 20:19 on the day before, all of it earlier than the watch, so
    // the report's growth must come out empty below.
    for (int i = 0; i < 500; ++i)  // growth before the watch, to be passed over
        all.push_back(Grew(T(-12, 0) + i * kMin, 7, 1 + i % 16, 1));
    for (const LineEvent& e : Watch())
        all.push_back(e);
    LineEvent ack = Ev(T(9, 4), K::AlarmAcknowledged, 5, 4, 2);
    ack.operatorName = "anna";
    ack.note = "линия проверена";
    all.push_back(ack);
    // Takes out the start at 06:00. The run begun at T(-20, 0) then goes on unbroken to the stop
    // at 12:00, and the alarm raised on 7/4 the day before stands into the watch.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const LineEvent& e) {
                                 return e.kind == K::MonitorStarted && e.timeMs == T(6, 0);
                             }),
              all.end());
    // Puts the acknowledgement, appended last, between the raise of 09:03 and the clear of 09:05.
    // Being stable, the sort also keeps the link's return before the raise of the same
    // millisecond.
    std::stable_sort(all.begin(), all.end(),
                     [](const LineEvent& a, const LineEvent& b) { return a.timeMs < b.timeMs; });
    {
        // The inner block ends the writing store before the file is opened again for reading, so
        // what is read comes from the file.
        JournalStore store(path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(store.Append(all));
    }
    JournalStore store(path);
    ASSERT_EQ(store.OpenForReading(), JournalStore::Status::Ok);
    ShiftReport read;
    ASSERT_TRUE(ShiftReport::Load(store, Day(), read));
    // The yardstick: the same events, other station included, computed in memory without the file.
    const ShiftReport computed = ShiftReport::Compute(Day(), all);
    EXPECT_EQ(read.Alarms(), computed.Alarms());
    // With the map, from one reading that begins before the period.
    ShiftReport withMap;
    JournalOverview map;
    ASSERT_TRUE(ShiftReport::Load(store, Day(), withMap, map));
    EXPECT_EQ(withMap.Alarms(), computed.Alarms());
    EXPECT_EQ(map.FromMs(), T(8, 0));
    // Find gives a pointer that may be null, so this must stop the test before the next line
    // follows it.
    ASSERT_NE(map.Find(kStation, 7, 4), nullptr);
    // The raise lies 26 hours before the map's first cell, so its state there can come only from
    // events read from before the map.
    EXPECT_EQ(map.Find(kStation, 7, 4)->cells.front().state, OverviewState::Alarm);
    ASSERT_FALSE(read.Alarms().empty());
    const ShiftAlarm& first = read.Alarms().front();
    EXPECT_EQ(std::tie(first.module, first.stream, first.startMs),
              std::make_tuple(7, 4, T(-18, 0)));
    EXPECT_EQ(first.endMs, T(12, 0)) << "it stood until the run stopped";
    EXPECT_TRUE(first.beforePeriod);
    // Who acknowledged, and the note, as the file keeps them.
    const auto acked = std::find_if(read.Alarms().begin(), read.Alarms().end(),
                                    [](const ShiftAlarm& a) { return a.acknowledged; });
    // Guards the reads through the iterator below.
    ASSERT_NE(acked, read.Alarms().end());
    EXPECT_EQ(std::tie(acked->module, acked->stream, acked->counter), std::make_tuple(5, 4, 2));
    EXPECT_EQ(acked->acknowledgedBy, "anna");
    EXPECT_EQ(acked->note, "линия проверена");
    EXPECT_EQ(read.Operators(), std::vector<std::string>{"anna"});
    // The 500 growths before the watch leave no rows, and Watch() holds no growth of its own.
    EXPECT_TRUE(read.Growth().empty());
    for (const ShiftAlarm& a : read.Alarms())
        EXPECT_EQ(a.station, kStation);
}

}  // namespace
}  // namespace kolt::test
