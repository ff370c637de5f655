#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "link/StationRequest.h"
#include "model/CModuleStatus.h"
#include "monitor/MainDlg.h"
#include "support/FakeSocket.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"

namespace kolt::test {
namespace {

using TestDlg = MainDlg;

const QString kConnecting = QString::fromUtf8("Подключение...");
const QString kLoggingIn = QString::fromUtf8("Переход в двоичный режим...");
const QString kSearching = QString::fromUtf8("Поиск...");
const QString kConnected = QString::fromUtf8("Подключен");
const QString kRejected =
    QString::fromUtf8("Неправильный пароль. Закройте программу и запустите заново.");

Bytes PollAnswer(int module) {
    return StationCodec::Reply(true, module, protocol::CMD_MODULE_POLL);
}
Bytes StatusAnswer(int module, uint8_t stream, std::vector<uint32_t> words, int count = -1) {
    return StationCodec::StreamStatusReply(true, module, stream, words, count);
}
Bytes Wire(const StationRequest& r) {
    return Bytes(r.bytes.begin(), r.bytes.begin() + r.Length());
}

// The window over scripted links, one FakeSocket per connection attempt.
struct Harness {
    RecordingPrompts prompts;
    std::vector<std::shared_ptr<FakeSocket::Shared>> sockets;
    bool connectWorks = true;
    TestDlg dlg{"station", 10001, "123456", [this](ILinkEventSink* sink, int id) {
                    auto s = std::make_shared<FakeSocket::Shared>();
                    s->connectResult = connectWorks;
                    sockets.push_back(s);
                    return std::make_unique<CKoltClient>(sink, id, std::make_unique<FakeSocket>(s));
                }};

    FakeSocket::Shared& Current() { return *sockets.back(); }
    void Pump() { QCoreApplication::sendPostedEvents(&dlg, 0); }
    void Connected(int error = 0) {
        Current().listener->OnConnect(error);
        Pump();
    }
    void Answer(const std::string& line) {
        Deliver(Current(), B(line));
        Pump();
    }
    void Station(const Bytes& record) {
        Deliver(Current(), Frame(record));
        Pump();
    }
    void Closed() {
        Current().listener->OnClose(0);
        Pump();
    }
    void LoggedIn() {
        dlg.ConnectStation();
        Connected();
        Answer("BINARYMODE-OK\r\n");
    }
    // Frames sent on the current socket after the login line.
    std::vector<Bytes> Sent() {
        const Bytes& s = Current().sent;
        size_t at = 0;
        while (at + 1 < s.size() && !(s[at] == 0x0A && s[at + 1] == 0x0D))
            ++at;
        at += 2;
        std::vector<Bytes> frames;
        while (at + 2 <= s.size()) {
            const size_t n = StationCodec::FrameLength(s.data() + at);
            frames.emplace_back(s.begin() + at + 2, s.begin() + at + 2 + n);
            at += 2 + n;
        }
        return frames;
    }
    std::vector<int> Running() {
        std::vector<int> ids;
        for (int id = 1; id <= 4; ++id) {
            if (dlg.TimerRunning(id))
                ids.push_back(id);
        }
        return ids;
    }
    QStringList Tabs() {
        QStringList t;
        for (int i = 0; i < dlg.TabStrip()->count(); ++i)
            t << dlg.TabStrip()->tabText(i);
        return t;
    }
};

TEST(MonitorWindow, GridRowsCarryTheCounterCaptions) {
    Harness h;
    ExListCtrl* grid = h.dlg.Grid();
    ASSERT_EQ(grid->rowCount(), 20);
    ASSERT_EQ(grid->columnCount(), 1);
    const std::pair<int, const char*> rows[] = {
        {0, "FRS0 NMF не найден сверхцикл"},
        {2, "FRS0 LFA  потеря циклового выравнивания"},
        {4, "FRS0 LOS ПОТЕРЯ СИГНАЛА"},
        {8, "XRES Reset Transmiter / FRS1 TS16RA  (сигнальный КИ) АВАРИЯ ДАЛЬНЕГО КОНЦА"},
        {19, "OIL Overload Int Line"},
    };
    for (const auto& [row, caption] : rows) {
        ASSERT_NE(grid->item(row, 0), nullptr) << row;
        EXPECT_EQ(grid->item(row, 0)->text(), QString::fromUtf8(caption)) << row;
    }
    QSet<QString> distinct;
    for (int r = 0; r < grid->rowCount(); ++r)
        distinct.insert(grid->item(r, 0)->text());
    EXPECT_EQ(distinct.size(), 20);
}

TEST(MonitorWindow, AfterTheCloseNothingActsAndNothingIsSent) {
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(3));
    h.dlg.FillSendQueue();
    ASSERT_GT(h.dlg.SendQueueSize(), 0u);
    FakeSocket::Shared& socket = h.Current();
    const size_t sent = socket.sent.size();
    ISocketListener* listener = socket.listener;
    QTest::keyClick(&h.dlg, Qt::Key_Return);
    QTest::keyClick(&h.dlg, Qt::Key_Escape);
    EXPECT_NE(h.dlg.Link(), nullptr) << "Enter and Esc do nothing";
    h.dlg.close();
    EXPECT_EQ(h.dlg.Link(), nullptr);
    EXPECT_EQ(h.dlg.SendQueueSize(), 0u);
    EXPECT_EQ(h.dlg.Grid(), nullptr);
    EXPECT_EQ(h.dlg.TabStrip(), nullptr);
    EXPECT_TRUE(h.Running().empty());
    EXPECT_TRUE(socket.closed);
    EXPECT_EQ(socket.listener, nullptr) << "the link let go of its socket";
    EXPECT_NE(listener, nullptr);
    for (int id = 1; id <= 4; ++id)
        h.dlg.OnTimer(id);
    h.dlg.Reset();
    h.dlg.Poll();
    EXPECT_EQ(socket.sent.size(), sent) << "no bytes after the close";
    EXPECT_EQ(h.sockets.size(), 1u) << "no reconnect";
}

TEST(Conversation, StateTableTextsAndTimers) {
    Harness h;
    h.dlg.ConnectStation();
    EXPECT_EQ(h.dlg.StatusText(), kConnecting);
    EXPECT_EQ(h.Current().connectHost, "station");
    EXPECT_EQ(h.Current().connectPort, 10001);
    EXPECT_TRUE(h.Running().empty()) << "first attempt: no timer";

    h.Connected();
    EXPECT_EQ(h.dlg.StatusText(), kLoggingIn);
    EXPECT_EQ(h.Current().sent, B("BINARYMODE-123456\n\r"));

    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kConnected);
    EXPECT_EQ(h.Running(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(h.dlg.TimerInterval(1), 5000);
    EXPECT_EQ(h.dlg.TimerInterval(2), 5000);
    EXPECT_EQ(h.dlg.TimerInterval(4), 500);

    h.Closed();
    EXPECT_EQ(h.dlg.StatusText(), kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});
    EXPECT_EQ(h.dlg.TimerInterval(3), 5000);
    ASSERT_NE(h.dlg.Link(), nullptr) << "the link stays until the next attempt";

    h.dlg.OnTimer(3);
    EXPECT_EQ(h.sockets.size(), 2u);
    EXPECT_EQ(h.dlg.StatusText(), kConnecting);
    EXPECT_EQ(h.Running(), std::vector<int>{3});
    h.Connected(10061);
    EXPECT_EQ(h.dlg.StatusText(), kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});

    h.dlg.OnTimer(3);
    h.Connected();
    EXPECT_EQ(h.dlg.StatusText(), kLoggingIn);
    h.Answer("BINARYMODE-ER\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kRejected);
    EXPECT_TRUE(h.Running().empty());
    EXPECT_EQ(h.dlg.Link(), nullptr);
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text, QString::fromUtf8("Неправильный пароль"));
    EXPECT_EQ(h.prompts.shown[0].caption, "kolt_qt_tests");
    EXPECT_EQ(h.prompts.shown[0].owner, &h.dlg);
    EXPECT_EQ(h.prompts.shown[0].icon, IPrompts::Icon::None);
    for (int id : {1, 2, 4})
        h.dlg.OnTimer(id);  // no timer runs; a stray tick does nothing
    h.dlg.Reset();
    EXPECT_EQ(h.sockets.size(), 3u) << "nothing is retried";
}

TEST(Conversation, FirstLoginPollsAtOnceAndBuildsTabs) {
    Harness h;
    h.LoggedIn();
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ(h.dlg.ModuleAge(n), 7) << n;
    EXPECT_EQ(h.dlg.SendQueueSize(), 0u);
    ASSERT_EQ(h.Sent().size(), 1u);
    EXPECT_EQ(h.Sent()[0], Wire(StationRequest::ModulePoll()));
    EXPECT_FALSE(h.dlg.StationResponsive());

    for (int n : {5, 2, 9, 5, 64, 200})
        h.Station(PollAnswer(n));
    EXPECT_EQ(h.Tabs(), (QStringList{"M.2", "M.5", "M.9"})) << "64 and above get no tab";
    EXPECT_EQ(h.dlg.Grid()->Module(), h.dlg.FindModule(5)) << "the first tab created is shown";
    EXPECT_EQ(h.dlg.ModuleAge(5), 0);
    EXPECT_EQ(h.dlg.ModuleAge(2), 0);
    EXPECT_EQ(h.dlg.ModuleAge(3), 7);
    EXPECT_TRUE(h.dlg.StationResponsive());
}

TEST(Conversation, FillSendQueueBoundAndPacing) {
    Harness h;
    h.LoggedIn();
    for (int n : {3, 1, 2})
        h.Station(PollAnswer(n));
    h.dlg.FillSendQueue();
    ASSERT_EQ(h.dlg.SendQueueSize(), 48u);
    h.dlg.FillSendQueue();
    EXPECT_EQ(h.dlg.SendQueueSize(), 96u) << "48 waiting: a cycle is added";
    h.dlg.FillSendQueue();
    EXPECT_EQ(h.dlg.SendQueueSize(), 96u);

    const size_t before = h.Sent().size();
    h.dlg.OnTimer(4);
    ASSERT_EQ(h.Sent().size(), before + 1) << "one request per tick";
    EXPECT_EQ(h.Sent().back(), Wire(StationRequest::StreamStatus(1, 0))) << "tabs left to right";
    for (int i = 0; i < 46; ++i)
        h.dlg.OnTimer(4);
    EXPECT_EQ(h.dlg.SendQueueSize(), 49u);
    h.dlg.FillSendQueue();
    EXPECT_EQ(h.dlg.SendQueueSize(), 49u) << "49 waiting: nothing added";
    h.dlg.OnTimer(4);
    h.dlg.FillSendQueue();
    EXPECT_EQ(h.dlg.SendQueueSize(), 96u);

    // A poll that no module answers leaves the station silent: the queue is held.
    h.dlg.OnTimer(2);  // ages 0 -> responsive, then 1
    h.dlg.OnTimer(2);  // nobody answered: silent
    EXPECT_FALSE(h.dlg.StationResponsive());
    const size_t held = h.Sent().size();
    for (int i = 0; i < 5; ++i)
        h.dlg.OnTimer(4);
    EXPECT_EQ(h.Sent().size(), held);
    h.Station(StatusAnswer(7, 0, {}));  // any record is a sign of life
    h.dlg.OnTimer(4);
    EXPECT_EQ(h.Sent().size(), held + 1);
}

TEST(Conversation, AgeingMarksNoDataOnceAtTheSeventhMissedPoll) {
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(5));
    h.Station(StatusAnswer(5, 0, {1, 2, 3}));
    CModuleStatus* m = h.dlg.FindModule(5);
    ASSERT_EQ(m->CountLiveStreams(), 1);
    for (int poll = 1; poll <= 6; ++poll) {
        h.dlg.OnTimer(2);
        EXPECT_EQ(m->CountLiveStreams(), 1) << "poll " << poll;
    }
    h.dlg.OnTimer(2);
    EXPECT_EQ(m->CountLiveStreams(), 0) << "seventh poll";
    EXPECT_EQ(h.dlg.ModuleAge(5), 7);
    EXPECT_EQ(m->GetStream(0)->GetCounterValue(2), 3) << "values stay";
    h.Station(StatusAnswer(5, 0, {1}));
    for (int poll = 0; poll < 5; ++poll)
        h.dlg.OnTimer(2);
    EXPECT_EQ(m->CountLiveStreams(), 1) << "marked once only";
    EXPECT_EQ(h.dlg.ModuleAge(5), 7);
}

// Every cell and tab whose colour changed has been repainted since: what the
// window was asked to paint is what the model says now.
void ExpectLooksShown(Harness& h, const char* step) {
    SCOPED_TRACE(step);
    ExListCtrl* grid = h.dlg.Grid();
    for (int column = 1; column < grid->columnCount(); ++column) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            ASSERT_TRUE(grid->ShownLook(row, column) == grid->LookOf(row, column))
                << "cell " << row << "," << column;
        }
    }
    ExTabCtrl* tabs = h.dlg.TabStrip();
    for (int i = 0; i < tabs->count(); ++i)
        ASSERT_TRUE(tabs->ShownLook(i) == tabs->LookOf(i)) << "tab " << i;
}

TEST(Conversation, ColourChangesAreRepaintedAtOnce) {
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(2));
    h.Station(PollAnswer(5));
    ExpectLooksShown(h, "new tabs");
    h.Station(StatusAnswer(2, 0, {7, 0, 0}));
    h.Station(StatusAnswer(5, 0, {1}));
    ExpectLooksShown(h, "first data");

    const int cells = h.dlg.Grid()->LookRepaints();
    h.Station(StatusAnswer(2, 0, {7 | 0x80000000u, 0, 0}));  // raised LOS, same count
    ExpectLooksShown(h, "flag only");
    EXPECT_EQ(h.dlg.Grid()->LookRepaints(), cells + 1) << "that one cell, and only it";

    const int tabRepaints = h.dlg.TabStrip()->LookRepaints();
    h.Station(StatusAnswer(5, 0, {}));  // count 0: module 5 is now reported last
    ExpectLooksShown(h, "count-0 reply moves the last reported module");
    EXPECT_EQ(h.dlg.TabStrip()->LookRepaints(), tabRepaints + 2) << "M.2 and M.5";

    for (int poll = 0; poll < 7; ++poll)
        h.dlg.Poll();
    ASSERT_TRUE(h.dlg.FindModule(2)->HasNoLiveStream());
    ExpectLooksShown(h, "no data after the seventh missed poll");
    h.Station(StatusAnswer(2, 1, {1}));
    ExpectLooksShown(h, "data again, the last-stream marker moved");
}

TEST(Conversation, StreamStatusReplies) {
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(2));
    h.Station(PollAnswer(5));
    ExListCtrl* grid = h.dlg.Grid();
    ASSERT_EQ(h.dlg.GetSelectedModule()->moduleNumber, 2);

    h.Station(StatusAnswer(9, 0, {1}));
    EXPECT_EQ(h.dlg.LastReportedModule(), -1) << "no tab: nothing changes";

    h.dlg.FindModule(2)->SetCounterValue(1, 0, 0);  // live, but the grid not refreshed
    h.Station(StatusAnswer(2, 0, {}, 0));
    EXPECT_EQ(h.dlg.LastReportedModule(), 2);
    EXPECT_EQ(grid->columnCount(), 1) << "count 0: no Refresh";

    h.Station(StatusAnswer(5, 3, {0x80000007u}));
    EXPECT_EQ(h.dlg.LastReportedModule(), 5);
    EXPECT_EQ(h.dlg.FindModule(5)->GetStream(3)->GetCounterValue(0), 7);
    EXPECT_TRUE(h.dlg.FindModule(5)->GetStream(3)->GetCounterFlag(0));
    EXPECT_EQ(grid->columnCount(), 1) << "another module than the selected one";

    h.Station(StatusAnswer(2, 0, {12}));
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), "12");

    h.dlg.TabStrip()->setCurrentIndex(1);
    EXPECT_EQ(grid->Module(), h.dlg.FindModule(5));
}

TEST(Conversation, ReconnectionStartsAfresh) {
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(4));
    h.dlg.FillSendQueue();
    h.Closed();
    h.dlg.OnTimer(3);
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.dlg.ModuleAge(4), 7);
    EXPECT_EQ(h.dlg.SendQueueSize(), 0u);
    ASSERT_EQ(h.Sent().size(), 1u);
    EXPECT_EQ(h.Sent()[0], Wire(StationRequest::ModulePoll()));
    EXPECT_EQ(h.Tabs(), QStringList{"M.4"}) << "tabs survive";
}

TEST(Conversation, StaleEventsOfAnAbandonedLinkAreDropped) {
    Harness h;
    h.dlg.ConnectStation();
    h.Connected();
    h.Current().listener->OnClose(0);  // posted, not yet handled
    h.dlg.OnTimer(3);                  // abandons that attempt
    h.Pump();
    EXPECT_EQ(h.dlg.StatusText(), kConnecting);
    EXPECT_TRUE(h.Running().empty());
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.Running(), (std::vector<int>{1, 2, 4}));
}

TEST(Conversation, ConnectFailingAtOnceIsRetried) {
    Harness h;
    h.connectWorks = false;
    h.dlg.ConnectStation();
    EXPECT_EQ(h.dlg.StatusText(), kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});
    h.connectWorks = true;
    h.dlg.OnTimer(3);
    EXPECT_EQ(h.dlg.StatusText(), kConnecting);
}

TEST(Conversation, ResetOnlyWithALoggedInLink) {
    Harness h;
    h.dlg.Reset();
    EXPECT_TRUE(h.sockets.empty());
    h.dlg.ConnectStation();
    h.Connected();
    h.Current().sent.clear();
    h.dlg.Reset();  // the login line has gone, so records may go
    EXPECT_EQ(h.Current().sent, Frame(Wire(StationRequest::Reset())));
    Harness before;
    before.dlg.ConnectStation();
    before.dlg.Reset();
    EXPECT_TRUE(before.Current().sent.empty()) << "before the login line";
}

TEST(Conversation, AgainstTheSimulatorWithRealTimers) {
    RecordingPrompts prompts;
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "123456",
                                      "--modules", "7,3", "--live", "3:0-1", "--drop-after", "9"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    TestDlg dlg("127.0.0.1", port, "123456");
    dlg.ConnectStation();
    ASSERT_TRUE(WaitFor([&] { return dlg.TabStrip()->count() == 2; }, 5000));
    EXPECT_EQ(dlg.StatusText(), kConnected);
    EXPECT_EQ(dlg.TabStrip()->tabText(0), "M.3");
    ASSERT_TRUE(WaitFor([&] { return dlg.Grid()->columnCount() == 3; }, 8000))
        << "two live streams of M.3 in the grid";
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText() == kSearching; }, 5000)) << "dropped";
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText() == kConnected; }, 8000)) << "fresh login";
    EXPECT_EQ(dlg.TabStrip()->count(), 2);

    ToolProcess rejecting(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--reject-login"});
    const quint16 port2 = rejecting.WaitListening();
    TestDlg refused("127.0.0.1", port2, "123456");
    refused.ConnectStation();
    ASSERT_TRUE(WaitFor([&] { return refused.StatusText() == kRejected; }, 5000));
    EXPECT_EQ(prompts.shown.size(), 1u);
}

}  // namespace
}  // namespace kolt::test
