#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "link/StationRequest.h"
#include "model/CModuleStatus.h"
#include "monitor/MainDlg.h"
#include "support/ConversationHarness.h"
#include "support/MonitorHarness.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"

namespace kolt::test {
namespace {

using TestDlg = MainDlg;
using Harness = MonitorHarness;

const QString kConnecting = QString::fromUtf8("Подключение...");
const QString kLoggingIn = QString::fromUtf8("Переход в двоичный режим...");
const QString kSearching = QString::fromUtf8("Поиск...");
const QString kConnected = QString::fromUtf8("Подключен");
const QString kRejected =
    QString::fromUtf8("Неправильный пароль. Закройте программу и запустите заново.");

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

TEST(MonitorWindow, StatusLineTimersAndTheWrongPasswordBox) {
    Harness h;
    h.dlg.ConnectStation();
    EXPECT_EQ(h.dlg.StatusText(), kConnecting);
    h.Connected();
    EXPECT_EQ(h.dlg.StatusText(), kLoggingIn);
    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kConnected);
    EXPECT_EQ(h.Running(), (std::vector<int>{1, 2, 4})) << "the window's timers run";
    EXPECT_EQ(h.dlg.TimerInterval(4), 500);
    h.Closed();
    EXPECT_EQ(h.dlg.StatusText(), kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});

    h.dlg.OnTimer(3);
    h.Connected();
    EXPECT_TRUE(h.prompts.shown.empty());
    h.Answer("BINARYMODE-ER\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kRejected);
    EXPECT_TRUE(h.Running().empty());
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text, QString::fromUtf8("Неправильный пароль"));
    EXPECT_EQ(h.prompts.shown[0].caption, "kolt_qt_tests");
    EXPECT_EQ(h.prompts.shown[0].owner, &h.dlg);
    EXPECT_EQ(h.prompts.shown[0].icon, IPrompts::Icon::None);
}

TEST(MonitorWindow, TabsFollowTheAnnouncedModules) {
    Harness h;
    h.LoggedIn();
    for (int n : {5, 2, 9, 5, 64, 200})
        h.Station(PollAnswer(n));
    EXPECT_EQ(h.Tabs(), (QStringList{"M.2", "M.5", "M.9"})) << "64 and above get no tab";
    EXPECT_EQ(h.dlg.Grid()->Module(), h.dlg.FindModule(5)) << "the first tab created is shown";
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(h.dlg.GetTabModule(t), h.dlg.Conversation().Modules()[t].get()) << t;
    h.dlg.TabStrip()->setCurrentIndex(2);
    EXPECT_EQ(h.dlg.Grid()->Module(), h.dlg.FindModule(9));
}

TEST(MonitorWindow, GridRefreshesForTheSelectedModuleOnly) {
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(2));
    h.Station(PollAnswer(5));
    ExListCtrl* grid = h.dlg.Grid();
    ASSERT_EQ(h.dlg.GetSelectedModule()->moduleNumber, 2);

    h.dlg.FindModule(2)->SetCounterValue(1, 0, 0);  // live, but the grid not refreshed
    h.Station(StatusAnswer(2, 0, {}, 0));
    EXPECT_EQ(grid->columnCount(), 1) << "count 0: no Refresh";
    h.Station(StatusAnswer(5, 3, {0x80000007u}));
    EXPECT_EQ(grid->columnCount(), 1) << "another module than the selected one";
    h.Station(StatusAnswer(2, 0, {12}));
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), "12");

    h.dlg.TabStrip()->setCurrentIndex(1);
    EXPECT_EQ(grid->Module(), h.dlg.FindModule(5));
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

TEST(MonitorWindow, ColourChangesAreRepaintedAtOnce) {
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

TEST(MonitorWindow, AgainstTheSimulatorWithRealTimers) {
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
