/*
 * Runs the standing-alarm list on simulated station traffic and checks which alarms it shows, in
 * what state and order, and when it calls for attention. Watch joins the parts: Report encodes
 * counter words as a reply, parses it back, folds it into the module's status and hands that to
 * the deriver, whose events go to the journal and then to the list. Acknowledging and shelving act
 * on the list directly, and the events they return can be put in the same journal, which the
 * restart test replays into a second Watch. Time is a number the tests move by hand, so nothing
 * here waits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/AlarmLegend.h"
#include "model/CEventDeriver.h"
#include "model/CModuleStatus.h"
#include "model/StandingAlarms.h"

namespace kolt::test {
namespace {

using S = AlarmState;
using Mark = StandingAlarms::Mark;
// The top bit of a counter word is the alarm flag and the bits below it hold the count, so F | 3
// means "standing, counted 3" and a plain 3 means "clear, counted 3".
constexpr uint32_t F = 0x80000000u;
constexpr int kLos = AlarmLegend::RowNamed("LOS");
constexpr int kErr1 = AlarmLegend::RowNamed("RR_ERR1");
constexpr int64_t kMinute = 60000;

// The 20 counter words of a stream: zero but those given.
std::vector<uint32_t> Words(std::map<int, uint32_t> set = {}) {
    // Keys are row numbers and must lie in 0..19, as the write below is not range checked.
    // Words({{kLos, F | 3}}) gives a reply in which every other row is clear with a count of zero.
    std::vector<uint32_t> words(20, 0);
    for (auto [i, w] : set)
        words[static_cast<size_t>(i)] = w;
    return words;
}

// A station's modules, the deriver and the list as the window joins them,
// on a clock the steps move.
struct Watch {
    // Milliseconds. Steps that do not move it happen at the same instant, which matters wherever
    // raise times are compared.
    int64_t now = 1'000'000;
    std::map<int, CModuleStatus> modules;
    // The lambda holds this Watch's address and reads the clock when it is called, so moving now
    // is enough to date later events. A copied Watch would carry a deriver that still reads the
    // original's clock.
    CEventDeriver deriver{"duty", [this] { return now; }};
    StandingAlarms alarms{"duty"};
    // The deriver's events and the kept operator events in the order they happened. The restart
    // test rebuilds a list from nothing but this.
    std::vector<LineEvent> journal;

    // Builds a status with its module number on first use and returns the existing one afterwards,
    // so successive reports fold into the same object. Map nodes do not move, so the reference
    // survives the adding of other modules.
    CModuleStatus& Module(int number) { return modules.try_emplace(number, number).first->second; }
    // Journals an event before applying it, so the journal holds the same events in the same order
    // as the list saw them.
    void Feed() {
        for (const LineEvent& e : deriver.Take()) {
            journal.push_back(e);
            alarms.Apply(e);
        }
    }
    // Streams are numbered from 1 here and from 0 in the encoded reply, hence the stream - 1. The
    // order matters: the status is folded before the deriver looks at it, and the list has the
    // derived events before it is told that the stream reported. That last call reaches the list
    // even when the deriver found no change, as with an unchanged word after a reconnect.
    void Report(int module, int stream, std::vector<uint32_t> words) {
        const auto bytes = StationCodec::StreamStatusReply(true, static_cast<uint8_t>(module),
                                                           static_cast<uint8_t>(stream - 1), words);
        const auto reply = StationReply::Parse(bytes.data(), bytes.size());
        CModuleStatus& m = Module(module);
        m.FoldReply(*reply);
        deriver.ModuleData(m, reply->Stream(), reply->WordCount());
        Feed();
        alarms.StreamReported(m, reply->Stream(), reply->WordCount(), now);
    }
    // For events returned by the list's own commands. The list has already acted on them, so they
    // are journaled without being applied a second time.
    void Keep(std::vector<LineEvent> events) {
        journal.insert(journal.end(), events.begin(), events.end());
    }
    void Acknowledge(const AlarmKey& key, std::string note = {}) {
        Keep(alarms.Acknowledge(key, "Иванов", note, now));
    }
    const StandingAlarm* Los(int module = 5, int stream = 4) const {
        return alarms.Find(AlarmKey::Counter(module, stream, kLos));
    }
};

// Each case runs its steps on a fresh Watch and then checks the LOS row of module 5, stream 4. The
// defaults describe a newly raised alarm, so a case that gives just "true" expects one
// unacknowledged, active row with one raise.
TEST(StandingAlarms, ACountersAlarmThroughItsStates) {
    const struct {
        const char* name;
        std::function<void(Watch&)> steps;
        // When false, the row must be absent and the state, active and raises columns are not
        // compared. Such cases still spell them out to reach the mark, which is checked either
        // way.
        bool listed;
        S state = S::Unacknowledged;
        bool active = true;
        int raises = 1;
        Mark mark = Mark::Unacknowledged;
    } cases[] = {
        {"raised",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
         },
         true},
        {"raised and acknowledged",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             w.Acknowledge(AlarmKey::Counter(5, 4, kLos));
         },
         true, S::Acknowledged, true, 1, Mark::Acknowledged},
        {"cleared before anyone saw it: latched",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             w.now += kMinute;
             // The count stays at 3 and just the flag goes, so this is a plain clearing. Nobody
             // has acknowledged the alarm, so the row stays, inactive.
             w.Report(5, 4, Words({{kLos, 3}}));
         },
         true, S::ClearedUnacknowledged, false},
        {"latched, then acknowledged: gone",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             w.Report(5, 4, Words({{kLos, 3}}));
             // A row goes once it is both cleared and acknowledged. This case does it in that
             // order and the next one in the reverse, and both must end with an empty list.
             w.Acknowledge(AlarmKey::Counter(5, 4, kLos));
         },
         false, S::Unacknowledged, true, 0, Mark::None},
        {"acknowledged, then cleared: gone",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             w.Acknowledge(AlarmKey::Counter(5, 4, kLos));
             w.Report(5, 4, Words({{kLos, 3}}));
         },
         false, S::Unacknowledged, true, 0, Mark::None},
        {"raised again after it went: unacknowledged, twice this shift",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             w.Acknowledge(AlarmKey::Counter(5, 4, kLos));
             w.Report(5, 4, Words({{kLos, 3}}));
             // The row was removed by the clearing before this, yet the new row shows two raises:
             // the number of raises outlives the row itself.
             w.Report(5, 4, Words({{kLos, F | 4}}));
         },
         true, S::Unacknowledged, true, 2},
        {"latched and raised again: standing, unacknowledged",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             w.Report(5, 4, Words({{kLos, 3}}));
             // Here the row is still latched when the flag returns, so the same row becomes active
             // again and its raises go from 1 to 2.
             w.Report(5, 4, Words({{kLos, F | 4}}));
         },
         true, S::Unacknowledged, true, 2},
        {"a line alarm's counter that grew with its flag clear at both ends came and went",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, 3}}));
             // The first report is the baseline and lists nothing. Growth from 3 to 5 with the
             // flag clear both times shows that the alarm stood in between. It counts as one
             // raise, not two: the size of the growth does not matter.
             w.Report(5, 4, Words({{kLos, 5}}));
         },
         true, S::ClearedUnacknowledged, false},
        {"it came and went again: one row, counted twice",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, 3}}));
             w.Report(5, 4, Words({{kLos, 5}}));
             // Growth from 5 to 6 is a second coming and going, so the latched row now has two
             // raises.
             w.Report(5, 4, Words({{kLos, 6}}));
         },
         true, S::ClearedUnacknowledged, false, 2},
        {"growth in the reply that cleared it is the alarm's own",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             // The count goes from 3 to 4 while the flag drops. That growth belongs to the alarm
             // just ending; taken as another one it would make the raises 2.
             w.Report(5, 4, Words({{kLos, 4}}));
         },
         true, S::ClearedUnacknowledged, false, 1},
        {"growth of a standing alarm is no new raise",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             // Six more counts under a flag that stays set leave one raise and leave the state
             // alone.
             w.Report(5, 4, Words({{kLos, F | 9}}));
         },
         true},
        {"an acknowledged alarm that came and went between two replies is raised again",
         [](Watch& w) {
             w.Report(5, 4, Words({{kLos, F | 3}}));
             w.Acknowledge(AlarmKey::Counter(5, 4, kLos));
             // This clearing removes the acknowledged row. The later growth from 3 to 4 with a
             // clear flag therefore brings a new row, already cleared but unacknowledged, with the
             // second raise on it.
             w.Report(5, 4, Words({{kLos, 3}}));
             w.now += kMinute;
             w.Report(5, 4, Words({{kLos, 4}}));
         },
         true, S::ClearedUnacknowledged, false, 2},
        {"an error counter's growth is no alarm",
         [](Watch& w) {
             // RR_ERR1 grows from 3 to 7 while LOS stays at 1. Los() could not see a row for
             // RR_ERR1, so it is the zero from Standing() and the empty mark that prove no such
             // row appeared.
             w.Report(5, 4, Words({{kErr1, 3}, {kLos, 1}}));
             w.Report(5, 4, Words({{kErr1, 7}, {kLos, 1}}));
         },
         false, S::Unacknowledged, true, 0, Mark::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watch w;
        c.steps(w);
        const StandingAlarm* row = w.Los();
        // Fatal because the row is dereferenced below. It leaves the whole test, so the cases
        // after a failing one do not run.
        ASSERT_EQ(row != nullptr, c.listed);
        EXPECT_EQ(w.alarms.ModuleMark(5), c.mark);
        // Module 4 shares its number with the stream in use, so mixing up module and stream in a
        // key would show here.
        EXPECT_EQ(w.alarms.ModuleMark(4), Mark::None);
        EXPECT_EQ(w.alarms.Standing(), c.listed ? 1 : 0);
        EXPECT_EQ(w.alarms.UnacknowledgedCount(), c.mark == Mark::Unacknowledged ? 1 : 0);
        if (!row)
            continue;
        EXPECT_EQ(row->state, c.state);
        EXPECT_EQ(row->active, c.active);
        EXPECT_EQ(row->raises, c.raises);
        EXPECT_TRUE(row->current);
    }
}

// Tries every legend row in turn with the flag clear, so a row can enter the list through growth
// alone. Just the four line alarms may do so; the other counters may grow without an alarm.
TEST(StandingAlarms, OnlyTheLineAlarmCountersComeAndGoBetweenReplies) {
    // Remote alarm, loss of alignment, alarm indication, loss of signal.
    const std::vector<int> line = {1, 2, 3, 4};
    std::vector<int> came;
    Watch w;
    // An all-zero baseline, without which the first growth would have nothing to be measured
    // against.
    w.Report(5, 1, Words());
    for (int i = 0; i < AlarmLegend::kRows; ++i) {
        w.now += kMinute;
        // Row i goes from 0 to 1 and the row of the previous step falls back from 1 to 0. Each
        // lookup is for row i itself, so rows left over from earlier steps do not disturb the
        // result.
        w.Report(5, 1, Words({{i, 1}}));
        if (w.alarms.Find(AlarmKey::Counter(5, 1, i)))
            came.push_back(i);
    }
    EXPECT_EQ(came, line);
}

// The times in minutes after t0: stream 5/1 raises at 0, 5/2 at 1 and both alarms of 9/1 at 2; at
// 3, 5/2 is acknowledged and 5/1 clears. The order, durations and marks checked below follow from
// these.
TEST(StandingAlarms, UnacknowledgedFirstThenTheLatestRaiseFirst) {
    Watch w;
    const int64_t t0 = w.now;
    w.Report(5, 1, Words({{kLos, F | 1}}));
    w.now += kMinute;
    w.Report(5, 2, Words({{kLos, F | 1}}));
    w.now += kMinute;
    // Two alarms with the same raise time, expected with LOS ahead of RR_ERR1. A set flag raises
    // an alarm for an error counter too, although its growth alone does not.
    w.Report(9, 1, Words({{kLos, F | 1}, {kErr1, F | 2}}));
    w.now += kMinute;
    w.Acknowledge(AlarmKey::Counter(5, 2, kLos), "звоню на узел");
    w.Report(5, 1, Words({{kLos, 1}}));  // latched

    std::vector<std::pair<AlarmKey, S>> got;
    for (const StandingAlarm* row : w.alarms.Rows())
        got.emplace_back(row->key, row->state);
    // The latched 5/1 still needs acknowledging, so it stands above 5/2 although 5/2 was raised a
    // minute later. Within the unacknowledged group the later raise of module 9 comes first.
    const std::vector<std::pair<AlarmKey, S>> expected = {
        {AlarmKey::Counter(9, 1, kLos), S::Unacknowledged},
        {AlarmKey::Counter(9, 1, kErr1), S::Unacknowledged},
        {AlarmKey::Counter(5, 1, kLos), S::ClearedUnacknowledged},
        {AlarmKey::Counter(5, 2, kLos), S::Acknowledged},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(w.alarms.Standing(), 4);
    EXPECT_EQ(w.alarms.UnacknowledgedCount(), 3);

    const StandingAlarm* seen = w.alarms.Find(AlarmKey::Counter(5, 2, kLos));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->acknowledgedBy, "Иванов");
    EXPECT_EQ(seen->note, "звоню на узел");
    EXPECT_EQ(seen->acknowledgedMs, t0 + 3 * kMinute);
    // Raised at minute 1 and still standing, so at minute 10 it has lasted 9 minutes. The cleared
    // one on the next check ran from minute 0 to minute 3 and stops growing there.
    EXPECT_EQ(seen->DurationMs(t0 + 10 * kMinute), 9 * kMinute);
    EXPECT_EQ(w.Los(5, 1)->DurationMs(t0 + 10 * kMinute), 3 * kMinute) << "until it cleared";

    // The mark follows the unacknowledged: module 5 keeps it for its latched alarm.
    EXPECT_EQ(w.alarms.ModuleMark(5), Mark::Unacknowledged);
    // The alarm had already cleared, so acknowledging removes it. What is left on module 5 is the
    // acknowledged 5/2, and the mark drops to match.
    w.Acknowledge(AlarmKey::Counter(5, 1, kLos));
    EXPECT_EQ(w.alarms.ModuleMark(5), Mark::Acknowledged);
    EXPECT_EQ(w.alarms.ModuleMark(9), Mark::Unacknowledged);

    // Compared for inequality alone: the revision has to change with the list, by whatever step.
    const uint64_t before = w.alarms.Revision();
    // Returns one event for each alarm it acknowledged, here the two of 9/1. The already
    // acknowledged 5/2 yields none, so its first operator and note are not overwritten by an
    // event.
    const std::vector<LineEvent> all = w.alarms.AcknowledgeAll("Петров", "смена", w.now);
    EXPECT_NE(w.alarms.Revision(), before);
    ASSERT_EQ(all.size(), 2u);
    for (const LineEvent& e : all) {
        EXPECT_EQ(e.kind, LineEventKind::AlarmAcknowledged);
        EXPECT_EQ(e.station, "duty");
        EXPECT_EQ(e.module, 9);
        EXPECT_EQ(e.stream, 1);
        EXPECT_EQ(e.operatorName, "Петров");
        EXPECT_EQ(e.note, "смена");
        EXPECT_EQ(e.timeMs, w.now);
    }
    EXPECT_EQ(w.alarms.UnacknowledgedCount(), 0);
    EXPECT_EQ(w.alarms.ModuleMark(9), Mark::Acknowledged);
    EXPECT_TRUE(w.alarms.AcknowledgeAll("Петров", "", w.now).empty())
        << "nothing left to acknowledge";
    EXPECT_TRUE(w.alarms.Acknowledge(AlarmKey::Counter(9, 1, kLos), "Петров", "", w.now).empty());
}

// A shelved alarm stays in the list and keeps counting raises, but it does not mark its module as
// unacknowledged or call for attention. What happens when the shelf ends depends on whether the
// alarm is standing at that moment.
TEST(StandingAlarms, AShelvedAlarmIsListedQuietAndReturnsByItself) {
    const struct {
        const char* name;
        bool clearsWhileShelved;
        bool listedAfter;
    } cases[] = {
        {"still standing at the end: back as unacknowledged", false, true},
        {"cleared meanwhile: gone at the end", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watch w;
        w.Report(5, 4, Words({{kLos, F | 1}}));
        // Answers the call for the first raise before the alarm is shelved.
        w.alarms.AttentionGiven(w.now);
        const AlarmKey key = AlarmKey::Counter(5, 4, kLos);
        // An hour count that is not offered gives no events, and the alarm can still be shelved by
        // the next call.
        EXPECT_TRUE(w.alarms.Shelve(key, 3, "Иванов", "дребезг", w.now).empty()) << "no 3 h shelf";
        const std::vector<LineEvent> shelf = w.alarms.Shelve(key, 4, "Иванов", "дребезг", w.now);
        ASSERT_EQ(shelf.size(), 1u);
        EXPECT_EQ(shelf[0].kind, LineEventKind::AlarmShelved);
        EXPECT_EQ(shelf[0].durationMs, 4 * StandingAlarms::kHourMs);
        // Taken before the clock moves on, as the shelf runs from the moment of shelving.
        const int64_t end = w.now + 4 * StandingAlarms::kHourMs;

        // It chatters while shelved: listed as shelved, no attention.
        for (int i = 0; i < 3; ++i) {
            w.now += kMinute;
            // With i = 0 the count goes from 1 to 2 as the flag clears, then the flag returns at
            // 2. Three such rounds add three raises to the first, which gives the 4 checked below.
            w.Report(5, 4, Words({{kLos, static_cast<uint32_t>(2 + i)}}));
            w.now += kMinute;
            w.Report(5, 4, Words({{kLos, F | static_cast<uint32_t>(2 + i)}}));
        }
        if (c.clearsWhileShelved) {
            w.now += kMinute;
            // Even a cleared alarm keeps its shelved row until the shelf runs out, so the checks
            // below hold for both cases.
            w.Report(5, 4, Words({{kLos, 9}}));
        }
        ASSERT_NE(w.Los(), nullptr);
        EXPECT_EQ(w.Los()->state, S::Shelved);
        EXPECT_EQ(w.Los()->shelvedBy, "Иванов");
        EXPECT_EQ(w.Los()->shelveReason, "дребезг");
        EXPECT_EQ(w.Los()->raises, 4);
        EXPECT_EQ(w.alarms.ModuleMark(5), Mark::Acknowledged) << "quiet";
        EXPECT_EQ(w.alarms.UnacknowledgedCount(), 0);
        EXPECT_FALSE(w.alarms.AttentionDue(w.now));

        // The shelf holds through end - 1 and is over at end exactly. Tick gets the time as an
        // argument, so w.now stays behind.
        w.alarms.Tick(end - 1);
        EXPECT_EQ(w.Los()->state, S::Shelved);
        w.alarms.Tick(end);
        ASSERT_EQ(w.Los() != nullptr, c.listedAfter);
        // Coming back counts as a reason for attention; an alarm that cleared meanwhile disappears
        // without one.
        EXPECT_EQ(w.alarms.AttentionDue(end), c.listedAfter);
        if (c.listedAfter) {
            EXPECT_EQ(w.Los()->state, S::Unacknowledged);
            EXPECT_EQ(w.alarms.ModuleMark(5), Mark::Unacknowledged);
        }
    }
}

// Losing the link, or a module falling silent, adds a row of its own and leaves the counter alarms
// listed but not current, since their last known state may be out of date.
TEST(StandingAlarms, ALostLinkAndASilentModuleAreAlarmsThatHideTheOthers) {
    Watch w;
    w.Report(5, 4, Words({{kLos, F | 1}}));
    w.Report(9, 1, Words({{kLos, F | 1}}));
    w.deriver.LinkStateChanged(LinkState::Connected);
    w.Feed();
    w.alarms.AttentionGiven(w.now);

    w.now += kMinute;
    w.deriver.LinkStateChanged(LinkState::Searching);
    w.Feed();
    // The pointer is read again after later events, so the test relies on a row staying at its
    // address for as long as it is listed.
    const StandingAlarm* link = w.alarms.Find(AlarmKey::Link());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->state, S::Unacknowledged);
    EXPECT_EQ(w.alarms.Rows().front(), link) << "the latest raise first";
    EXPECT_TRUE(w.alarms.AttentionDue(w.now));
    EXPECT_FALSE(w.Los(5, 4)->current);
    EXPECT_FALSE(w.Los(9, 1)->current);

    w.now += kMinute;
    w.deriver.LinkStateChanged(LinkState::Connecting);
    w.deriver.LinkStateChanged(LinkState::LoggingIn);
    w.deriver.LinkStateChanged(LinkState::Connected);
    w.Feed();
    EXPECT_EQ(link->state, S::ClearedUnacknowledged) << "latched until acknowledged";
    // The same word as before the link was lost: neither flag nor count differs, and the report by
    // itself makes the row current. Stream 9/1 has not reported since, so it stays out of date.
    w.Report(5, 4, Words({{kLos, F | 1}}));
    EXPECT_TRUE(w.Los(5, 4)->current) << "its stream reported";
    EXPECT_FALSE(w.Los(9, 1)->current);

    // Module 9 misses its polls: a row of its own, its tab marked, its
    // alarms not current; then it answers again.
    w.now += kMinute;
    w.deriver.ModuleSilent(w.Module(9));
    w.Feed();
    const StandingAlarm* silent = w.alarms.Find(AlarmKey::Module(9));
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->state, S::Unacknowledged);
    EXPECT_TRUE(w.Los(5, 4)->current);
    EXPECT_FALSE(w.Los(9, 1)->current);
    // Takes the counter alarm out of the mark, so what still keeps module 9 unacknowledged is the
    // row for its silence.
    w.Acknowledge(AlarmKey::Counter(9, 1, kLos));
    EXPECT_EQ(w.alarms.ModuleMark(9), Mark::Unacknowledged) << "its silence";
    w.Acknowledge(AlarmKey::Module(9));
    EXPECT_EQ(w.alarms.ModuleMark(9), Mark::Acknowledged);
    w.now += kMinute;
    // One reply ends both alarms: it breaks the silence and carries LOS without its flag. Both
    // were acknowledged, so both rows go.
    w.Report(9, 1, Words({{kLos, 1}}));
    EXPECT_EQ(w.alarms.Find(AlarmKey::Module(9)), nullptr) << "acknowledged and answered";
    EXPECT_EQ(w.Los(9, 1), nullptr) << "acknowledged and cleared";
    EXPECT_EQ(w.alarms.ModuleMark(9), Mark::None);
}

// Raises alarms at a fixed pace and counts the calls for attention. Up to ten call one by one; the
// eleventh within the window becomes a flood that takes over the calling.
TEST(StandingAlarms, MoreThanTenNewAlarmsInTenMinutesAreOneFlood) {
    const struct {
        const char* name;
        int alarms;
        int64_t gapMs;
        // At one a minute the first alarm is ten minutes old when the eleventh comes and no longer
        // counts, so that case stays at 0.
        int flood;  // its count, 0: none
    } cases[] = {
        {"ten: no flood", 10, 5000, 0},
        {"eleven within ten minutes: a flood of eleven", 11, 5000, 11},
        {"twenty: one flood counts them all", 20, 5000, 20},
        {"eleven spread over more than ten minutes: no flood", 11, kMinute, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each alarm on a stream of its own (module 5's, then module 6's)
        // came and went between two replies.
        Watch w;
        const auto report = [&w](int i, uint32_t los) {
            // Alarms 1 to 16 use module 5's streams of the same number, and 17 to 20 use streams 1
            // to 4 of module 6. The alarms thus have separate keys and none is a repeat.
            w.Report(i > 16 ? 6 : 5, i > 16 ? i - 16 : i, Words({{kLos, los}}));
        };
        // A baseline of 1 for every stream, so that the 2 sent in the next loop is growth with the
        // flag clear.
        for (int i = 1; i <= c.alarms; ++i)
            report(i, 1);
        int attentions = 0;
        for (int i = 1; i <= c.alarms; ++i) {
            w.now += c.gapMs;
            report(i, 2);
            if (w.alarms.AttentionDue(w.now)) {
                ++attentions;
                // Answered at once, so a later call must come from something new.
                w.alarms.AttentionGiven(w.now);
            }
        }
        const StandingAlarm* flood = w.alarms.Find(AlarmKey::Flood());
        ASSERT_EQ(flood != nullptr, c.flood > 0);
        // Ten single calls and one for the flood make 11, and twenty alarms give 11 as well
        // because the last nine join the flood silently.
        EXPECT_EQ(attentions, c.flood ? StandingAlarms::kFloodAlarms + 1 : c.alarms)
            << "one call for the flood, none for the alarms in it";
        if (!flood)
            continue;
        // The count includes the ten alarms that came before the flood was recognised.
        EXPECT_EQ(flood->floodCount, c.flood);
        EXPECT_EQ(flood->state, S::Unacknowledged);
        w.alarms.Tick(w.now + 1);
        EXPECT_TRUE(flood->active);
        // A full window after the last raise, all of them have aged out. The flood then ends like
        // other alarms: inactive, but latched until acknowledged.
        w.alarms.Tick(w.now + StandingAlarms::kFloodWindowMs);
        EXPECT_FALSE(flood->active) << "no more than ten within the last ten minutes: over";
        EXPECT_EQ(flood->state, S::ClearedUnacknowledged);
    }
}

TEST(StandingAlarms, AttentionRepeatsWhileUnacknowledgedAlarmsStand) {
    const struct {
        const char* name;
        int minutes;
        // The times must ascend, because each expected call is answered and the next reminder is
        // measured from that answer: 0 is due, 5 minutes less 1 ms is not, 5 minutes is.
        std::vector<std::pair<int64_t, bool>> due;  // ms after the raise, attention due
    } cases[] = {
        {"every five minutes", 5, {{0, true}, {5 * kMinute - 1, false}, {5 * kMinute, true}}},
        {"off: once", 0, {{0, true}, {5 * kMinute, false}, {600 * kMinute, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watch w;
        // Zero turns the repeats off; the first call for a new alarm still comes.
        w.alarms.SetReminderMinutes(c.minutes);
        // -1 stands for "no call planned", both on an empty list and once all alarms are
        // acknowledged.
        EXPECT_EQ(w.alarms.NextAttentionMs(), -1) << "nothing stands";
        const int64_t t0 = w.now;
        w.Report(5, 4, Words({{kLos, F | 1}}));
        for (auto [after, due] : c.due) {
            EXPECT_EQ(w.alarms.AttentionDue(t0 + after), due) << after;
            if (due)
                w.alarms.AttentionGiven(t0 + after);
        }
        w.Acknowledge(AlarmKey::Counter(5, 4, kLos));
        EXPECT_EQ(w.alarms.NextAttentionMs(), -1) << "all seen";
        EXPECT_FALSE(w.alarms.AttentionDue(t0 + 1000 * kMinute));
    }
}

// The first Watch leaves one alarm in each state that matters and the second gets nothing but its
// journal. Acknowledgements and shelves must therefore be journaled through Keep, or the restored
// alarms would come back as unacknowledged.
TEST(StandingAlarms, AcknowledgementsAndShelvesOutliveARestartThroughTheJournal) {
    Watch before;
    before.Report(5, 1, Words({{kLos, F | 1}}));  // acknowledged, standing
    before.Report(5, 2, Words({{kLos, F | 1}}));  // acknowledged, cleared: gone
    before.Report(5, 3, Words({{kLos, F | 1}}));  // cleared unseen: latched
    before.Report(5, 4, Words({{kLos, F | 1}}));  // shelved
    before.Report(5, 5, Words({{kLos, F | 1}}));  // acknowledged, but also cleared after a restart
    before.now += kMinute;
    before.Acknowledge(AlarmKey::Counter(5, 1, kLos), "звоню на узел");
    before.Acknowledge(AlarmKey::Counter(5, 2, kLos));
    before.Acknowledge(AlarmKey::Counter(5, 5, kLos));
    before.Keep(
        before.alarms.Shelve(AlarmKey::Counter(5, 4, kLos), 1, "Петров", "дребезг", before.now));
    const int64_t shelfEnd = before.now + StandingAlarms::kHourMs;
    before.now += kMinute;
    before.Report(5, 2, Words({{kLos, 1}}));
    before.Report(5, 3, Words({{kLos, 1}}));

    // A new run: a fresh deriver whose first reports are baselines.
    Watch after;
    // Ten minutes later is well within the one-hour shelf, so stream 4 must still be shelved after
    // the restore.
    after.now = before.now + 10 * kMinute;
    // Replays the journal into an empty list. Stream 2 was acknowledged and then cleared, so it
    // leaves no row, and the other four streams make up the 4 expected next.
    after.alarms.Restore(before.journal, after.now);
    ASSERT_EQ(after.alarms.Standing(), 4);
    const StandingAlarm* seen = after.Los(5, 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->state, S::Acknowledged);
    EXPECT_EQ(seen->acknowledgedBy, "Иванов");
    EXPECT_EQ(seen->note, "звоню на узел");
    EXPECT_FALSE(seen->current) << "until its stream reports";
    EXPECT_EQ(after.Los(5, 2), nullptr);
    ASSERT_NE(after.Los(5, 3), nullptr);
    EXPECT_EQ(after.Los(5, 3)->state, S::ClearedUnacknowledged);
    ASSERT_NE(after.Los(5, 4), nullptr);
    EXPECT_EQ(after.Los(5, 4)->state, S::Shelved);
    EXPECT_EQ(after.Los(5, 4)->shelvedUntilMs, shelfEnd);
    EXPECT_EQ(after.alarms.ModuleMark(5), Mark::Unacknowledged) << "the latched one";

    for (int s = 1; s <= 4; ++s)
        after.Report(5, s, Words({{kLos, F | 1}}));
    // The fresh deriver has no earlier report to compare with, so the list has to see from the
    // report itself that the acknowledged alarm is over.
    after.Report(5, 5, Words({{kLos, 1}}));
    EXPECT_EQ(seen->state, S::Acknowledged) << "still standing: still acknowledged";
    EXPECT_TRUE(seen->current);
    EXPECT_EQ(after.Los(5, 5), nullptr) << "cleared while nobody watched: gone";
    EXPECT_EQ(after.Los(5, 2)->state, S::Unacknowledged) << "raised anew";
    // One raise comes from the journal and one from this run, although no row for the stream was
    // restored.
    EXPECT_EQ(after.Los(5, 2)->raises, 2) << "this shift";
    EXPECT_EQ(after.Los(5, 4)->state, S::Shelved);
    EXPECT_TRUE(after.Los(5, 4)->active);

    // The end of the shelf was restored with it. The alarm is still active then, so it returns as
    // unacknowledged.
    after.alarms.Tick(shelfEnd);
    EXPECT_EQ(after.Los(5, 4)->state, S::Unacknowledged) << "the shelf ended";
}

}  // namespace
}  // namespace kolt::test
