/*
 * Drives a CEventDeriver with hand-made station replies, silences and link states and compares the
 * events it hands out with tables of expected ones. A reply is encoded, parsed and folded into a
 * CModuleStatus before the deriver hears of it, since the deriver is told only the stream and the
 * word count and has to take the counts from the module. Time comes from a function the tests
 * supply, so durations are exact. Take hands out the events gathered so far and forgets them, so
 * steps call it once their baseline is set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CEventDeriver.h"
#include "model/CModuleStatus.h"

namespace kolt::test {
namespace {

using K = LineEventKind;
// The top bit of a status word says that the counter's alarm stands, the other 31 bits are the
// count: F | 3 is a count of 3 with its alarm.
constexpr uint32_t F = 0x80000000u;

// One module of a station, its deriver and a clock the steps move.
struct Line {
    int64_t now = 1000;
    CModuleStatus module{4};
    // The clock function holds this, so a Line has to stay where it was built: the deriver of a
    // copy would go on reading the original's now.
    CEventDeriver deriver{"duty", [this] { return now; }};

    // Takes the stream counted from 0, while the events count it from 1: stream 2 here comes out
    // as 3. FoldReply has to run before ModuleData, or the deriver would look at the counts of an
    // earlier reply.
    void Report(int stream, std::vector<uint32_t> words) {
        const auto bytes =
            StationCodec::StreamStatusReply(true, 4, static_cast<uint8_t>(stream), words);
        const auto reply = StationReply::Parse(bytes.data(), bytes.size());
        module.FoldReply(*reply);
        deriver.ModuleData(module, reply->Stream(), reply->WordCount());
    }
};

// Stream and counter stay -1 for events about a whole module; module is set to -1 as well for
// those about the whole station, such as CountersReset.
struct Expected {
    K kind;
    int stream = -1;
    int counter = -1;
    int64_t value = 0;
    int64_t delta = 0;
    int64_t durationMs = 0;
    int module = 4;
};

TEST(EventDeriver, CountersAndModulesAsATable) {
    const struct {
        const char* name;
        std::function<void(Line&)> steps;
        std::vector<Expected> events;  // after the first step's events were taken
    } cases[] = {
        {"a first report is the baseline; a standing alarm is raised",
         [](Line& l) {
             l.Report(0, {5, F | 3});
         },
         {{K::AlarmRaised, 1, 1, 3}}},
        {"an alarm raised",
         [](Line& l) {
             l.Report(0, {0, 0});
             l.deriver.Take();
             l.Report(0, {0, F});
         },
         {{K::AlarmRaised, 1, 1, 0}}},
        {"an alarm cleared, with how long it stood",
         [](Line& l) {
             l.Report(2, {F | 1});
             l.deriver.Take();
             l.now += 65000;
             // A repeat of the standing alarm must not restart its time: raised at 1000 and
             // cleared at 71000 it stood 70000 ms, not the 5000 since this report.
             l.Report(2, {F | 1});
             l.now += 5000;
             l.Report(2, {1});
         },
         {{K::AlarmCleared, 3, 0, 1, 0, 70000}}},
        {"growth: one event per counter per reply, with the increase",
         [](Line& l) {
             l.Report(0, {1, 1, 7});
             l.deriver.Take();
             l.Report(0, {3, 4, 7});
             l.Report(0, {3, 4, 7});
         },
         {{K::CounterGrew, 1, 0, 3, 2}, {K::CounterGrew, 1, 1, 4, 3}}},
        {"a count that went down without a reset",
         [](Line& l) {
             l.Report(5, {0, 10});
             l.deriver.Take();
             l.Report(5, {0, 4});
         },
         {{K::CounterDropped, 6, 1, 4, -6}}},
        {"after a reset, lower counts are a new baseline; growth follows",
         [](Line& l) {
             l.Report(0, {10});
             l.Report(1, {20});
             l.deriver.Take();
             l.deriver.CountersReset();
             l.Report(0, {0});
             l.Report(0, {2});
             l.Report(1, {1});
         },
         {{K::CountersReset, -1, -1, 0, 0, 0, -1}, {K::CounterGrew, 1, 0, 2, 2}}},
        {"the baseline is per counter: counters first seen in a longer reply are not growth",
         [](Line& l) {
             l.Report(0, {1, 1});
             l.deriver.Take();
             std::vector<uint32_t> all(20, 7);
             all[0] = 2;
             all[1] = 1;
             all[4] = F | 7;
             l.Report(0, all);
         },
         {{K::CounterGrew, 1, 0, 2, 1}, {K::AlarmRaised, 1, 4, 7}}},
        {"the traffic count grows without events; a drop of it is still one",
         [](Line& l) {
             std::vector<uint32_t> words(16, 0);
             words[15] = 100;
             l.Report(0, words);
             l.deriver.Take();
             words[15] = 5000;
             l.Report(0, words);
             // The drop is 30 - 5000 = -4970, not 30 - 100: the baseline follows the traffic count
             // even where its growth gives no event.
             words[15] = 30;
             l.Report(0, words);
         },
         {{K::CounterDropped, 1, 15, 30, -4970}}},
        {"a reply in flight at the reset keeps the mark: the lower counts after it are no drop",
         [](Line& l) {
             l.Report(0, {10, 5});
             l.deriver.Take();
             l.deriver.CountersReset();
             // Equal counts may have been sent before the station carried out the reset, so they
             // do not use up the permission to fall.
             l.Report(0, {10, 5});
             l.Report(0, {0, 0});
         },
         {{K::CountersReset, -1, -1, 0, 0, 0, -1}}},
        {"growth in flight at the reset is growth; the new start after it is none",
         [](Line& l) {
             l.Report(0, {10});
             l.deriver.Take();
             l.deriver.CountersReset();
             l.Report(0, {12});
             // The fall from 12 to 0 is covered by the mark and the baseline moves down with it,
             // so the next 1 is growth by 1 and not a drop from 12.
             l.Report(0, {0});
             l.Report(0, {1});
         },
         {{K::CountersReset, -1, -1, 0, 0, 0, -1},
          {K::CounterGrew, 1, 0, 12, 2},
          {K::CounterGrew, 1, 0, 1, 1}}},
        {"the reset mark is per counter: one not in the first replies keeps it",
         [](Line& l) {
             l.Report(0, {10, 10});
             l.deriver.Take();
             l.deriver.CountersReset();
             l.Report(0, {0});
             l.Report(0, {0});
             // Counter 1 has its first report since the reset here, so its fall from 10 to 0 is
             // still covered, although two replies have already brought counter 0.
             l.Report(0, {0, 0});
         },
         {{K::CountersReset, -1, -1, 0, 0, 0, -1}}},
        {"the mark lasts two reports of the counter: a drop after them is one",
         [](Line& l) {
             l.Report(0, {10});
             l.deriver.Take();
             l.deriver.CountersReset();
             l.Report(0, {10});
             l.Report(0, {10});
             l.Report(0, {4});
         },
         {{K::CountersReset, -1, -1, 0, 0, 0, -1}, {K::CounterDropped, 1, 0, 4, -6}}},
        {"a reconnect keeps the baseline: a standing alarm is not raised again, the growth "
         "over the outage is one event",
         [](Line& l) {
             l.Report(0, {F | 1, 5});
             l.deriver.Take();
             for (LinkState s : {LinkState::Searching, LinkState::Connecting, LinkState::LoggingIn,
                                 LinkState::Connected})
                 l.deriver.LinkStateChanged(s);
             l.deriver.Take();
             l.Report(0, {F | 1, 9});
         },
         {{K::CounterGrew, 1, 1, 9, 4}}},
        {"a module silent through the reset comes back lower: a new start, no drop",
         [](Line& l) {
             l.Report(0, {10, 0});
             l.deriver.Take();
             l.deriver.ModuleSilent(l.module);
             l.deriver.CountersReset();
             // Takes away the silence and reset events. The fall from 10 to 0 stays covered
             // because the mark outlives the silence, so ModuleAnswered alone is left.
             l.deriver.Take();
             l.Report(0, {0, 0});
         },
         {{K::ModuleAnswered}}},
        {"growth and a raise in the same word",
         [](Line& l) {
             l.Report(0, {0, 0, 0, 0, 10});
             l.deriver.Take();
             // Growth is counted without the alarm bit, 11 - 10 = 1, and the raise comes before
             // it.
             l.Report(0, {0, 0, 0, 0, F | 11});
         },
         {{K::AlarmRaised, 1, 4, 11}, {K::CounterGrew, 1, 4, 11, 1}}},
        {"silence once, then data again",
         [](Line& l) {
             l.Report(0, {1});
             l.deriver.Take();
             l.deriver.ModuleSilent(l.module);
             l.deriver.ModuleSilent(l.module);
             l.Report(0, {1});
         },
         {{K::ModuleSilent}, {K::ModuleAnswered}}},
        {"a module first announced",
         [](Line& l) { l.deriver.ModuleAnnounced(l.module); },
         {{K::ModuleAnnounced}}},
        {"a reply without words or of another stream number changes nothing",
         [](Line& l) {
             l.Report(0, {1});
             l.deriver.Take();
             l.Report(0, {});
             l.deriver.ModuleData(l.module, 16, 20);
             l.deriver.ModuleData(l.module, -1, 20);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        c.steps(line);
        const std::vector<LineEvent> got = line.deriver.Take();
        EXPECT_EQ(got.size(), c.events.size());
        // The size check above does not stop the test, so the loop ends with the shorter list and
        // still compares the events both have.
        for (size_t i = 0; i < got.size() && i < c.events.size(); ++i) {
            const Expected& e = c.events[i];
            EXPECT_EQ(got[i].kind, e.kind) << i;
            EXPECT_EQ(got[i].module, e.module) << i;
            EXPECT_EQ(got[i].stream, e.stream) << i;
            EXPECT_EQ(got[i].counter, e.counter) << i;
            EXPECT_EQ(got[i].value, e.value) << i;
            EXPECT_EQ(got[i].delta, e.delta) << i;
            EXPECT_EQ(got[i].durationMs, e.durationMs) << i;
            EXPECT_EQ(got[i].station, "duty");
            // Holds because no case moves the clock after an event that it compares; one that did
            // would need a time of its own in Expected.
            EXPECT_EQ(got[i].timeMs, line.now);
        }
    }
}

// Drops are held until their cycle ends, and then become either one restart or a CounterDropped
// each. A cycle ends when all four streams have reported, when it lasts longer than
// kRestartCycleMs, or with a silence or a lost link.
TEST(EventDeriver, CountersOfMostStreamsFallingInOneCycleAreOneRestart) {
    struct Got {
        K kind;
        int stream;
        int64_t timeMs;
        int64_t value;
        bool operator==(const Got&) const = default;
    };
    // Four streams with a baseline of 10 at t = 1000; then, a second apart,
    // each of the streams listed reports: 4 where it fell, 10 where it did not.
    const auto run = [](std::vector<std::pair<int, bool>> reports, int64_t gapMs = 1000,
                        std::function<void(Line&)> after = {}) {
        Line l;
        for (int s = 0; s < 4; ++s)
            l.Report(s, {10});
        l.deriver.Take();
        for (auto [stream, fell] : reports) {
            l.now += gapMs;
            l.Report(stream, {fell ? 4u : 10u});
        }
        if (after)
            after(l);
        std::vector<Got> got;
        for (const LineEvent& e : l.deriver.Take())
            got.push_back({e.kind, e.stream, e.timeMs, e.value});
        return got;
    };
    // A restart carries the time of the first fall and, as its value, the number of streams that
    // fell. It needs more than half of those that reported: 3 of 4 make one, 2 of 4 do not. In the
    // timed case the third report comes 2 * (kRestartCycleMs / 2 + 1) after the first, past the
    // limit; both streams heard had fallen, which makes a restart of value 2.
    const struct {
        const char* name;
        std::vector<Got> got, expected;
    } cases[] = {
        {"three of four fell in one cycle: one event, from when the first fell",
         run({{0, true}, {1, true}, {2, true}, {3, false}}),
         {{K::StationRestarted, -1, 2000, 3}}},
        {"all four fell, whatever the order",
         run({{3, true}, {1, true}, {0, true}, {2, true}}),
         {{K::StationRestarted, -1, 2000, 4}}},
        {"one fell: its drop once the cycle is round, with its own time",
         run({{2, true}, {0, false}, {1, false}, {3, false}}),
         {{K::CounterDropped, 3, 2000, 4}}},
        {"half is not more than half: two drops",
         run({{0, true}, {1, true}, {2, false}, {3, false}}),
         {{K::CounterDropped, 1, 2000, 4}, {K::CounterDropped, 2, 3000, 4}}},
        {"a cycle still open holds its drops back", run({{0, true}, {1, false}}), {}},
        {"the streams that never report again end the cycle by its time: those that did fell",
         run({{0, true}, {1, true}, {0, true}}, CEventDeriver::kRestartCycleMs / 2 + 1),
         {{K::StationRestarted, -1, 1000 + CEventDeriver::kRestartCycleMs / 2 + 1, 2}}},
        {"a module's silence ends the cycle: the drop comes before it",
         run({{0, true}}, 1000, [](Line& l) { l.deriver.ModuleSilent(l.module); }),
         {{K::CounterDropped, 1, 2000, 4}, {K::ModuleSilent, -1, 2000, 0}}},
        {"a lost link ends it too",
         run({{0, true}, {1, true}, {2, true}}, 1000,
             [](Line& l) { l.deriver.LinkStateChanged(LinkState::Searching); }),
         {{K::StationRestarted, -1, 2000, 3}, {K::LinkSearching, -1, 4000, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the test on unequal sizes, as the loop indexes both lists by the size of got.
        ASSERT_EQ(c.got.size(), c.expected.size());
        for (size_t i = 0; i < c.got.size(); ++i) {
            EXPECT_EQ(c.got[i].kind, c.expected[i].kind) << i;
            EXPECT_EQ(c.got[i].stream, c.expected[i].stream) << i;
            EXPECT_EQ(c.got[i].timeMs, c.expected[i].timeMs) << i;
            EXPECT_EQ(c.got[i].value, c.expected[i].value) << i;
        }
    }
}

// What Searching means depends on the state before it: after Connected or LoggingIn the link was
// lost, after a mere Connecting the station cannot be reached. The latter is told once per search,
// and not at all while a loss already told still lasts.
TEST(EventDeriver, LinkStates) {
    using S = LinkState;
    const struct {
        const char* name;
        std::vector<S> states;
        std::vector<K> events;
    } cases[] = {
        {"connected, lost, retried, connected again",
         {S::Connecting, S::LoggingIn, S::Connected, S::Searching, S::Connecting, S::Searching,
          S::Connecting, S::LoggingIn, S::Connected},
         {K::LinkConnected, K::LinkLost, K::LinkConnected}},
        {"unreachable from the start: one event for the whole search",
         {S::Connecting, S::Searching, S::Connecting, S::Searching, S::Connecting, S::Searching},
         {K::LinkSearching}},
        {"closed during the login", {S::Connecting, S::LoggingIn, S::Searching}, {K::LinkLost}},
        {"wrong password", {S::Connecting, S::LoggingIn, S::Rejected}, {K::WrongPassword}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEventDeriver deriver("duty", [] { return int64_t{5}; });
        for (S s : c.states)
            deriver.LinkStateChanged(s);
        std::vector<K> kinds;
        for (const LineEvent& e : deriver.Take()) {
            kinds.push_back(e.kind);
            EXPECT_EQ(e.module, -1);
        }
        EXPECT_EQ(kinds, c.events);
    }
}

TEST(EventDeriver, KindNamesRoundTrip) {
    // Walks the kinds by number, so they have to run from 0 without gaps up to kLineEventKinds.
    for (int i = 0; i < kLineEventKinds; ++i) {
        const auto kind = static_cast<LineEventKind>(i);
        ASSERT_NE(LineEventKindName(kind), nullptr) << i;
        // Starts as a fixed kind, so a lookup that returned true without writing its result would
        // fail for the other kinds.
        LineEventKind back = LineEventKind::CountersReset;
        ASSERT_TRUE(LineEventKindFromName(LineEventKindName(kind), back));
        EXPECT_EQ(back, kind);
    }
    LineEventKind k;
    EXPECT_FALSE(LineEventKindFromName("exploded", k));
}

}  // namespace
}  // namespace kolt::test
