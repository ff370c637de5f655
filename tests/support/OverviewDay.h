// A day of line events the overview tests share, and the journal they are written to.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <vector>

#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "model/LineEvent.h"

namespace kolt::test {

using K = LineEventKind;
using S = OverviewState;
constexpr int64_t kSec = 1000;
constexpr int64_t kMin = 60 * kSec;
constexpr int64_t kDay18 = 1797552000000;  // 2026-12-18 00:00:00 UTC

constexpr char kStation[] = "Дежурный";

// Plain arithmetic from midnight UTC: T(10, 5, 10) is kDay18 + 36,310,000 ms.
constexpr int64_t T(int h, int m, int s = 0) {
    return kDay18 + h * 60 * kMin + m * kMin + s * kSec;
}

// The numbers stay -1 for an event without a module, stream or counter, such as MonitorStarted.
// The caller sets durationMs and delta where the event needs them.
inline LineEvent Ev(int64_t t, K kind, int module = -1, int stream = -1, int counter = -1) {
    LineEvent e;
    e.timeMs = t;
    e.station = kStation;
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    return e;
}

// A day with a burst: M.5/3 in alarm from 10:05:10 to 10:07:40 with its
// errors growing, M.3 silent from 11:00 to 11:20, the monitor closed from
// 08:00 to 08:30.
inline std::vector<LineEvent> DayWithABurst() {
    std::vector<LineEvent> day = {Ev(T(6, 0), K::MonitorStarted),
                                  Ev(T(6, 0, 1), K::ModuleAnnounced, 3),
                                  Ev(T(6, 0, 1), K::ModuleAnnounced, 5)};
    // Each stream's pair is added together, so the list steps back from 06:00:03 to 06:00:02 at
    // the next stream: it is not strictly sorted by time.
    for (int s = 1; s <= 4; ++s) {
        day.push_back(Ev(T(6, 0, 2), K::AlarmRaised, 3, s, 0));
        LineEvent clear = Ev(T(6, 0, 3), K::AlarmCleared, 3, s, 0);
        clear.durationMs = kSec;
        day.push_back(clear);
    }
    day.push_back(Ev(T(8, 0), K::MonitorStopped));
    LineEvent again = Ev(T(8, 30), K::MonitorStarted);
    // Durations are written by hand and must agree with the times: 08:00 to 08:30 is 30 minutes.
    again.durationMs = 30 * kMin;
    day.push_back(again);
    day.push_back(Ev(T(10, 5, 10), K::AlarmRaised, 5, 3, 1));
    for (int i = 0; i < 5; ++i) {
        // Five steps, from 10:05:20 to 10:06:00, each of 40: 200 in all, within the alarm.
        LineEvent grew = Ev(T(10, 5, 20) + i * 10 * kSec, K::CounterGrew, 5, 3, 5);
        grew.delta = 40;
        day.push_back(grew);
    }
    LineEvent clear = Ev(T(10, 7, 40), K::AlarmCleared, 5, 3, 1);
    // From 10:05:10 to 10:07:40.
    clear.durationMs = 150 * kSec;
    day.push_back(clear);
    // A small growth on M.5/4, a stream for which the day has no alarm.
    LineEvent grew = Ev(T(10, 40), K::CounterGrew, 5, 4, 5);
    grew.delta = 2;
    day.push_back(grew);
    day.push_back(Ev(T(11, 0), K::ModuleSilent, 3));
    day.push_back(Ev(T(11, 20), K::ModuleAnswered, 3));
    return day;
}

// Returns void because the ASSERT macros need it. A failed one leaves only this function, so the
// calling test runs on unless it checks for the failure.
inline void WriteJournal(const QString& path, const std::vector<LineEvent>& events) {
    JournalStore journal(path.toStdString());
    ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
    ASSERT_TRUE(journal.Append(events));
}

// The index of the first row with both numbers, or -1 when there is none.
inline int RowOf(const JournalOverview& map, int module, int stream) {
    for (size_t i = 0; i < map.Rows().size(); ++i) {
        if (map.Rows()[i].module == module && map.Rows()[i].stream == stream)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kolt::test
