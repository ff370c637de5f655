// An alarm burst from pontix-sim through the monitor started as a program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "connections/CConnectionManager.h"
#include "connections/ProfileStore.h"
#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/StatusColours.h"
#include "model/AlarmLegend.h"
#include "model/StandingAlarms.h"
#include "monitor/AlarmWatch.h"
#include "monitor/JournalDlg.h"
#include "monitor/LegendDlg.h"
#include "monitor/MainDlg.h"
#include "monitor/StandingAlarmsDlg.h"
#include "platform/SqliteRegistryStore.h"
#include "support/AdminStore.h"
#include "support/Env.h"
#include "support/MonitorHarness.h"
#include "support/PrivateSettings.h"
#include "support/Profiles.h"
#include "support/QtLinkHarness.h"
#include "support/ScriptedConnectionUi.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// --- the program against the simulator ------------------------------------------

TEST(AlarmEndToEnd, ABurstOnAModuleNotOnShowMarksItsTabUntilItClears) {
    ToolProcess sim(PONTIX_SIM_PATH,
                    {"--listen", "127.0.0.1:0", "--modules", "2,5", "--live", "2:0", "--live",
                     "5:3", "--tick-ms", "100", "--burst", "5:3:40:250"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    AdminStore store;
    store.Profiles({{"h29burst", "127.0.0.1", port, false}});
    QProcessEnvironment env = store.Environment();
    env.insert("KOLT_SETTINGS", store.dir.filePath("settings.ini"));
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.start(KOLT_LINEWISE_PATH, {"/Oh29burst"});
    QByteArray trace;
    const auto lines = [&] {
        trace += monitor.readAllStandardError();
        QStringList out;
        for (const QByteArray& line : trace.split('\n')) {
            if (line.startsWith("kolt-linewise: "))
                out << QString::fromUtf8(line.mid(15));
        }
        return out;
    };
    ASSERT_TRUE(WaitFor([&] { return lines().contains("tab: M.2"); }, 15000))
        << trace.toStdString();
    // M.5's stream 4 is asked once a cycle of 32 requests, 16 s.
    ASSERT_TRUE(WaitFor([&] { return lines().contains("alarm: M.5 1"); }, 40000))
        << trace.toStdString();
    ASSERT_TRUE(WaitFor([&] { return lines().contains("alarm: M.5 0"); }, 50000))
        << trace.toStdString();
    const QStringList all = lines();
    EXPECT_LT(all.indexOf("alarm: M.5 1"), all.indexOf("alarm: M.5 0"));
    EXPECT_FALSE(all.contains(QRegularExpression("^grid: M\\.5"))) << "M.2 stays on show";
    monitor.write("close\n");
    EXPECT_TRUE(monitor.waitForFinished(10000));
}

}  // namespace
}  // namespace kolt::test
