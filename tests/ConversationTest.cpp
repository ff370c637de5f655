/*
 * Drives StationConversation step by step through ConversationHarness, whose fake sockets, timers
 * and observer let a test decide when a connect ends, a line arrives or a timer ticks. The usual
 * path is ConnectStation, Connected, Answer with the login reply, then Station records and OnTimer
 * ticks; LoggedIn reaches the record phase in one call. Checks read what the observer was told,
 * which timers run and which bytes were sent. Current() and Sent() follow the newest socket, so
 * after a reconnect they no longer show the earlier link's traffic.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/ConversationHarness.h"

namespace kolt::test {
namespace {

using H = ConversationHarness;
using C = StationConversation;

const std::string kConnecting = "Подключение...";
const std::string kLoggingIn = "Переход в двоичный режим...";
const std::string kSearching = "Поиск...";
const std::string kConnected = "Подключен";
const std::string kRejected = "Неправильный пароль. Закройте программу и запустите заново.";

// Walks one conversation through three connection attempts: one that logs in and is closed, one
// whose connect fails, and one whose login is refused. The steps share state, so their order
// matters; the counters at the end add up all three.
TEST(Conversation, StateTableTextsAndTimers) {
    H h;
    h.conversation.ConnectStation();
    EXPECT_EQ(h.observer.status, kConnecting);
    EXPECT_EQ(h.observer.state, LinkState::Connecting);
    EXPECT_EQ(h.Current().connectHost, "station");
    EXPECT_EQ(h.Current().connectPort, 10001);
    EXPECT_TRUE(h.Running().empty()) << "first attempt: no timer";

    h.Connected();
    EXPECT_EQ(h.observer.status, kLoggingIn);
    EXPECT_EQ(h.Current().sent, B("BINARYMODE-123456\n\r"));

    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.observer.status, kConnected);
    EXPECT_EQ(h.observer.state, LinkState::Connected);
    EXPECT_EQ(h.Running(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(h.timers.Interval(C::kRefillTimer), 5000);
    EXPECT_EQ(h.timers.Interval(C::kPollTimer), 5000);
    EXPECT_EQ(h.timers.Interval(C::kSendTimer), 500);

    // Losing the link swaps the timer set: refill, poll and send stop, and only the reconnect
    // timer runs.
    h.Closed();
    EXPECT_EQ(h.observer.status, kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});
    EXPECT_EQ(h.timers.Interval(C::kReconnectTimer), 5000);
    ASSERT_NE(h.conversation.Link(), nullptr) << "the link stays until the next attempt";

    h.conversation.OnTimer(C::kReconnectTimer);
    EXPECT_EQ(h.sockets.size(), 2u);
    EXPECT_EQ(h.observer.status, kConnecting);
    // The reconnect timer keeps running during a retry, unlike in the first attempt, so an attempt
    // that never gets an answer is followed by another.
    EXPECT_EQ(h.Running(), std::vector<int>{3});
    // A non-zero argument reports a failed connect; it leads back to searching without a timer
    // being started anew.
    h.Connected(10061);
    EXPECT_EQ(h.observer.status, kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});

    h.conversation.OnTimer(C::kReconnectTimer);
    h.Connected();
    EXPECT_EQ(h.observer.status, kLoggingIn);
    h.observer.log.clear();
    h.Answer("BINARYMODE-ER\r\n");
    // The log is compared as a whole: the observer hears of the wrong password before the state
    // change, and nothing else is reported in between.
    EXPECT_EQ(h.observer.log, (std::vector<std::string>{"wrong password", "state " + kRejected}));
    EXPECT_EQ(h.observer.state, LinkState::Rejected);
    EXPECT_TRUE(h.Running().empty());
    // A refusal drops the link at once, whereas a lost connection keeps it until the next attempt.
    EXPECT_EQ(h.conversation.Link(), nullptr);
    for (int id : {1, 2, 4})
        h.conversation.OnTimer(id);  // no timer runs; a stray tick does nothing
    h.conversation.Reset();
    EXPECT_EQ(h.sockets.size(), 3u) << "nothing is retried";

    const C::Counts& counts = h.conversation.GetCounts();
    // Three attempts, but one login and one poll: only the first attempt got the OK answer, and
    // the poll is sent on login.
    EXPECT_EQ(counts.connectAttempts, 3u);
    EXPECT_EQ(counts.logins, 1u);
    EXPECT_EQ(counts.pollsSent, 1u);
}

TEST(Conversation, FirstLoginPollsAtOnceAndAnnouncesModulesInOrder) {
    H h;
    h.LoggedIn();
    // Age 7 is the "no answer" end of the scale, so a module counts as silent until its first poll
    // answer sets its age to 0.
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ(h.conversation.ModuleAge(n), 7) << n;
    // The login poll goes straight to the socket and not through the send queue, which stays empty
    // while no module is known.
    EXPECT_EQ(h.conversation.SendQueueSize(), 0u);
    ASSERT_EQ(h.Sent().size(), 1u);
    EXPECT_EQ(h.Sent()[0], Wire(StationRequest::ModulePoll()));
    EXPECT_FALSE(h.conversation.StationResponsive());

    h.observer.log.clear();
    // Module numbers run from 0 to 63. The second 5 shows that a repeated answer announces nothing
    // new.
    for (int n : {5, 2, 9, 5, 64, 200})
        h.Station(PollAnswer(n));
    EXPECT_EQ(h.observer.log, (std::vector<std::string>{"module 5", "module 2", "module 9"}))
        << "once each; 64 and above are not modules";
    std::vector<int> order;
    for (const auto& m : h.conversation.Modules())
        order.push_back(m->moduleNumber);
    // Announcements follow arrival (5, 2, 9), but the list is kept sorted by module number.
    EXPECT_EQ(order, (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(h.conversation.ModuleAge(5), 0);
    EXPECT_EQ(h.conversation.ModuleAge(2), 0);
    EXPECT_EQ(h.conversation.ModuleAge(3), 7);
    EXPECT_TRUE(h.conversation.StationResponsive());
    // The repeated answer and the two out-of-range ones count as received too.
    EXPECT_EQ(h.conversation.GetCounts().recordsReceived, 6u);
}

// One cycle is 16 stream requests for each module, here 3 * 16 = 48. FillSendQueue adds a whole
// cycle when at most one cycle is waiting, so the queue never passes 96 in this test.
TEST(Conversation, FillSendQueueBoundAndPacing) {
    H h;
    h.LoggedIn();
    for (int n : {3, 1, 2})
        h.Station(PollAnswer(n));
    C& c = h.conversation;
    c.FillSendQueue();
    ASSERT_EQ(c.SendQueueSize(), 48u);
    c.FillSendQueue();
    EXPECT_EQ(c.SendQueueSize(), 96u) << "48 waiting: a cycle is added";
    c.FillSendQueue();
    EXPECT_EQ(c.SendQueueSize(), 96u);

    const size_t before = h.Sent().size();
    c.OnTimer(C::kSendTimer);
    ASSERT_EQ(h.Sent().size(), before + 1) << "one request per tick";
    EXPECT_EQ(h.Sent().back(), Wire(StationRequest::StreamStatus(1, 0)))
        << "modules in ascending order";
    for (int i = 0; i < 46; ++i)
        c.OnTimer(C::kSendTimer);
    // 96 requests less the first tick and these 46 leave 49, one more than a cycle, so the next
    // fill must add nothing.
    EXPECT_EQ(c.SendQueueSize(), 49u);
    c.FillSendQueue();
    EXPECT_EQ(c.SendQueueSize(), 49u) << "49 waiting: nothing added";
    c.OnTimer(C::kSendTimer);
    c.FillSendQueue();
    EXPECT_EQ(c.SendQueueSize(), 96u);
    // 1 + 46 + 1 ticks sent a queued request. The login poll is not part of this count.
    EXPECT_EQ(c.GetCounts().requestsSent, 48u);

    // A poll that no module answers leaves the station silent: the queue is held.
    c.OnTimer(C::kPollTimer);  // ages 0 -> responsive, then 1
    c.OnTimer(C::kPollTimer);  // nobody answered: silent
    EXPECT_FALSE(c.StationResponsive());
    const size_t held = h.Sent().size();
    for (int i = 0; i < 5; ++i)
        c.OnTimer(C::kSendTimer);
    EXPECT_EQ(h.Sent().size(), held);
    // Module 7 was never announced, so the record changes no module, yet it still releases the
    // held queue.
    h.Station(StatusAnswer(7, 0, {}));  // any record is a sign of life
    c.OnTimer(C::kSendTimer);
    EXPECT_EQ(h.Sent().size(), held + 1);
}

// A poll answer sets the age to 0 and each poll tick adds one up to 7. Reaching 7 is the moment
// the module's streams lose their live mark, so six ticks must leave the stream live.
TEST(Conversation, AgeingMarksNoDataOnceAtTheSeventhMissedPoll) {
    H h;
    h.LoggedIn();
    h.Station(PollAnswer(5));
    h.Station(StatusAnswer(5, 0, {1, 2, 3}));
    CModuleStatus* m = h.conversation.FindModule(5);
    ASSERT_EQ(m->CountLiveStreams(), 1);
    h.observer.log.clear();
    for (int poll = 1; poll <= 6; ++poll) {
        h.conversation.OnTimer(C::kPollTimer);
        EXPECT_EQ(m->CountLiveStreams(), 1) << "poll " << poll;
    }
    h.conversation.OnTimer(C::kPollTimer);
    EXPECT_EQ(m->CountLiveStreams(), 0) << "seventh poll";
    EXPECT_EQ(h.observer.log, std::vector<std::string>{"silent 5"});
    EXPECT_EQ(h.conversation.ModuleAge(5), 7);
    EXPECT_EQ(m->GetStream(0)->GetCounterValue(2), 3) << "values stay";
    // A stream status makes the stream live again but does not touch the module's age, which only
    // a poll answer resets. The age therefore stays at 7, never reaches it anew, and the streams
    // are not marked a second time.
    h.Station(StatusAnswer(5, 0, {1}));
    for (int poll = 0; poll < 5; ++poll)
        h.conversation.OnTimer(C::kPollTimer);
    EXPECT_EQ(m->CountLiveStreams(), 1) << "marked once only";
    EXPECT_EQ(h.conversation.ModuleAge(5), 7);
    // One poll at login, then one for each tick: 13 in total.
    EXPECT_EQ(h.observer.polls, 1 + 7 + 5);
}

TEST(Conversation, StreamStatusReplies) {
    H h;
    h.LoggedIn();
    h.Station(PollAnswer(2));
    h.Station(PollAnswer(5));
    h.observer.log.clear();

    h.Station(StatusAnswer(9, 0, {1}));
    EXPECT_EQ(h.conversation.LastReportedModule(), -1) << "no such module: nothing changes";
    EXPECT_TRUE(h.observer.log.empty());

    // A reply without counter words still makes its module the last reported one.
    h.Station(StatusAnswer(2, 0, {}, 0));
    EXPECT_EQ(h.conversation.LastReportedModule(), 2);
    // The top bit of a counter word is its flag and the rest its value: 0x80000007 reads as 7 with
    // the flag set.
    h.Station(StatusAnswer(5, 3, {0x80000007u}));
    EXPECT_EQ(h.conversation.LastReportedModule(), 5);
    EXPECT_EQ(h.conversation.FindModule(5)->GetStream(3)->GetCounterValue(0), 7);
    EXPECT_TRUE(h.conversation.FindModule(5)->GetStream(3)->GetCounterFlag(0));
    h.Station(StatusAnswer(5, 4, {1}));
    // "moved" is added when the reporting module differs from the last one: -1 to 2, then 2 to 5.
    // The second reply of module 5 lacks it.
    EXPECT_EQ(h.observer.log,
              (std::vector<std::string>{"data 2.0 moved", "data 5.3 moved", "data 5.4"}));
}

TEST(Conversation, ReconnectionStartsAfresh) {
    H h;
    h.LoggedIn();
    h.Station(PollAnswer(4));
    // Leaves 16 requests waiting, so that the empty queue after the second login proves they were
    // discarded.
    h.conversation.FillSendQueue();
    h.Closed();
    h.conversation.OnTimer(C::kReconnectTimer);
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    // The module object is kept but its age starts again at 7, so it must answer a poll on the new
    // link to count as present.
    EXPECT_EQ(h.conversation.ModuleAge(4), 7);
    EXPECT_EQ(h.conversation.SendQueueSize(), 0u);
    ASSERT_EQ(h.Sent().size(), 1u);
    EXPECT_EQ(h.Sent()[0], Wire(StationRequest::ModulePoll()));
    EXPECT_EQ(h.conversation.Modules().size(), 1u) << "modules survive";
    EXPECT_EQ(h.conversation.GetCounts().logins, 2u);
}

// Socket events are posted and handled later, so one may arrive after its link was replaced.
// Acting on this late close would show the searching text and start the reconnect timer for a link
// that is still connecting.
TEST(Conversation, StaleEventsOfAnAbandonedLinkAreDropped) {
    H h;
    h.conversation.ConnectStation();
    h.Connected();
    h.Current().listener->OnClose(0);            // posted, not yet handled
    h.conversation.OnTimer(C::kReconnectTimer);  // abandons that attempt
    h.Pump();
    EXPECT_EQ(h.observer.status, kConnecting);
    EXPECT_TRUE(h.Running().empty());
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.Running(), (std::vector<int>{1, 2, 4}));
}

// A connect call that fails immediately must take the same path as a later failure, or no timer
// would run and no retry would follow.
TEST(Conversation, ConnectFailingAtOnceIsRetried) {
    H h;
    h.connectWorks = false;
    h.conversation.ConnectStation();
    EXPECT_EQ(h.observer.status, kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});
    h.connectWorks = true;
    h.conversation.OnTimer(C::kReconnectTimer);
    EXPECT_EQ(h.observer.status, kConnecting);
}

TEST(Conversation, ResetOnlyWithALoggedInLink) {
    H h;
    h.conversation.Reset();
    EXPECT_TRUE(h.sockets.empty());
    h.conversation.ConnectStation();
    h.Connected();
    // Removes the login line, so the next check sees the reset frame alone.
    h.Current().sent.clear();
    h.conversation.Reset();  // the login line has gone, so records may go
    EXPECT_EQ(h.Current().sent, Frame(Wire(StationRequest::Reset())));
    // Counts afresh on each call, because the log grows between the checks.
    const auto resets = [&] {
        return std::count(h.observer.log.begin(), h.observer.log.end(), "reset");
    };
    EXPECT_EQ(resets(), 0) << "not logged in yet: no reset to report";
    h.Answer("BINARYMODE-OK\r\n");
    h.conversation.Reset();
    EXPECT_EQ(resets(), 1);
    H before;
    before.conversation.ConnectStation();
    before.conversation.Reset();
    EXPECT_TRUE(before.Current().sent.empty()) << "before the login line";
}

TEST(Conversation, AfterTheCloseNothingActs) {
    H h;
    h.LoggedIn();
    h.Station(PollAnswer(3));
    h.conversation.FillSendQueue();
    // Taken before Close, because afterwards the conversation has no link; the shared record still
    // tells what was sent and that the socket was closed.
    FakeSocket::Shared& socket = h.Current();
    const size_t sent = socket.sent.size();
    h.conversation.Close();
    EXPECT_EQ(h.conversation.Link(), nullptr);
    EXPECT_EQ(h.conversation.SendQueueSize(), 0u);
    EXPECT_TRUE(h.Running().empty());
    EXPECT_TRUE(socket.closed);
    // Ticks all four timers by hand. The reconnect timer is the critical one, since it would
    // otherwise open a second socket.
    for (int id = 1; id <= 4; ++id)
        h.conversation.OnTimer(id);
    h.conversation.Reset();
    h.conversation.Poll();
    EXPECT_EQ(socket.sent.size(), sent);
    EXPECT_EQ(h.sockets.size(), 1u) << "no reconnect";
}

// Each stream's last report: its time and the login it came in, so that a
// reader can tell a value of this login from one of before the reconnect.
TEST(Conversation, StreamReportsCarryTheirTimeAndLogin) {
    H h;
    int64_t clock = 1000;
    // The lambda reads the local variable by reference, so assigning to clock moves the
    // conversation's time.
    h.conversation.SetClock([&] { return clock; });
    h.LoggedIn();
    h.Station(PollAnswer(5));
    h.Station(PollAnswer(2));  // module 2 goes before 5: the reports follow
    h.Station(StatusAnswer(5, 3, {7}));
    clock = 2500;
    h.Station(StatusAnswer(2, 0, {1}));
    h.Station(StatusAnswer(2, 1, {}, 0));  // no counter words: no report
    // StreamReports takes a position in Modules(), not a module number. Both modules are known by
    // now, so 0 is module 2 and 1 is module 5.
    const auto& two = h.conversation.StreamReports(0);
    const auto& five = h.conversation.StreamReports(1);
    ASSERT_EQ(h.conversation.Modules()[1]->moduleNumber, 5);
    EXPECT_EQ(five[3].atMs, 1000);
    EXPECT_EQ(five[3].login, 1u);
    EXPECT_EQ(two[0].atMs, 2500);
    // Logins count from 1, which leaves 0 free to mean that no report has come.
    EXPECT_EQ(two[1].login, 0u) << "never reported";
    EXPECT_EQ(five[0].login, 0u);

    h.Closed();
    h.conversation.OnTimer(C::kReconnectTimer);
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.conversation.StreamReports(1)[3].login, 1u) << "from before the reconnect";
    clock = 9000;
    h.Station(StatusAnswer(5, 3, {8}));
    EXPECT_EQ(h.conversation.StreamReports(1)[3].atMs, 9000);
    EXPECT_EQ(h.conversation.StreamReports(1)[3].login, 2u);
    // Two modules with 16 streams each, one request every 500 ms: 16 seconds to ask for each
    // stream once.
    EXPECT_EQ(h.conversation.RequestCycleSeconds(), 2 * 16 * 0.5);
}

// Records the conversation drops unread are counted; those it reads are not.
TEST(Conversation, RecordsNotUnderstoodAreCounted) {
    const struct {
        const char* what;
        Bytes record;
        uint64_t notUnderstood;
    } cases[] = {
        {"a poll answer", PollAnswer(2), 0},
        {"a stream status", StatusAnswer(2, 3, {1}), 0},
        {"a stream status without words", StatusAnswer(2, 3, {}, 0), 0},
        {"too short for a command", Bytes{1, 2, 3}, 1},
        {"an unknown command", StationCodec::Reply(true, 2, 77), 1},
        {"a poll answer of module 64", PollAnswer(64), 1},
        {"a stream status of a module never announced", StatusAnswer(9, 0, {1}), 1},
        {"a stream status of stream 16", StatusAnswer(2, 16, {1}), 1},
    };
    for (const auto& c : cases) {
        // A new conversation for each case keeps the counters apart. Module 2 is announced first,
        // so the cases that use it fail or pass on their own content, and the two received records
        // are that answer and the case's own.
        H h;
        h.LoggedIn();
        h.Station(PollAnswer(2));
        h.Station(c.record);
        EXPECT_EQ(h.conversation.GetCounts().recordsNotUnderstood, c.notUnderstood) << c.what;
        EXPECT_EQ(h.conversation.GetCounts().recordsReceived, 2u) << c.what;
    }
}

}  // namespace
}  // namespace kolt::test
