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
constexpr uint32_t F = 0x80000000u;

// One module of a station, its deriver and a clock the steps move.
struct Line {
    int64_t now = 1000;
    CModuleStatus module{4};
    CEventDeriver deriver{"duty", [this] { return now; }};

    void Report(int stream, std::vector<uint32_t> words) {
        const auto bytes =
            StationCodec::StreamStatusReply(true, 4, static_cast<uint8_t>(stream), words);
        const auto reply = StationReply::Parse(bytes.data(), bytes.size());
        module.FoldReply(*reply);
        deriver.ModuleData(module, reply->Stream(), reply->WordCount());
    }
};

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
             words[15] = 30;
             l.Report(0, words);
         },
         {{K::CounterDropped, 1, 15, 30, -4970}}},
        {"a reply in flight at the reset keeps the mark: the lower counts after it are no drop",
         [](Line& l) {
             l.Report(0, {10, 5});
             l.deriver.Take();
             l.deriver.CountersReset();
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
             l.deriver.Take();
             l.Report(0, {0, 0});
         },
         {{K::ModuleAnswered}}},
        {"growth and a raise in the same word",
         [](Line& l) {
             l.Report(0, {0, 0, 0, 0, 10});
             l.deriver.Take();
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
            EXPECT_EQ(got[i].timeMs, line.now);
        }
    }
}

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
    for (int i = 0; i < kLineEventKinds; ++i) {
        const auto kind = static_cast<LineEventKind>(i);
        ASSERT_NE(LineEventKindName(kind), nullptr) << i;
        LineEventKind back = LineEventKind::CountersReset;
        ASSERT_TRUE(LineEventKindFromName(LineEventKindName(kind), back));
        EXPECT_EQ(back, kind);
    }
    LineEventKind k;
    EXPECT_FALSE(LineEventKindFromName("exploded", k));
}

}  // namespace
}  // namespace kolt::test
