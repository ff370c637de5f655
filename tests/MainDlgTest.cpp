/*
 * Drives the monitor's MainDlg over scripted sockets and reads back what it shows: status line,
 * tabs, grid, colours, focus, prompts and window places. Station bytes are fed in by the harness
 * and most timers are fired by calling OnTimer, so a test decides the order of events itself. A
 * usual path is login, a PollAnswer that creates a module's tab, then StatusAnswers that fill the
 * grid. Tests that touch stored settings use a private file, and changes made to the whole process
 * are undone at the end of the test.
 */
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

using Harness = MonitorHarness;

const QString kConnecting = QString::fromUtf8("Подключение...");
const QString kLoggingIn = QString::fromUtf8("Переход в двоичный режим...");

TEST(MonitorWindow, GridRowsCarryTheCounterCaptions) {
    Harness h;
    ExListCtrl* grid = h.dlg.Grid();
    ASSERT_EQ(grid->rowCount(), 20);
    ASSERT_EQ(grid->columnCount(), 1);
    // Samples from the 20 rows. The texts are compared exactly, including the two spaces in rows 2
    // and 8.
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
    // The samples above leave 15 rows unchecked; a caption used for two rows would make this set
    // smaller than 20.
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
    // There must be something waiting, or the empty queue after the close would prove nothing.
    ASSERT_GT(h.dlg.SendQueueSize(), 0u);
    FakeSocket::Shared& socket = h.Current();
    const size_t sent = socket.sent.size();
    // Remembered before the close, so that the null listener afterwards is known to be a change
    // and not the state it had all along.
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
    // The dialog object still exists although its grid and tab strip are gone. A timer tick or a
    // command arriving late must therefore cope with null controls and a null link, and must
    // neither send nor open a second socket.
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
    // Timers 1, 2 and 4 run only while connected. A lost link stops them and starts timer 3, the
    // one for the next attempt. A refused password stops them all, since repeating the same
    // password would not help.
    EXPECT_EQ(h.Running(), (std::vector<int>{1, 2, 4})) << "the window's timers run";
    EXPECT_EQ(h.dlg.TimerInterval(4), 500);
    h.Closed();
    EXPECT_EQ(h.dlg.StatusText(), kSearching);
    EXPECT_EQ(h.Running(), std::vector<int>{3});

    // Stands in for the expiry of the reconnect timer: it starts the next attempt, which Connected
    // and Answer then carry on.
    h.dlg.OnTimer(3);
    h.Connected();
    EXPECT_TRUE(h.prompts.shown.empty());
    h.Answer("BINARYMODE-ER\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kRejected);
    EXPECT_TRUE(h.Running().empty());
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text, QString::fromUtf8("Неправильный пароль"));
    EXPECT_EQ(h.prompts.shown[0].caption, "kolt_monitor_tests");
    EXPECT_EQ(h.prompts.shown[0].owner, &h.dlg);
    EXPECT_EQ(h.prompts.shown[0].icon, IPrompts::Icon::None);
}

TEST(MonitorWindow, TheStatusLineDrawsTheRefusalWhole) {
    Harness h;
    h.dlg.show();
    // The smallest size the window allows is the hardest case for the longest text.
    h.dlg.resize(h.dlg.minimumSize());
    h.dlg.ConnectStation();
    h.Connected();
    h.Answer("BINARYMODE-ER\r\n");
    ASSERT_EQ(h.dlg.StatusText(), kRejected);
    auto* line = h.dlg.findChild<FitLabel*>(QString::number(MainDlg::kStatusLineId));
    ASSERT_NE(line, nullptr);
    // A precondition of the test. If the text fitted in the window's own font, the label would not
    // have to adapt and the checks below would pass without testing anything.
    ASSERT_GT(QFontMetrics(line->font()).horizontalAdvance(kRejected), line->TextRoom())
        << "the least window is too narrow for it in the window's font";
    // Grabbing makes the label paint itself now, and Drawn tells what that painting used. The
    // width is then measured in the font really drawn with, which has to differ from the window's
    // font to fit.
    line->grab();
    EXPECT_TRUE(line->Drawn().whole);
    EXPECT_EQ(line->Drawn().text, kRejected) << "byte for byte";
    EXPECT_LE(QFontMetrics(line->Drawn().font).horizontalAdvance(kRejected), line->TextRoom());
    EXPECT_EQ(line->toolTip(), kRejected);
}

TEST(MonitorWindow, TabsFollowTheAnnouncedModules) {
    Harness h;
    h.LoggedIn();
    // Module 5 is announced twice and gets one tab. Tabs are sorted by number, not by arrival:
    // after 5, 2, 9 the strip reads 2, 5, 9.
    for (int n : {5, 2, 9, 5, 64, 200})
        h.Station(PollAnswer(n));
    EXPECT_EQ(h.Tabs(), (QStringList{"M.2", "M.5", "M.9"})) << "64 and above get no tab";
    // M.5 moved from index 0 to index 1 when M.2 was inserted before it. The selection must follow
    // the module and not the index.
    EXPECT_EQ(h.dlg.Grid()->Module(), h.dlg.FindModule(5)) << "the first tab created is shown";
    // Tab t and entry t of the conversation's module list must be the same object, because the
    // strip and the list are matched by index.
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

    // Changes the model behind the grid's back. From now on a refresh would show a second column,
    // so a column count still at 1 proves that no refresh took place.
    h.dlg.FindModule(2)->SetCounterValue(1, 0, 0);  // live, but the grid not refreshed
    h.Station(StatusAnswer(2, 0, {}, 0));
    EXPECT_EQ(grid->columnCount(), 1) << "count 0: no Refresh";
    h.Station(StatusAnswer(5, 3, {0x80000007u}));
    EXPECT_EQ(grid->columnCount(), 1) << "another module than the selected one";
    // The first answer with data for the selected module. It refreshes the grid: the caption
    // column and one live stream.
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

    // Counting repaints catches the opposite mistake to ExpectLooksShown: repainting the whole
    // grid would also leave every look up to date, but would raise this count by more than one.
    const int cells = h.dlg.Grid()->LookRepaints();
    // The top bit is a flag and the remaining bits are the count. The cell still reads 7 and only
    // its colour changes, so a comparison of texts alone would not notice it.
    h.Station(StatusAnswer(2, 0, {7 | 0x80000000u, 0, 0}));  // raised LOS, same count
    ExpectLooksShown(h, "flag only");
    EXPECT_EQ(h.dlg.Grid()->LookRepaints(), cells + 1) << "that one cell, and only it";

    const int tabRepaints = h.dlg.TabStrip()->LookRepaints();
    h.Station(StatusAnswer(5, 0, {}));  // count 0: module 5 is now reported last
    ExpectLooksShown(h, "count-0 reply moves the last reported module");
    // The marker of the last reported module leaves M.2 and goes to M.5, so exactly two tabs
    // change their colour.
    EXPECT_EQ(h.dlg.TabStrip()->LookRepaints(), tabRepaints + 2) << "M.2 and M.5";

    // Polls without an answer in between are counted as missed. After seven of them M.2 has no
    // live stream left, and its cells change colour without a byte having arrived.
    for (int poll = 0; poll < 7; ++poll)
        h.dlg.Poll();
    ASSERT_TRUE(h.dlg.FindModule(2)->HasNoLiveStream());
    ExpectLooksShown(h, "no data after the seventh missed poll");
    h.Station(StatusAnswer(2, 1, {1}));
    ExpectLooksShown(h, "data again, the last-stream marker moved");
}

// --- the window for all-day use ------------------------------------------------

constexpr uint32_t kFlag = 0x80000000u;

// Controls carry their numeric id as object name, so they are looked up by its decimal text. The
// result is null if there is no such button.
QPushButton* ResetButton(MainDlg& dlg) {
    return dlg.findChild<QPushButton*>(QString::number(MainDlg::kResetButtonId));
}

// A shown, active window over scripted links with modules 2, 5 and 9, M.2
// with four live streams on show.
struct ActiveHarness : Harness {
    PrivateSettings settings;
    // Whether the window really became active. ASSERT cannot be used in a constructor, so the
    // result is kept and each test asserts it first; key and focus checks mean nothing in an
    // inactive window.
    bool active = false;
    ActiveHarness() {
        dlg.show();
        dlg.activateWindow();
        active = QTest::qWaitForWindowActive(&dlg);
        LoggedIn();
        for (int m : {2, 5, 9})
            Station(PollAnswer(m));
        // Streams 0 to 3 become columns 1 to 4, so with the captions the grid has the five columns
        // that the first keyboard test expects.
        for (uint8_t s = 0; s < 4; ++s)
            Station(StatusAnswer(2, s, {kFlag | 7, 0, 3}));
    }
    QWidget* Focus() const { return QApplication::focusWidget(); }
    // Needs a selected module, so it may be called only while there is at least one tab.
    int Module() { return dlg.GetSelectedModule()->moduleNumber; }
};

TEST(MonitorKeyboard, TabWalksTheControlsArrowsTheGridAndModulesSwitchFromAnywhere) {
    ActiveHarness h;
    ASSERT_TRUE(h.active);
    ExTabCtrl* tabs = h.dlg.TabStrip();
    ExListCtrl* grid = h.dlg.Grid();
    QPushButton* reset = ResetButton(h.dlg);
    ASSERT_EQ(grid->columnCount(), 5);
    // Tab goes strip, grid, reset button and back to the strip; Shift+Tab goes the other way. The
    // checks use the widget that has the focus, so a wrong step also shows in those after it.
    tabs->setFocus();
    ASSERT_EQ(h.Focus(), tabs);

    QTest::keyClick(h.Focus(), Qt::Key_Tab);
    EXPECT_EQ(h.Focus(), grid);
    // A start away from the edges, so that both arrows have room: (3, 1) becomes (4, 1) with Down
    // and (4, 2) with Right.
    grid->setCurrentCell(3, 1);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentRow(), 4) << "the arrows move inside the grid";
    EXPECT_EQ(grid->currentColumn(), 2);
    QTest::keyClick(h.Focus(), Qt::Key_Tab);
    EXPECT_EQ(h.Focus(), reset) << "one Tab leaves the grid, however many cells it has";
    QTest::keyClick(h.Focus(), Qt::Key_Tab);
    EXPECT_EQ(h.Focus(), tabs) << "round to the strip";
    QTest::keyClick(h.Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(h.Focus(), reset);
    QTest::keyClick(h.Focus(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(h.Focus(), grid);

    // From each control, each key, round the strip's ends.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> modules;  // after each of three presses, from M.2
    };
    // With three modules, three presses lead once round and back to M.2, which every case needs as
    // its start. Forward the order is 5, 9, 2 and backward 9, 5, 2, so each direction also crosses
    // an end of the strip.
    const Case cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, {5, 9, 2}},
        {Qt::Key_PageDown, Qt::ControlModifier, {5, 9, 2}},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {9, 5, 2}},
        {Qt::Key_PageUp, Qt::ControlModifier, {9, 5, 2}},
    };
    for (QWidget* from : std::initializer_list<QWidget*>{tabs, grid, reset}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                QString("from %1, key %2").arg(from->objectName()).arg(c.key).toStdString());
            ASSERT_EQ(h.Module(), 2);
            from->setFocus();
            for (int expected : c.modules) {
                // The key is sent to the control that has the focus. The grid has uses of its own
                // for Tab and the page keys, so with Ctrl they must reach the window's module
                // switching instead of moving a cell.
                QTest::keyClick(from, c.key, c.modifiers);
                EXPECT_EQ(h.Module(), expected);
                EXPECT_EQ(grid->Module(), h.dlg.FindModule(expected)) << "the grid follows";
            }
            EXPECT_EQ(h.Focus(), from) << "the focus stays";
        }
    }
}

TEST(MonitorKeyboard, NoModuleOrOneTheKeysStayHarmlessAndANewTabLeavesTheFocus) {
    PrivateSettings settings;
    Harness h;
    h.dlg.show();
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    h.LoggedIn();
    ExTabCtrl* tabs = h.dlg.TabStrip();
    ExListCtrl* grid = h.dlg.Grid();
    QPushButton* reset = ResetButton(h.dlg);
    const auto focus = [] { return QApplication::focusWidget(); };
    grid->setFocus();
    ASSERT_EQ(focus(), grid);
    // With no tab there is nothing to switch to: the keys must neither add a tab nor let Ctrl+Tab
    // through as a plain Tab, which would move the focus.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_PageDown, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_PageUp, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        QTest::keyClick(grid, key, modifiers);
        EXPECT_EQ(tabs->count(), 0);
        EXPECT_EQ(focus(), grid);
    }
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(focus(), reset);
    // Two presses lead from the button by way of the strip back to the grid. The control in
    // between is not checked here, only that the round closes.
    QTest::keyClick(reset, Qt::Key_Tab);
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), grid) << "round, with or without tabs";

    h.Station(PollAnswer(2));
    EXPECT_EQ(focus(), grid) << "the first tab takes no focus";
    EXPECT_EQ(grid->Module(), h.dlg.FindModule(2));
    // With a single tab the next and the previous module are that same one, so each key leaves M.2
    // selected.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_PageDown, Qt::Key_PageUp}) {
        QTest::keyClick(grid, key, Qt::ControlModifier);
        EXPECT_EQ(h.dlg.GetSelectedModule()->moduleNumber, 2);
    }
    // A second tab must not take the focus either. From here on the same key does move, which
    // shows that the keys above had no effect for want of a module and not because they were dead.
    h.Station(PollAnswer(5));
    EXPECT_EQ(focus(), grid);
    QTest::keyClick(grid, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(h.dlg.GetSelectedModule()->moduleNumber, 5);
    EXPECT_EQ(grid->Module(), h.dlg.FindModule(5));
}

TEST(MonitorKeyboard, TheTabStripShowsKeyboardFocus) {
    ActiveHarness h;
    ASSERT_TRUE(h.active);
    ExTabCtrl* tabs = h.dlg.TabStrip();
    const QRect current = tabs->tabRect(tabs->currentIndex());
    h.dlg.Grid()->setFocus();
    // The same rectangle is grabbed with and without the focus, so any difference between the
    // pictures comes from the focus alone.
    const QImage without = tabs->grab(current).toImage();
    tabs->setFocus();
    const QImage with = tabs->grab(current).toImage();
    EXPECT_NE(with, without) << "the current tab is drawn otherwise with the focus";
    // M.2 is current and the first of three tabs, so there is a tab after it. Its picture must not
    // depend on the focus.
    const QRect other = tabs->tabRect(tabs->currentIndex() + 1);
    const QImage otherWith = tabs->grab(other).toImage();
    h.dlg.Grid()->setFocus();
    EXPECT_EQ(tabs->grab(other).toImage(), otherWith) << "only the current tab shows it";
}

TEST(MonitorKeyboard, MenuShortcutsResetOnlyByItsAcceleratorEnterAndEscNothing) {
    ActiveHarness h;
    ASSERT_TRUE(h.active);
    const std::pair<int, const char*> shortcuts[] = {
        {MainDlg::kJournalCommandId, "Ctrl+J"},
        {MainDlg::kOverviewCommandId, "Ctrl+O"},
        {MainDlg::kSnapshotCommandId, "Ctrl+S"},
        {MainDlg::kSnapshotAllCommandId, "Ctrl+Shift+S"},
        {MainDlg::kAboutCommandId, "F1"},
        {MainDlg::kReconnectCommandId, "F5"},
        {MainDlg::kAcknowledgeCommandId, "Ctrl+K"},
        {MainDlg::kAcknowledgeAllCommandId, "Ctrl+Shift+K"},
        {MainDlg::kStandingAlarmsCommandId, "F9"},
    };
    QStringList bound;
    // Gathers the shortcuts of all the window's actions instead of looking up the listed ones, so
    // one that was added without being entered in the table fails as well. Both lists are sorted
    // because the order of the children is of no interest.
    for (QAction* a : h.dlg.findChildren<QAction*>()) {
        if (!a->shortcut().isEmpty())
            bound << a->objectName() + "=" + a->shortcut().toString();
    }
    QStringList expected;
    for (const auto& [id, keys] : shortcuts)
        expected << QString::number(id) + "=" + keys;
    bound.sort();
    expected.sort();
    EXPECT_EQ(bound, expected) << "these and no other menu shortcut";

    h.dlg.Grid()->setFocus();
    QTest::keyClick(h.Focus(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_NE(h.dlg.JournalWindow(), nullptr);
    EXPECT_TRUE(h.dlg.JournalWindow()->isVisible());
    // The journal is a window of its own and may have become the active one. It is closed and the
    // main window made active again, or the next keys would not reach the grid.
    h.dlg.JournalWindow()->close();
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    h.dlg.Grid()->setFocus();
    QTest::keyClick(h.Focus(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(h.Focus(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(h.prompts.saveQuestions.size(), 2u) << "the two snapshots asked for a file";
    // The first question names the selected module, M.2. The second is for the snapshot of all
    // modules and must not name it.
    EXPECT_TRUE(h.prompts.saveQuestions[0].contains("M.2"));
    EXPECT_FALSE(h.prompts.saveQuestions[1].contains("M.2"));

    QString modal;
    // F1 opens a modal dialog, and keyClick would not return until it is closed. The timer is
    // queued beforehand and runs in the dialog's own event loop, where it notes the title and
    // closes the dialog.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            modal = w->windowTitle();
            w->close();
        }
    });
    QTest::keyClick(h.Focus(), Qt::Key_F1);
    EXPECT_EQ(modal, QString::fromUtf8("О программе"));

    // The reset: its accelerator only; Enter and Esc, also on the button, do
    // nothing.
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    ResetButton(h.dlg)->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(h.Focus(), key);
    EXPECT_TRUE(h.prompts.questions.empty());
    EXPECT_TRUE(h.dlg.isVisible());
    h.dlg.Grid()->setFocus();
    EXPECT_EQ(ResetButton(h.dlg)->shortcut().toString(), QString::fromUtf8("Alt+С"));
    const auto es = static_cast<Qt::Key>(QChar(u'С').unicode());
    // The letter is Cyrillic and is given both as key code and as text. It goes to the control
    // with the focus, as a typed key would.
    QTest::sendKeyEvent(QTest::Press, h.Focus(), es, QString(QChar(u'С')), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, h.Focus(), es, QString(QChar(u'С')), Qt::AltModifier);
    // "&Справка" has the same letter: the first press goes to the button.
    EXPECT_EQ(h.Focus(), ResetButton(h.dlg));
    EXPECT_TRUE(h.prompts.questions.empty());
    QTest::keyClick(h.Focus(), Qt::Key_Space);
    ASSERT_EQ(h.prompts.questions.size(), 1u) << "Space presses it, and it asks";
    EXPECT_EQ(h.prompts.questions[0].text,
              QString::fromUtf8("Сбросить счётчики всех модулей станции?"));
}

TEST(MonitorWindow, ResetAsksFirstThenSendsAndSaysSo) {
    PrivateSettings settings;
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(2));
    // The login has already sent something, so what the reset sends is counted from here.
    const size_t before = h.Sent().size();
    QPushButton* reset = ResetButton(h.dlg);

    // The answer the recorded question box will give, here a No. It has to be set before the
    // click, because the question is asked and answered while the click is handled.
    h.prompts.answer = false;
    QTest::mouseClick(reset, Qt::LeftButton);
    ASSERT_EQ(h.prompts.questions.size(), 1u);
    EXPECT_EQ(h.prompts.questions[0].text,
              QString::fromUtf8("Сбросить счётчики всех модулей станции?"));
    EXPECT_EQ(h.prompts.questions[0].owner, &h.dlg);
    EXPECT_EQ(h.Sent().size(), before) << "No: nothing sent";
    EXPECT_EQ(h.dlg.StatusText(), kConnected);

    h.prompts.answer = true;
    QTest::mouseClick(reset, Qt::LeftButton);
    // One more message, and it is the reset request exactly as it goes over the wire.
    ASSERT_EQ(h.Sent().size(), before + 1);
    EXPECT_EQ(h.Sent().back(), Wire(StationRequest::Reset()));
    // The time depends on when the test runs, so only its form is checked. The anchors make sure
    // that nothing follows it.
    const QRegularExpression sent(
        QString::fromUtf8("^Подключен — сброс счётчиков отправлен в \\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(sent.match(h.dlg.StatusText()).hasMatch()) << h.dlg.StatusText().toStdString();
    h.Closed();
    EXPECT_TRUE(h.dlg.StatusText().startsWith(kSearching)) << "the link's next state replaces it";
}

// The colours the grid's cell (row 0, column 1) and M.2's tab were asked
// to paint with, and what the window paints there.
struct Looks {
    ExListCtrl::CellLook cell;
    ExTabCtrl::TabLook tab;
    QRgb cellPixel;
};

Looks LooksOf(Harness& h) {
    ExListCtrl* grid = h.dlg.Grid();
    const QRect r = grid->visualRect(grid->model()->index(0, 1));
    // Takes the pixel from a real painting of the grid, so a look that is computed correctly but
    // not painted is noticed too. The point lies two pixels inside the cell's corner, where the
    // digits do not reach the fill.
    const QImage shot = grid->viewport()->grab().toImage();
    EXPECT_TRUE(grid->ShownLook(0, 1) == grid->LookOf(0, 1)) << "repainted";
    EXPECT_TRUE(h.dlg.TabStrip()->ShownLook(0) == h.dlg.TabStrip()->LookOf(0)) << "repainted";
    return {grid->LookOf(0, 1), h.dlg.TabStrip()->LookOf(0), shot.pixel(r.left() + 2, r.top() + 2)};
}

TEST(MonitorWindow, OldDataLooksOldFromTheDropToTheNextLogin) {
    PrivateSettings settings;
    Harness h;
    h.dlg.ConnectStation();
    EXPECT_EQ(h.dlg.StatusText(), kConnecting) << "no data yet: the text as it is";
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    h.Station(PollAnswer(2));
    h.Station(StatusAnswer(2, 0, {kFlag | 7}));
    h.Station(StatusAnswer(2, 1, {0}));  // M.2 last reported, with live streams
    ASSERT_TRUE(h.dlg.LastReply().isValid());
    const Looks live = LooksOf(h);
    // The state before the drop is pinned down first. Comparing only before and after would also
    // pass if the colours had been wrong from the start.
    EXPECT_EQ(live.cell.background, QColor(colours::kFlagSetFill));
    EXPECT_EQ(live.cellPixel, colours::kFlagSetFill);
    EXPECT_EQ(live.tab.fill, QColor(colours::kLastModuleFill));
    EXPECT_FALSE(h.dlg.Grid()->Stale());
    EXPECT_EQ(h.dlg.StatusText(), kConnected);

    // Taken once, before the drop. Every later status text must show this same time, because no
    // station data arrives after it; the accepted login further down does not count as data.
    const QString stamp = h.dlg.LastReply().toString("HH:mm:ss");
    const QString suffix = QString::fromUtf8(" — данные от ") + stamp;
    h.Closed();
    EXPECT_EQ(h.dlg.StatusText(), kSearching + suffix);
    const Looks dropped = LooksOf(h);
    EXPECT_TRUE(h.dlg.Grid()->Stale());
    EXPECT_TRUE(h.dlg.TabStrip()->Stale());
    // Greyed is applied to the same base colour that the live cell used, so a raised flag can
    // still be told from a cleared one while the data is old.
    EXPECT_EQ(dropped.cell.background, colours::Greyed(colours::kFlagSetFill));
    EXPECT_NE(dropped.cell.background, live.cell.background);
    EXPECT_EQ(dropped.cellPixel, colours::Greyed(colours::kFlagSetFill).rgb()) << "painted so";
    EXPECT_EQ(dropped.tab.fill, colours::Greyed(colours::kLastModuleFill));
    EXPECT_EQ(h.dlg.Grid()->item(0, 1)->text(), "7") << "the values stay readable";

    h.dlg.OnTimer(3);
    EXPECT_EQ(h.dlg.StatusText(), kConnecting + suffix);
    h.Connected();
    EXPECT_EQ(h.dlg.StatusText(), kLoggingIn + suffix);
    // A connection alone does not freshen the data: the grid stays grey through connecting and
    // logging in and gets its colours back with the accepted login.
    EXPECT_TRUE(h.dlg.Grid()->Stale()) << "grey until the login";
    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kConnected);
    const Looks again = LooksOf(h);
    EXPECT_FALSE(h.dlg.Grid()->Stale());
    EXPECT_TRUE(again.cell == live.cell);
    EXPECT_EQ(again.cellPixel, live.cellPixel);
    EXPECT_TRUE(again.tab == live.tab);

    // The second drop ends in a refused password instead of a login. That state is not left by
    // itself, so the old data must stay marked as old in it.
    h.Closed();
    h.dlg.OnTimer(3);
    h.Connected();
    h.Answer("BINARYMODE-ER\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kRejected + suffix) << "a rejected login, still the old data";
    EXPECT_TRUE(h.dlg.TabStrip()->Stale());
}

TEST(MonitorWindow, TheCaptionColumnWidensByItsHeaderEdgeAndIsRemembered) {
    PrivateSettings settings;
    {
        Harness h;
        h.dlg.show();
        ExListCtrl* grid = h.dlg.Grid();
        EXPECT_EQ(grid->CaptionWidth(), 100) << "by default";
        QHeaderView* header = grid->horizontalHeader();
        QWidget* target = header->viewport();
        const int y = header->height() / 2;
        // One pixel inside the right edge of the caption column, where the header takes a press as
        // the start of a resize and not as a click on the section.
        const QPoint edge(header->sectionViewportPosition(0) + grid->CaptionWidth() - 1, y);
        // A move event has no button of its own and tells only which are held, so the first button
        // argument is NoButton for it.
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, target->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        };
        send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
        send(QEvent::MouseMove, edge + QPoint(80, 0), Qt::LeftButton);
        // Offsets count from the press and do not add up: after moves to 80 and 150 the width is
        // 100 + 150 = 250, not 330.
        send(QEvent::MouseMove, edge + QPoint(150, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, edge + QPoint(150, 0), Qt::NoButton);
        EXPECT_EQ(grid->CaptionWidth(), 250) << "dragged 150 px wider";
    }
    Harness next;
    EXPECT_EQ(next.dlg.Grid()->CaptionWidth(), 250) << "the next window, for the same user";

    // A width from the settings file is held to bounds, a bad one ignored.
    const std::pair<QVariant, int> stored[] = {
        {QVariant(5), 24}, {QVariant(5000), 1000}, {QVariant("wide"), 100}, {QVariant(140), 140}};
    for (const auto& [value, width] : stored) {
        // The temporary object writes its change when it is destroyed at the end of the statement,
        // so the window made next already reads the new value.
        QSettings(QString::fromStdString(settings.File()), QSettings::IniFormat)
            .setValue("Grid/CaptionWidth", value);
        Harness h;
        EXPECT_EQ(h.dlg.Grid()->CaptionWidth(), width) << value.toString().toStdString();
    }
}

TEST(MonitorWindow, TheLegendShowsTheColoursTheControlsPaint) {
    PrivateSettings settings;
    Harness h;
    h.LoggedIn();
    h.Station(PollAnswer(2));
    h.Station(PollAnswer(5));
    h.Station(PollAnswer(9));
    // Sets up one example of each look: on M.5 a set flag in row 0 and a cleared one in row 1, M.9
    // with data, and M.2 with none. The last answer makes M.5 the last module and its second
    // stream the last stream.
    h.Station(StatusAnswer(5, 0, {kFlag | 1, 2}));
    h.Station(StatusAnswer(9, 0, {1}));
    h.Station(StatusAnswer(9, 1, {1}));
    h.Station(StatusAnswer(5, 1, {0}));  // last: M.5, stream 2
    Command(h.dlg, MainDlg::kLegendCommandId)->trigger();
    LegendDlg* legend = h.dlg.LegendWindow();
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_EQ(legend->windowTitle(), QString::fromUtf8("Обозначения"));
    // Returns a pair, so ASSERT cannot be used in it. A label that is not found fails the EXPECT
    // and then yields invalid colours, which spares the test a null pointer.
    const auto sample = [&](int id) {
        auto* label = legend->findChild<QLabel*>(QString::number(id));
        EXPECT_NE(label, nullptr) << id;
        return label ? std::pair{label->palette().color(QPalette::WindowText),
                                 label->palette().color(QPalette::Window)}
                     : std::pair<QColor, QColor>{};
    };
    ExListCtrl* grid = h.dlg.Grid();
    ExTabCtrl* tabs = h.dlg.TabStrip();
    // Cells are read from the selected module, so M.5 must be chosen first. Its streams 0 and 1
    // are columns 1 and 2.
    tabs->setCurrentIndex(1);  // M.5: streams 1 and 2
    const auto cell = [&](int row, int column) {
        const ExListCtrl::CellLook look = grid->LookOf(row, column);
        return std::pair{look.text, look.background.value_or(QColor())};
    };
    const auto tab = [&](int index) {
        const ExTabCtrl::TabLook look = tabs->LookOf(index);
        return std::pair{look.text, look.fill.value_or(QColor())};
    };
    EXPECT_EQ(sample(LegendDlg::kFlagSetSampleId), cell(0, 1));
    EXPECT_EQ(sample(LegendDlg::kFlagClearSampleId), cell(1, 1));
    EXPECT_EQ(sample(LegendDlg::kLastStreamSampleId), cell(19, 2));
    EXPECT_EQ(sample(LegendDlg::kLastModuleSampleId), tab(1));
    EXPECT_EQ(sample(LegendDlg::kSilentTabSampleId), tab(0)) << "M.2 never sent data";
    // Only the text colour is compared for the plain tab; the other samples are compared in text
    // colour and fill.
    EXPECT_EQ(sample(LegendDlg::kPlainTabSampleId).first, tab(2).first);
    // M.9 has had data, so it is marked by hand to get the look of a stream without data, and then
    // selected so that the grid shows it.
    h.dlg.FindModule(9)->MarkNoData(-1);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(sample(LegendDlg::kNoDataSampleId), cell(0, 1)) << "M.9, marked without data";
}

TEST(MonitorWindow, ReconnectOnlyAfterARefusalThenAsAtStartUp) {
    PrivateSettings settings;
    Harness h;
    QAction* reconnect = Command(h.dlg, MainDlg::kReconnectCommandId);
    ASSERT_NE(reconnect, nullptr);
    EXPECT_EQ(reconnect->text(), QString::fromUtf8("Подключиться &заново"));
    h.LoggedIn();
    EXPECT_FALSE(reconnect->isEnabled()) << "connected: nothing to come back from";
    h.Closed();
    EXPECT_FALSE(reconnect->isEnabled()) << "searching: the window retries by itself";
    // Calls the method itself, past the disabled command. It must do nothing on its own account as
    // well: a second attempt beside the running retry would open another socket.
    h.dlg.Reconnect();
    EXPECT_EQ(h.sockets.size(), 1u);

    h.dlg.OnTimer(3);
    h.Connected();
    h.Answer("BINARYMODE-ER\r\n");
    ASSERT_EQ(h.dlg.StatusText(), kRejected);
    EXPECT_TRUE(reconnect->isEnabled());
    reconnect->trigger();
    // The first socket is the login that was closed, the second the retry by timer 3 that was
    // refused, and the third this new attempt.
    EXPECT_EQ(h.sockets.size(), 3u) << "a new attempt";
    EXPECT_EQ(h.dlg.StatusText(), kConnecting);
    EXPECT_FALSE(reconnect->isEnabled());
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    EXPECT_EQ(h.dlg.StatusText(), kConnected);
    EXPECT_EQ(h.Running(), (std::vector<int>{1, 2, 4}));
}

// Offset from the window placed last; across only where the screen leaves
// room for the whole window (it fits a screen narrower than it, then fills
// its width).
QPoint Cascade(const MainDlg& dlg, QPoint last) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint at = last + QPoint(MainDlg::kNewWindowOffset, MainDlg::kNewWindowOffset);
    // QRect's right() is the last pixel inside, hence the + 1: on a screen from 0 to 799 a window
    // that ends exactly at 800 still fits. One that does not goes to the left edge, while its
    // vertical offset is kept.
    if (at.x() + dlg.frameGeometry().width() > room.right() + 1)
        at.setX(room.left());
    return at;
}

TEST(MonitorStartUp, EachOperatorsWindowKeepsItsPlaceAndANewOneOpensOffset) {
    StartUp s;
    ASSERT_TRUE(SaveProfiles(
        {Profile("h5place-a", "127.0.0.1", 1), Profile("h5place-b", "127.0.0.1", 1)}, s.store));
    QPoint a, b;
    {
        auto first = s.Open("h5place-a");
        first->move(20, 10);
        // The place is read back and not assumed to be (20, 10), since the window system may put
        // the window elsewhere.
        a = first->pos();
        auto second = s.Open("h5place-b");
        EXPECT_EQ(second->pos(), Cascade(*second, a)) << "not on top of the first";
        second->move(60, 40);
        b = second->pos();
        // The first window is closed last, so the place stored last is its own. The second
        // operator can then come back to b only if the places are kept separately.
        second->close();
        first->close();
    }
    EXPECT_EQ(s.Open("h5place-a")->pos(), a);
    EXPECT_EQ(s.Open("h5place-b")->pos(), b);
}

TEST(MonitorStartUp, OperatorsWithRussianNamesKeepPlacesOfTheirOwn) {
    StartUp s;
    std::string a, b;
    // The profiles hold the names in code page 1251, while Open is given them in UTF-8. Both names
    // have six letters, so a key in which every such letter turned into the same substitute would
    // be equal for the two operators, and they would share one place.
    ASSERT_TRUE(Utf8ToCp1251("Иванов", a));
    ASSERT_TRUE(Utf8ToCp1251("Петров", b));
    ASSERT_TRUE(SaveProfiles(
        {Profile(a.c_str(), "127.0.0.1", 1), Profile(b.c_str(), "127.0.0.1", 1)}, s.store));
    {
        auto first = s.Open("Иванов");
        first->move(20, 10);
        first->close();
    }
    {
        auto second = s.Open("Петров");
        EXPECT_EQ(second->pos(), Cascade(*second, QPoint(20, 10)))
            << "a first window of its own, not the other's place";
        second->move(60, 40);
        second->close();
    }
    EXPECT_EQ(s.Open("Иванов")->pos(), QPoint(20, 10));
    EXPECT_EQ(s.Open("Петров")->pos(), QPoint(60, 40));
}

// A place kept on a monitor that is gone since: the window comes back onto a
// screen, for its own operator and as the cascade of a new one.
TEST(MonitorStartUp, AWindowKeptOffEveryScreenComesBackOntoOne) {
    StartUp s;
    ASSERT_TRUE(SaveProfiles({Profile("h5off-a", "127.0.0.1", 1)}, s.store));
    // Left of the screen, above it, both at once, beyond the opposite corner, and to the right at
    // a normal height. Each direction has to be corrected by itself.
    const QPoint gone[] = {{-3000, 100}, {100, -3000}, {-3000, -3000}, {5000, 5000}, {5000, 100}};
    // The first key is the operator's own place. The second is the place of the window put last,
    // from which a window without a place of its own is offset.
    for (const char* key : {"Windows/h5off-a/Position", "Windows/LastPosition"}) {
        for (const QPoint& at : gone) {
            // Closing the window in the pass before has stored places again. They are cleared so
            // that only the key under test has a say in this one.
            QSettings(QString::fromStdString(s.settings.File()), QSettings::IniFormat).clear();
            QSettings(QString::fromStdString(s.settings.File()), QSettings::IniFormat)
                .setValue(key, at);
            MainDlg dlg(s.manager, "/Oh5off-a");
            ASSERT_TRUE(dlg.InitDialog());
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
            // Its top edge (title bar and menu), as wide as the screen lets it.
            const QRect frame = dlg.frameGeometry();
            // Only a band of 40 pixels at the top has to be visible, enough to take hold of the
            // window and move it. Its width is limited to the screen's, because the window may be
            // wider than that.
            const QRect top(frame.topLeft(), QSize(std::min(frame.width(), room.width()), 40));
            EXPECT_TRUE(room.contains(top))
                << key << " " << at.x() << "," << at.y() << " -> " << dlg.x() << "," << dlg.y();
            dlg.close();
        }
    }
}

TEST(MonitorApp, QtsOwnDialogsAndButtonsSpeakRussian) {
    // Kept from before the installation, to show at the end that the removal brought back the same
    // text.
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    QTranslator* installed = CKoltLinewiseApp::InstallTranslations(qApp);
    ASSERT_NE(installed, nullptr) << "qtbase_ru.qm of qt6-translations-l10n";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8("&Да"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"),
              QString::fromUtf8("Перейти к:"));
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // The translator and the default locale belong to the whole process. Left in place they would
    // change texts and formats in the tests that run after this one, so both are taken back. The
    // installed translator is the caller's to delete.
    QCoreApplication::removeTranslator(installed);
    delete installed;
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
}

}  // namespace
}  // namespace kolt::test
