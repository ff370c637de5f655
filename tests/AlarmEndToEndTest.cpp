// Alarm bursts from pontix-sim through the monitor started as a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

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
#include <QTableView>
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
#include "platform/TraceSetting.h"
#include "support/AdminStore.h"
#include "support/Env.h"
#include "support/MonitorHarness.h"
#include "support/PrivateSettings.h"
#include "support/Profiles.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"
#include "support/ScriptedConnectionUi.h"
#include "support/TempDir.h"
#include "support/Utf8Text.h"

namespace kolt::test {
namespace {

// --- the program against the simulator ------------------------------------------

TEST(AlarmEndToEnd, ABurstOnAModuleNotOnShowMarksItsTabUntilItClears) {
    // The simulator counts streams from 0 and the monitor from 1, so 5:3 here is stream 4 of M.5.
    // Port 0 lets the system pick a free port, which WaitListening then reports.
    ToolProcess sim(PONTIX_SIM_PATH,
                    {"--listen", "127.0.0.1:0", "--modules", "2,5", "--live", "2:0", "--live",
                     "5:3", "--tick-ms", "100", "--burst", "5:3:40:250"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    AdminStore store;
    store.Profiles({{"h29burst", "127.0.0.1", port, false}});
    QProcessEnvironment env = store.Environment();
    // Settings go into the test's own folder, so neither the user's settings nor an earlier run
    // can affect the window.
    env.insert("KOLT_SETTINGS", store.dir.filePath("settings.ini"));
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    // The argument is /O followed directly by the profile name.
    monitor.start(KOLT_LINEWISE_PATH, {"/Oh29burst"});
    QByteArray trace;
    // Each read empties the pipe, so the bytes are gathered in trace and split afresh on each
    // call. A line that arrived in two pieces is thus whole the next time. The prefix is 15
    // characters long.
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
    // indexOf finds the first of each, so a clear traced before the raise would pass the wait
    // above but fail here.
    EXPECT_LT(all.indexOf("alarm: M.5 1"), all.indexOf("alarm: M.5 0"));
    EXPECT_FALSE(all.contains(QRegularExpression("^grid: M\\.5"))) << "M.2 stays on show";
    // The monitor takes commands on standard input; this one asks it to close by itself, and the
    // wait checks that it does.
    monitor.write("close\n");
    EXPECT_TRUE(monitor.waitForFinished(10000));
}

// Standard error into a file while it lives, for the trace of the window
// run in this process.
class CapturedStderr {
public:
    // The flush sends text already buffered to the old target, not into the file. dup keeps that
    // target for the destructor. dup2 then changes the descriptor itself, so output that bypasses
    // stdio is caught too, and the file stays open through it after fd is closed.
    explicit CapturedStderr(QString path) : path(std::move(path)) {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int fd =
            open(this->path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    // Flushes first, while the descriptor still leads to the file, and then puts the old target
    // back.
    ~CapturedStderr() {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    // The trace lines so far, without the program's prefix.
    QStringList Lines() const {
        // Without this flush, lines still in the stdio buffer would be missing. The file is opened
        // anew for reading, which leaves the write position alone.
        std::fflush(stderr);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QStringList out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("kolt-linewise: "))
                out << QString::fromUtf8(line.mid(15));
        }
        return out;
    }
    // Gives the latest line with that prefix, or an empty string when there is none. The prefix
    // becomes part of a regular expression unescaped, so it must not hold characters with a
    // meaning there.
    QString Last(const QString& prefix) const {
        const QStringList lines = Lines().filter(QRegularExpression("^" + prefix));
        return lines.isEmpty() ? QString() : lines.back();
    }

private:
    QString path;
    int saved = -1;
};

// The watch of an engineer whose window is behind another: a burst on a
// module not on show, unseen until acknowledged; then the station gone.
TEST(AlarmEndToEnd, AnUnseenBurstStandsUntilAcknowledgedAndALostStationAsksForAttention) {
    TempDir dir;
    // Must be set before the first call of TraceEnabled in this process, because the answer is
    // kept from then on.
    ScopedEnv trace("KOLT_TRACE", "1");
    ASSERT_TRUE(TraceEnabled()) << "read once: run in a process of its own, as ctest does";
    CapturedStderr err(QString::fromStdString(dir.File("stderr.txt")));
    // Seed 3 has no burst of its own on either live stream in the first 100 s:
    // LOS, AIS and LFA of M.5's stream 4 stand from 2 s to 21.5 s, and only they.
    ToolProcess sim(PONTIX_SIM_PATH,
                    {"--listen", "127.0.0.1:0", "--modules", "2,5", "--live", "2:0", "--live",
                     "5:3", "--seed", "3", "--tick-ms", "250", "--burst", "5:3:8:80"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    PrivateSettings settings;
    const std::string journal = dir.File("journal.sqlite");
    // Set before the dialog is made, so that its journal is the file that kolt-admin exports
    // further down.
    ScopedEnv journalSetting("KOLT_JOURNAL", journal);
    SqliteRegistryStore store{dir.File("registry.sqlite")};
    ScriptedUi ui;
    CConnectionManager manager{store};
    manager.SetUi(&ui);
    ASSERT_TRUE(SaveProfiles({Profile("h35watch", "127.0.0.1", port)}, store));
    RecordingPrompts prompts;
    MainDlg dlg(manager, "/Oh35watch");
    ASSERT_TRUE(dlg.InitDialog());
    dlg.show();
    // A second window takes the focus from the monitor. Unless it is really active, the alarm
    // would be raised in front of its viewer and the checks for attention and an unseen tab would
    // mean nothing.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // A reference to the live list inside the dialog, so each Find below sees the current state.
    const StandingAlarms& list = dlg.Watch().List();
    // Module 5, stream 4 and the counter exported as LOS.
    const AlarmKey los = AlarmKey::Counter(5, 4, 4);
    ExTabCtrl* tabs = dlg.TabStrip();
    // Looks the tab up by its label on each call, since its place in the strip is not assumed.
    // Without such a tab it returns a default look.
    const auto m5 = [&] {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == "M.5")
                return tabs->LookOf(i);
        }
        return ExTabCtrl::TabLook{};
    };

    // M.5's stream 4 is asked once a cycle of its requests, up to 16 s.
    ASSERT_TRUE(WaitFor(
        [&] { return list.Find(los) && list.Find(los)->state == AlarmState::Unacknowledged; },
        30000))
        << err.Lines().join('\n').toStdString();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "M.2") << "M.2 stays on show";
    EXPECT_GE(dlg.AttentionRequests(), 1);
    EXPECT_TRUE(err.Lines().contains("attention: M.5, sound")) << "the raise asks for attention";
    EXPECT_EQ(m5().seen, ExTabCtrl::AlarmSeen::Unseen);

    // An alarm that clears unacknowledged stays in the list, so Find needs no null test here. The
    // burst ends at 21.5 s and the next question may take 16 s more, 37.5 s from the start at the
    // latest.
    ASSERT_TRUE(
        WaitFor([&] { return list.Find(los)->state == AlarmState::ClearedUnacknowledged; }, 40000))
        << err.Lines().join('\n').toStdString();
    dlg.FlushJournal();
    EXPECT_EQ(err.Last("standing: "), "standing: 3, unacknowledged: 3")
        << "LOS, AIS and LFA cleared, none seen";
    // The tab keeps two separate facts: how many alarms stand now, and whether one has gone
    // unseen. The first falls to 0 by itself, the second waits for the acknowledgement.
    EXPECT_EQ(m5().alarms, 0) << "no flag stands";
    EXPECT_EQ(m5().seen, ExTabCtrl::AlarmSeen::Unseen) << "yet the tab stays marked";

    // The engineer is back: Ctrl+Shift+K, and Enter takes the note as it is.
    dlg.activateWindow();
    // The shortcut is sent to the dialog, which must be the active window for it to act.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // Set before the key press, because the question is asked and answered while the key is
    // handled.
    prompts.textAnswer = U("");
    QTest::keyClick(&dlg, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // One question serves all three alarms, as the count of 0 below confirms.
    ASSERT_EQ(prompts.textQuestions.size(), 1u);
    // Also needed for the export below: another process reads the journal file, so the
    // acknowledgement must have been written by then.
    dlg.FlushJournal();
    EXPECT_EQ(list.Find(los), nullptr) << "acknowledged and cleared: gone";
    EXPECT_EQ(m5().seen, ExTabCtrl::AlarmSeen::None) << "the mark goes";
    EXPECT_EQ(err.Last("standing: "), "standing: 0, unacknowledged: 0");

    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KOLT_JOURNAL", QString::fromStdString(journal));
    admin.setProcessEnvironment(env);
    admin.start(KOLT_ADMIN_PATH, {"journal", "export", "--module", "5", "--format", "jsonl"});
    ASSERT_TRUE(admin.waitForFinished(10000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    const QString exported = QString::fromUtf8(admin.readAllStandardOutput());
    // The operator on record is the name of the connection profile, and the stream is numbered
    // from 1 as in the window.
    EXPECT_TRUE(
        exported.contains("\"event\":\"acknowledged\",\"module\":5,\"stream\":4,"
                          "\"counter\":\"LOS\",\"operator\":\"h35watch\""))
        << exported.toStdString();

    // The station goes: the title and attention, the engineer elsewhere again.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Title and count are taken before the simulator is killed. The title can then be compared
    // exactly, and an attention request for the lost link is told apart from those for the burst.
    const QString title = dlg.windowTitle();
    const int asked = dlg.Watch().AttentionRequests();
    sim.process.kill();
    // Waits for both signs together, so that neither is checked before it has had time to appear.
    EXPECT_TRUE(WaitFor(
        [&] {
            return dlg.windowTitle().startsWith(U("НЕТ СВЯЗИ — ")) &&
                   dlg.Watch().AttentionRequests() > asked;
        },
        10000))
        << err.Lines().join('\n').toStdString();
    // Comparing the whole title shows that the warning was put in front once and that the rest is
    // unchanged.
    EXPECT_EQ(dlg.windowTitle(), U("НЕТ СВЯЗИ — ") + title);
    EXPECT_TRUE(err.Lines().contains("alarm: link lost"));
    EXPECT_TRUE(err.Lines().contains("attention: standing alarms, sound"));
}

}  // namespace
}  // namespace kolt::test
