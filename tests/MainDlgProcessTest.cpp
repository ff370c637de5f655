// The monitor's window against pontix-sim and custor-sim.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "access/CAccessClient.h"
#include "connections/CConnectionManager.h"
#include "connections/ProfileStore.h"
#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/FitLabel.h"
#include "controls/StatusColours.h"
#include "link/StationRequest.h"
#include "model/CModuleStatus.h"
#include "monitor/CKoltLinewiseApp.h"
#include "monitor/JournalDlg.h"
#include "monitor/LegendDlg.h"
#include "monitor/MainDlg.h"
#include "platform/Cp1251.h"
#include "platform/SqliteRegistryStore.h"
#include "support/ConversationHarness.h"
#include "support/CustorProcess.h"
#include "support/Env.h"
#include "support/MonitorHarness.h"
#include "support/MonitorWindowCases.h"
#include "support/PrivateSettings.h"
#include "support/Profiles.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"
#include "support/ScriptedConnectionUi.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using TestDlg = MainDlg;

TEST(MonitorWindow, AgainstTheSimulatorWithRealTimers) {
    RecordingPrompts prompts;
    // Port 0 leaves the choice to the system, and WaitListening returns the port actually taken.
    // This lets tests run side by side without fixed ports.
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "123456",
                                      "--modules", "7,3", "--live", "3:0-1", "--drop-after", "9"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    TestDlg dlg("127.0.0.1", port, "123456");
    dlg.ConnectStation();
    ASSERT_TRUE(WaitFor([&] { return dlg.TabStrip()->count() == 2; }, 5000));
    EXPECT_EQ(dlg.StatusText(), kConnected);
    // The simulator was given "7,3", but tabs are in order of module number, so M.3 comes first
    // and is the one whose streams are awaited next.
    EXPECT_EQ(dlg.TabStrip()->tabText(0), "M.3");
    // Column 0 holds the captions and each live stream adds one column, so "3:0-1" gives 1 + 2 =
    // 3.
    ASSERT_TRUE(WaitFor([&] { return dlg.Grid()->columnCount() == 3; }, 8000))
        << "two live streams of M.3 in the grid";
    // Only the beginning is compared, because the window appends the time of its data to the text
    // once it has had some.
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText().startsWith(kSearching); }, 5000))
        << "dropped";
    // Nothing is called here to reconnect: the window's own timer has to do it. The two tabs of
    // the first connection are kept and not added a second time.
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText() == kConnected; }, 8000)) << "fresh login";
    EXPECT_EQ(dlg.TabStrip()->count(), 2);

    ToolProcess rejecting(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--reject-login"});
    const quint16 port2 = rejecting.WaitListening();
    TestDlg refused("127.0.0.1", port2, "123456");
    refused.ConnectStation();
    ASSERT_TRUE(WaitFor([&] { return refused.StatusText() == kRejected; }, 5000));
    // The list has recorded since the start of the test, so one entry also shows that the dropped
    // connection of the first window raised no message box.
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST(MonitorStartUp, ReconnectAfterARefusedRightChecksThePermissionAgain) {
    ToolProcess station(PONTIX_SIM_PATH,
                        {"--listen", "127.0.0.1:0", "--password", "424242", "--modules", "3"});
    const quint16 stationPort = station.WaitListening();
    ASSERT_NE(stationPort, 0);
    // The first IsAllowed is refused although the operator has the right.
    CustorProcess custor(
        "operator h5retry password=12345678 rights=18\n"
        "station host=127.0.0.1 port=" +
            QByteArray::number(stationPort) + " password=424242\n",
        {"--deny-first", "1"});
    ASSERT_NE(custor.port, 0);
    StartUp s;
    ASSERT_TRUE(SaveProfiles({Profile("h5retry", "127.0.0.1", custor.port, 1)}, s.store));
    // One password for each of the two times the dialog is expected to open.
    s.ui.passwords = {std::string("12345678"), std::string("12345678")};

    MainDlg dlg(s.manager, "/Oh5retry");
    // A refused permission does not make InitDialog fail. The window stays open without a link,
    // and the reconnect command is the way on from there.
    ASSERT_TRUE(dlg.InitDialog());
    EXPECT_EQ(dlg.StatusText(), QString::fromUtf8("Ошибка при обращению к Custor'у"));
    EXPECT_EQ(s.ui.warnings, (std::vector<std::pair<std::string, std::string>>{
                                 {"У вас нет прав на это действие", "Отказ в доступе"}}));
    EXPECT_EQ(dlg.Link(), nullptr);
    EXPECT_EQ(s.ui.passwordsShown.size(), 1u);
    QAction* reconnect = Command(dlg, MainDlg::kReconnectCommandId);
    ASSERT_TRUE(reconnect->isEnabled());

    reconnect->trigger();
    // Checked straight after the trigger without waiting: the password question and the permission
    // check are over when trigger returns. Only the link to the station needs the event loop.
    EXPECT_EQ(s.ui.passwordsShown.size(), 2u) << "the password dialog, as at start-up";
    EXPECT_EQ(s.ui.warnings.size(), 1u) << "allowed this time";
    EXPECT_EQ(s.ui.listOpenings, 0) << "the same profile, no list";
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusText() == kConnected; }, 8000))
        << dlg.StatusText().toStdString();
    ASSERT_TRUE(WaitFor([&] { return dlg.TabStrip()->count() == 1; }, 8000));
    EXPECT_FALSE(reconnect->isEnabled());
    // The custor's own output shows that the request reached it with this operator and right 18.
    EXPECT_TRUE(custor.sim->Stderr().contains("IsAllowed(h5retry, 18) -> 0"));
}

}  // namespace
}  // namespace kolt::test
