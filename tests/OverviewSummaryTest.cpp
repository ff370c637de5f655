// The overview's quarter-hours kept in the journal: a map drawn from them is
// the map drawn from the events, cell by cell, however the events came.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "journal/JournalTimeline.h"
#include "journal/OverviewSummary.h"
#include "model/CEventDeriver.h"
#include "support/OverviewDay.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

constexpr int64_t kHour = 60 * kMin;

// Days of one station's journal up to the hour before now: runs that stop,
// runs that end without a record, alarms that come and go, growth, silent
// modules, a link that goes down, acknowledgements, and kinds the map passes
// over; now and then an event stamped earlier than the one before it.
std::vector<LineEvent> History(uint32_t seed, int days, int64_t endMs) {
    std::mt19937 random(seed);
    const auto roll = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<LineEvent> out;
    const auto add = [&](int64_t t, K kind, int module = -1, int stream = -1, int counter = -1) {
        out.push_back(Ev(t, kind, module, stream, counter));
        return &out.back();
    };
    int64_t t = endMs - days * 24 * kHour;
    add(t, K::MonitorStarted)->durationMs = roll(2) ? 3 * kHour : 0;
    bool running = true;
    while (t < endMs) {
        t += 1 + roll(roll(10) == 0 ? 5 * 3600 : 600) * 1000;
        const int64_t at = roll(40) == 0 ? t - roll(7200) * 1000 : t;  // out of order
        const int m = roll(6), s = 1 + roll(4), c = roll(4);
        if (!running) {
            add(at, K::MonitorStarted)->durationMs = roll(3) * 20 * kMin;
            running = true;
            continue;
        }
        switch (roll(24)) {
            case 0:
                add(at, K::MonitorStopped);
                running = false;
                break;
            case 1:  // a run that ends without a record: the next one starts
                add(at, K::MonitorStarted)->value = 1;
                break;
            case 2:
                add(at, K::LinkLost);
                break;
            case 3:
                add(at, K::LinkConnected);
                break;
            case 4:
                add(at, roll(2) ? K::ModuleSilent : K::ModuleAnswered, m);
                break;
            case 5:
                add(at, K::ModuleAnnounced, m);
                break;
            case 6:
            case 7: {
                LineEvent* e = add(at, K::AlarmAcknowledged, m, s, c);
                e->operatorName = roll(2) ? "Иванова" : "petrov";
                e->note = "видим";
                break;
            }
            case 8:
                add(at, K::CounterDropped, m, s, c);
                break;
            case 9:
                add(at, K::ClockJumped)->delta = 5000;
                break;
            case 10:
            case 11:
            case 12:
            case 13:
                add(at, K::AlarmRaised, m, s, c);
                break;
            case 14:
            case 15:
            case 16:
                add(at, K::AlarmCleared, m, s, c)->durationMs = roll(3600) * 1000;
                break;
            default:
                add(at, K::CounterGrew, m, s, 5 + roll(2))->delta = 1 + roll(40);
                break;
        }
    }
    return out;
}

// The map as the events give it, with no quarter kept.
JournalOverview FromEvents(const JournalStore& store, const OverviewRequest& r) {
    std::vector<LineEvent> events;
    EXPECT_TRUE(JournalTimeline::Read(store, JournalOverview::SpanStart(r), r.nowMs, r.station,
                                      r.module, events));
    return JournalOverview::Compute(r, events);
}

void ExpectSameMap(const JournalOverview& kept, const JournalOverview& events) {
    ASSERT_EQ(kept.Rows().size(), events.Rows().size());
    ASSERT_EQ(kept.CellCount(), events.CellCount());
    for (size_t r = 0; r < kept.Rows().size(); ++r) {
        const OverviewRow& a = kept.Rows()[r];
        const OverviewRow& b = events.Rows()[r];
        SCOPED_TRACE("M." + std::to_string(a.module) + "/" + std::to_string(a.stream));
        ASSERT_EQ(std::tie(a.station, a.module, a.stream), std::tie(b.station, b.module, b.stream));
        for (size_t i = 0; i < a.cells.size(); ++i) {
            const OverviewCell& x = a.cells[i];
            const OverviewCell& y = b.cells[i];
            ASSERT_EQ(std::tie(x.state, x.alarmMs, x.alarms, x.errors, x.noDataMs, x.notRunningMs),
                      std::tie(y.state, y.alarmMs, y.alarms, y.errors, y.noDataMs, y.notRunningMs))
                << "cell " << i;
            ASSERT_EQ(x.counters, y.counters) << "cell " << i;
            ASSERT_EQ(x.acknowledged, y.acknowledged) << "cell " << i;
        }
    }
}

OverviewRequest Request(int hours, int64_t nowMs, int64_t utcOffsetMs = 0) {
    OverviewRequest r;
    r.nowMs = nowMs;
    r.hours = hours;
    r.utcOffsetMs = utcOffsetMs;
    r.station = kStation;
    return r;
}

// Each request against both readings: kept asks that the quarters answered.
void ExpectMapsOfEvents(const JournalStore& store, int64_t now, bool kept) {
    const struct {
        int hours;
        int64_t before;  // the map ends this long before now
        int64_t offset;
    } cases[] = {
        {168, 0, 0},         {168, 0, 3 * kHour},        {24, 0, 0},
        {72, 0, -5 * kHour}, {48, 7 * kHour, 0},         {168, 30 * kHour + 7 * kMin, 0},
        {24, 0, 330 * kMin}, {36, 11 * kMin, 45 * kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + " h to now - " + std::to_string(c.before) +
                     " ms, offset " + std::to_string(c.offset));
        const OverviewRequest r = Request(c.hours, now - c.before, c.offset);
        JournalOverview fromKept;
        bool read = false;
        const bool answered = OverviewSummary::Load(store, r, fromKept, read);
        if (kept && c.offset % (15 * kMin) == 0 && c.before == 0) {
            EXPECT_TRUE(answered) << "read from the events";
        }
        if (!answered)
            continue;
        EXPECT_TRUE(read);
        ExpectSameMap(fromKept, FromEvents(store, r));
        JournalOverview loaded;
        ASSERT_TRUE(JournalOverview::Load(store, r, loaded));
        ExpectSameMap(loaded, fromKept);
    }
}

int64_t HourBeforeNow() {
    const int64_t now = CEventDeriver::SystemClockMs();
    return now - now % kHour - kHour;
}

// Written in batches of every size, the quarters kept as they go, out of
// order now and then: the maps of a day or a week read from them are those
// of the events, to the acknowledgements in each cell.
TEST(OverviewSummary, TheQuartersKeptGiveTheMapOfTheEvents) {
    const int64_t end = HourBeforeNow();
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        const std::string path = dir.File("journal.sqlite");
        const std::vector<LineEvent> all = History(seed, 9, end);
        JournalStore store(path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        std::mt19937 random(seed);
        for (size_t at = 0; at < all.size();) {
            const size_t n = std::min(all.size() - at, size_t{1} + random() % 200);
            ASSERT_TRUE(store.Append(
                {all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + n)}));
            at += n;
            if (random() % 10 == 0)
                ExpectMapsOfEvents(store, all[at - 1].timeMs, false);
        }
        ExpectMapsOfEvents(store, end, true);
        // Read as kolt-admin reads it.
        JournalStore reader(path);
        ASSERT_EQ(reader.OpenForReading(), JournalStore::Status::Ok);
        ExpectMapsOfEvents(reader, end, true);
    }
}

void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// Events written by a program that keeps no quarters, earlier than the
// quarters kept, are not hidden by them; the next writer sets the quarters
// right. A start written late ends the run at the event before it.
TEST(OverviewSummary, EventsWrittenBehindTheQuartersSetThemBack) {
    const int64_t end = HourBeforeNow();
    TempDir dir;
    const std::string path = dir.File("journal.sqlite");
    const std::vector<LineEvent> all = History(7, 3, end);
    {
        JournalStore store(path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(store.Append(all));
    }
    const auto insert = [&](int64_t t, const char* kind, int module, int stream, int counter) {
        Exec(path,
             "INSERT INTO event(time_ms, station, kind, module, stream, counter, value, delta,"
             " duration_ms) VALUES(" +
                 std::to_string(t) + ", '" + kStation + "', '" + kind + "', " +
                 std::to_string(module) + ", " + std::to_string(stream) + ", " +
                 std::to_string(counter) + ", 0, 0, 0)");
    };
    insert(end - 20 * kHour, LineEventKindName(K::AlarmRaised), 9, 2, 0);
    insert(end - 20 * kHour + 3 * kMin, LineEventKindName(K::MonitorStarted), -1, -1, -1);
    insert(end - 2 * kHour, LineEventKindName(K::ModuleSilent), 4, -1, -1);
    {
        JournalStore reader(path);
        ASSERT_EQ(reader.OpenForReading(), JournalStore::Status::Ok);
        ExpectMapsOfEvents(reader, end, false);
    }
    JournalStore store(path);
    ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
    ExpectMapsOfEvents(store, end, true);
}

// A journal kept within a count loses its oldest events as it goes: the
// quarters that reach back to them go too, and the map is still the events'.
TEST(OverviewSummary, PruningTakesTheQuartersOfTheEventsItDeletes) {
    const int64_t end = HourBeforeNow();
    TempDir dir;
    const std::string path = dir.File("journal.sqlite");
    const std::vector<LineEvent> all = History(11, 9, end);
    JournalStore store(path, JournalLimits{static_cast<int64_t>(all.size() / 3), 90, 1000});
    ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
    for (size_t at = 0; at < all.size(); at += 40) {
        ASSERT_TRUE(store.Append({all.begin() + static_cast<long>(at),
                                  all.begin() + static_cast<long>(std::min(all.size(), at + 40))}));
    }
    store.Prune(CEventDeriver::SystemClockMs());
    ASSERT_LE(store.Count(), static_cast<int64_t>(all.size() / 3));
    ExpectMapsOfEvents(store, end, false);
    // A day is still answered from the quarters.
    JournalOverview map;
    bool read = false;
    EXPECT_TRUE(OverviewSummary::Load(store, Request(24, end), map, read));
}

// Histories whose quarters once gave another map than the events: rows
// written under ids a prune set free, a start and a lost link in one
// millisecond, a module's own counts beside its streams'.
TEST(OverviewSummary, TheQuartersGiveTheEventsMapInTheCornerCases) {
    const int64_t end = HourBeforeNow();
    LineEvent grew = Ev(end - 23 * kHour, K::CounterGrew, 1, -1, 5);
    grew.delta = 6;
    const struct {
        const char* what;
        std::vector<std::vector<LineEvent>> writes;
        size_t prunedAfter;  // writes before the prune; none past the last
    } cases[] = {
        {"an id given again after a prune",
         {{Ev(end - 30 * kHour, K::MonitorStarted), Ev(end - 20 * kHour, K::AlarmRaised, 0, 1, 0),
           Ev(end - 19 * kHour, K::AlarmCleared, 0, 1, 0), Ev(end - kHour, K::LinkConnected)},
          {Ev(end - 200 * 24 * kHour, K::LinkConnected)},
          {Ev(end - 10 * kHour, K::AlarmRaised, 0, 1, 0)}},
         2},
        {"a start and a lost link in one millisecond",
         {{Ev(end - 30 * kHour, K::MonitorStarted), Ev(end - 25 * kHour, K::MonitorStarted),
           Ev(end - 25 * kHour, K::LinkLost), Ev(end - 23 * kHour, K::AlarmRaised, 0, 1, 0),
           Ev(end - kHour, K::AlarmCleared, 0, 1, 0)}},
         9},
        {"a module's own growth beside its streams",
         {{Ev(end - 28 * kHour, K::MonitorStarted), Ev(end - 27 * kHour, K::AlarmRaised, 1, 2, 0),
           Ev(end - 27 * kHour + kMin, K::AlarmCleared, 1, 2, 0),
           Ev(end - 25 * kHour, K::MonitorStarted), grew,
           Ev(end - 22 * kHour - 40 * kMin, K::LinkConnected), Ev(end - kHour, K::LinkConnected)}},
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        JournalStore store(dir.File("journal.sqlite"), JournalLimits{1000000, 90, 1000});
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        for (size_t i = 0; i < c.writes.size(); ++i) {
            if (i == c.prunedAfter) {
                ASSERT_GT(store.Prune(CEventDeriver::SystemClockMs()), 0);
            }
            ASSERT_TRUE(store.Append(c.writes[i]));
        }
        ExpectMapsOfEvents(store, end, false);
    }
}

// Quarters no program of ours wrote are not trusted: the map comes from
// the events.
TEST(OverviewSummary, ForeignQuartersAreNotRead) {
    const int64_t end = HourBeforeNow();
    TempDir dir;
    const std::string path = dir.File("journal.sqlite");
    {
        JournalStore store(path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(store.Append(History(5, 2, end)));
    }
    const std::string tampered[] = {
        "UPDATE overview_quarter SET cells = x'ff' WHERE module >= 0",
        "UPDATE overview_quarter SET cells = cells || x'00'",
        "UPDATE overview_quarter SET module = 77 WHERE module = 3",
        "UPDATE overview_quarter SET quarter_ms = quarter_ms + 1",
        "UPDATE overview_kept SET to_ms = to_ms + 1",
    };
    for (const std::string& sql : tampered) {
        SCOPED_TRACE(sql);
        TempDir copy;
        const std::string other = copy.File("journal.sqlite");
        std::filesystem::copy_file(path, other);
        Exec(other, sql);
        JournalStore reader(other);
        ASSERT_EQ(reader.OpenForReading(), JournalStore::Status::Ok);
        const OverviewRequest r = Request(24, end);
        JournalOverview map;
        bool read = false;
        if (OverviewSummary::Load(reader, r, map, read))
            ExpectSameMap(map, FromEvents(reader, r));
        JournalOverview loaded;
        ASSERT_TRUE(JournalOverview::Load(reader, r, loaded));
        ExpectSameMap(loaded, FromEvents(reader, r));
    }
}

}  // namespace
}  // namespace kolt::test
