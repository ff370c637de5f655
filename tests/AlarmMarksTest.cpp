// The station's alarms at a glance: the tabs' marks, the alarm line, the
// attention of an engineer elsewhere; the window that grows; the status line
// that keeps the link's state; the legend's and the journal's words.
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

namespace kolt::test {
namespace {

// The alarm flag is the top bit of a 32-bit counter and shares the word with the count. A raised
// counter is sent as kFlag | 1 = 0x80000001 and a cleared one as plain 1, so the reports differ in
// the flag alone and not in the count.
constexpr uint32_t kFlag = 0x80000000u;

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Looks the control up by its object name, the decimal form of its id. An id with no such child
// gives null, and most callers here use the result without a check, so a renumbered control shows
// up as a crash of the test.
QPushButton* Button(MainDlg& dlg, int id) {
    return dlg.findChild<QPushButton*>(QString::number(id));
}

// The same lookup by decimal name, but among the actions, so a menu command can be triggered
// without opening its menu.
QAction* Command(MainDlg& dlg, int id) {
    return dlg.findChild<QAction*>(QString::number(id));
}

// Modules 2, 5 and 9 logged in, M.2 on show, each with live streams 1..4
// and no flag; the marks as the window reported them.
struct AlarmHarness : MonitorHarness {
    PrivateSettings settings;
    QStringList marks;  // "M.5 1", as the trace names them
    // The order matters: the signal is connected before any data arrives, so no change of a mark
    // is missed. Then comes the login, then a poll answer for each module, which gives the tabs
    // the order M.2, M.5, M.9 at indices 0, 1, 2, and last a clean status for streams 0 to 3 of
    // each.
    AlarmHarness() {
        dlg.resize(dlg.size() + QSize(400, 0));  // room for the alarm line's longest here
        QObject::connect(dlg.TabStrip(), &ExTabCtrl::AlarmMarkChanged, &dlg,
                         [this](int module, int alarms, int) {
                             // Only the module and its new count are kept, so "M.5 2" says that
                             // two streams of M.5 are now in alarm. The signal's third argument is
                             // ignored.
                             marks << QString("M.%1 %2").arg(module).arg(alarms);
                         });
        LoggedIn();
        for (int m : {2, 5, 9})
            Station(PollAnswer(m));
        for (int m : {2, 5, 9}) {
            for (uint8_t s = 0; s < 4; ++s)
                Station(StatusAnswer(m, s, {0, 0, 0, 0, 0}));
        }
    }
    // Counter 4 (LOS) of a stream raised or cleared.
    void Los(int module, uint8_t stream, bool raised) {
        // The stream here counts from 0, while the texts, the grid columns and AlarmKey count from
        // 1: Los(5, 3, true) reads as "M.5/4", sits in column 4 and is found by
        // AlarmKey::Counter(5, 4, 4). The five values are counters 0 to 4, so the last one lands
        // in grid row 4.
        Station(StatusAnswer(module, stream, {0, 0, 0, 0, raised ? kFlag | 1 : 1}));
    }
    // The counts come in the order of the tabs, so with this harness {0, 1, 0} means one stream of
    // M.5 in alarm and none of M.2 or M.9.
    std::vector<int> Marks() {
        std::vector<int> out;
        for (int i = 0; i < dlg.TabStrip()->count(); ++i)
            out.push_back(dlg.TabStrip()->LookOf(i).alarms);
        return out;
    }
    // The text keeps the '&' that marks the accelerator, so expected strings must carry it too.
    QString AlarmLine() { return Button(dlg, MainDlg::kAlarmLineId)->text(); }
};

// A cell of the standing-alarm list's table, as shown.
QString Text(QTableView* table, int row, int column) {
    return table->model()->index(row, column).data().toString();
}

// The pixel in the middle of a tab's alarm bar, as the strip paints it.
QRgb BarPixel(ExTabCtrl* tabs, int index) {
    // The strip is rendered afresh for each call, so the pixel shows what is painted now and not
    // what the look merely asks for. The point is in the strip's own coordinates and is used
    // directly on the image, which fits a screen scale of 1.
    const QImage shot = tabs->grab().toImage();
    // Worked example: a tab at 0,0 of 60 by 24 shrinks to x 3..56 and y 3..20. Its centre is x 29,
    // so the pixel read is x 21, y 19, eight to the left of the centre and one above the lower
    // edge.
    const QRect r = tabs->tabRect(index).adjusted(3, 3, -3, -3);
    return shot.pixel(r.center().x() - 8, r.bottom() - 1);
}

TEST(AlarmMarks, EachTabCountsItsStreamsInAlarmFromTheReplyOn) {
    AlarmHarness h;
    h.dlg.show();
    // The painted state is compared below, so the window must really be on screen before the first
    // report.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.dlg));
    ASSERT_EQ(h.dlg.GetSelectedModule()->moduleNumber, 2);
    EXPECT_EQ(h.AlarmLine(), U("Аварий нет"));
    EXPECT_FALSE(Button(h.dlg, MainDlg::kAlarmLineId)->isEnabled());
    struct Step {
        const char* what;
        int module;
        uint8_t stream;
        bool raised;
        std::vector<int> marks;  // M.2, M.5, M.9
        const char* line;
    };
    // The rows are one running story: marks and line are the state after all steps so far, not the
    // effect of one row. Moving or removing a row changes what the later ones must expect.
    const Step steps[] = {
        {"M.5 not on show, stream 4 raised", 5, 3, true, {0, 1, 0}, "&Аварии: M.5/4"},
        {"the same flag again: no change", 5, 3, true, {0, 1, 0}, "&Аварии: M.5/4"},
        {"a second stream of M.5", 5, 0, true, {0, 2, 0}, "&Аварии: M.5/1, M.5/4"},
        {"the module on show", 2, 1, true, {1, 2, 0}, "&Аварии: M.2/2, M.5/1, M.5/4"},
        {"M.5 stream 4 cleared", 5, 3, false, {1, 1, 0}, "&Аварии: M.2/2, M.5/1"},
        {"M.5 stream 1 cleared", 5, 0, false, {1, 0, 0}, "&Аварии: M.2/2"},
    };
    QStringList marks;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        h.Los(step.module, step.stream, step.raised);
        EXPECT_EQ(h.Marks(), step.marks) << "within the reply";
        EXPECT_EQ(h.AlarmLine(), U(step.line));
        ExTabCtrl* tabs = h.dlg.TabStrip();
        for (int i = 0; i < tabs->count(); ++i) {
            ASSERT_TRUE(tabs->ShownLook(i) == tabs->LookOf(i)) << "tab " << i << " repainted";
            // Two booleans are compared, so the check works both ways: a tab with a count must
            // show the red bar, and a tab without one must not.
            EXPECT_EQ(BarPixel(tabs, i) == colours::kAlarmMarkFill, step.marks[i] > 0)
                << "tab " << i << " painted so";
        }
    }
    // Six steps give five entries, because the repeated flag of the second row changes no count
    // and so must send no signal.
    EXPECT_EQ(h.marks, (QStringList{"M.5 1", "M.5 2", "M.2 1", "M.5 1", "M.5 0"}))
        << "each change once";
    EXPECT_FALSE(h.dlg.TabStrip()->LookOf(0).fill.has_value()) << "the plain look under the mark";

    // The last reported module keeps its yellow under the mark; old data
    // greys the mark with the rest.
    h.Los(2, 1, true);
    // The report just sent repeats a flag already standing. It leaves the count at 1 but makes M.2
    // the last module to report, which it was not after the steps above, where M.5 came last.
    EXPECT_EQ(h.dlg.TabStrip()->LookOf(0).fill, QColor(colours::kLastModuleFill));
    EXPECT_EQ(BarPixel(h.dlg.TabStrip(), 0), colours::kAlarmMarkFill);
    h.Closed();
    EXPECT_EQ(h.Marks(), (std::vector<int>{1, 0, 0})) << "the flags stand while the data is old";
    EXPECT_EQ(BarPixel(h.dlg.TabStrip(), 0), colours::Greyed(colours::kAlarmMarkFill).rgb());

    // A module silent for seven polls has no live stream: no alarm either.
    h.marks.clear();
    // Timer 3 starts the connection again after a loss. The login that follows has to be complete
    // before the poll answers can be taken.
    h.dlg.OnTimer(3);
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    for (int m : {2, 5, 9})
        h.Station(PollAnswer(m));
    // No status answers are fed between these polls, so the modules fall silent one poll after
    // another. Only M.2 still had a mark, hence the single "M.2 0" expected below.
    for (int poll = 0; poll < 7; ++poll)
        h.dlg.Poll();
    EXPECT_EQ(h.Marks(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(h.marks, QStringList{"M.2 0"});
    EXPECT_EQ(h.AlarmLine(), U("Аварий нет"));
}

// Alt+А as a user types it.
void AltA(QWidget* to) {
    // Qt's key codes outside Latin-1 are the Unicode values themselves, so the Cyrillic letter can
    // be cast to a key. The text is passed beside it, as a real keyboard event carries both.
    const auto a = static_cast<Qt::Key>(QChar(u'А').unicode());
    QTest::sendKeyEvent(QTest::Press, to, a, QString(QChar(u'А')), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, to, a, QString(QChar(u'А')), Qt::AltModifier);
}

TEST(AlarmMarks, TheAlarmLineJumpsToEachStreamInTurnByItsAccelerator) {
    AlarmHarness h;
    h.dlg.show();
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    // The flags are raised out of order on purpose of the check below: the line must sort them by
    // module and then by stream, whatever order the reports came in.
    h.Los(9, 2, true);
    h.Los(5, 3, true);
    h.Los(9, 0, true);
    ASSERT_EQ(h.AlarmLine(), U("&Аварии: M.5/4, M.9/1, M.9/3"));
    ExListCtrl* grid = h.dlg.Grid();
    h.dlg.TabStrip()->setFocus();
    struct Jump {
        int module;
        int column;
    };
    // From M.2 on show: the next after it, then round the list.
    const Jump jumps[] = {{5, 4}, {9, 1}, {9, 3}, {5, 4}};
    for (const Jump& j : jumps) {
        SCOPED_TRACE(QString("M.%1/%2").arg(j.module).arg(j.column).toStdString());
        // The key goes to whatever has the focus: the tab strip for the first jump and the grid
        // after that. So the accelerator is shown to work from the place where the jump itself
        // leaves the user.
        AltA(QApplication::focusWidget());
        // A button pressed through its accelerator is clicked by Qt with a short animation, so the
        // jump comes a moment after the key. The wait lets the event loop run until the column has
        // changed.
        ASSERT_TRUE(WaitFor([&] { return grid->currentColumn() == j.column; }, 2000));
        EXPECT_EQ(h.dlg.GetSelectedModule()->moduleNumber, j.module);
        EXPECT_EQ(grid->Module(), h.dlg.GetSelectedModule());
        EXPECT_EQ(grid->currentRow(), 4) << "the counter whose flag stands";
        EXPECT_EQ(QApplication::focusWidget(), grid) << "the arrows go on from there";
    }
    // A narrow line names the first ones, its tip all of them.
    h.dlg.resize(h.dlg.minimumSize());
    // At the least size the three streams no longer fit, which puts the shortening of the text to
    // the test.
    QPushButton* line = Button(h.dlg, MainDlg::kAlarmLineId);
    EXPECT_TRUE(line->text().startsWith(U("&Аварии: M.5/4")));
    // The '&' is not drawn, so it is taken out before the width is measured. text() returns a
    // copy, and the button keeps its own.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text().remove('&')), line->width());
    // The full text "&Аварии: M.5/4, M.9/1, M.9/3" is 28 characters with the '&', so anything
    // shorter has been cut.
    EXPECT_LT(line->text().size(), 28) << "elided";
    EXPECT_EQ(line->toolTip(),
              U("Потоки в аварии: M.5/4, M.9/1, M.9/3. Нажмите, чтобы перейти к следующему."));
    h.Los(5, 3, false);
    h.Los(9, 2, false);
    h.Los(9, 0, false);
    EXPECT_FALSE(h.dlg.JumpToNextAlarm()) << "nothing to jump to";
}

TEST(AlarmMarks, F8JumpsFromAnywhereAndFramesTheStreamsCell) {
    AlarmHarness h;
    h.dlg.show();
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    h.Los(5, 3, true);
    h.Los(9, 1, true);
    ExListCtrl* grid = h.dlg.Grid();
    // The jumps share one walk through the list: M.2 is on show at first, so F8 goes to M.5/4,
    // then to M.9/2, then round to M.5/4. The starting focus changes from row to row to show that
    // the key works in each place.
    const struct {
        const char* from;
        QWidget* focus;
        int module, column;
    } jumps[] = {
        {"TabStrip", h.dlg.TabStrip(), 5, 4},
        {"ResetButton", Button(h.dlg, MainDlg::kResetButtonId), 9, 2},
        {"Grid", grid, 5, 4},
    };
    for (const auto& j : jumps) {
        SCOPED_TRACE(j.from);
        j.focus->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        EXPECT_EQ(h.dlg.GetSelectedModule()->moduleNumber, j.module);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(4, j.column));
        EXPECT_EQ(QApplication::focusWidget(), grid);
        // The viewport is grabbed rather than the whole grid, because visualRect gives its
        // rectangles in viewport coordinates. A grab of the grid would be shifted by the headers.
        const QImage image = grid->viewport()->grab().toImage();
        const auto cellOf = [&](int column) {
            return grid->visualRect(grid->model()->index(4, column));
        };
        // Samples the leftmost pixel at half the cell's height, where the cursor's frame runs if
        // the cell has one.
        const auto edge = [&](int column) {
            return image.pixelColor(cellOf(column).left(), cellOf(column).center().y());
        };
        // The active group of the palette is the right one, since the jump has put the focus in
        // the grid of the active window.
        const QColor cursor = grid->palette().color(QPalette::Active, QPalette::Highlight);
        EXPECT_EQ(edge(j.column), cursor) << "the stream's cell is framed";
        // Just inside the left frame the flag's own colour must still be seen. A cursor that
        // filled the cell would pass the edge check above but fail here, and would hide the alarm
        // from the user.
        const QRect inside = cellOf(j.column).adjusted(ExListCtrl::kCursorFrameWidth + 1, 0, 0, 0);
        EXPECT_EQ(image.pixelColor(inside.left(), inside.center().y()),
                  QColor(colours::kFlagSetFill))
            << "over its colour, not in place of it";
        // Columns 1 to 4 are the live streams. Checking the other three rules out a cursor drawn
        // over the whole row.
        for (int other = 1; other <= 4; ++other) {
            if (other != j.column) {
                EXPECT_NE(edge(other), cursor) << "column " << other;
            }
        }
    }
}

TEST(AlarmMarks, ANewAlarmAsksForAttentionOnlyOfAWindowNotActiveAndSoundsWhileOn) {
    AlarmHarness h;
    h.dlg.show();
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    QAction* sound = Command(h.dlg, MainDlg::kAlarmSoundCommandId);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->text(), U("&Звук при новой аварии"));
    EXPECT_TRUE(sound->isChecked()) << "on by default";

    // This raise has a second use: it leaves M.5 marked, so the later raise on its stream 3 meets
    // a module that already has an alarm.
    h.Los(5, 0, true);
    EXPECT_EQ(h.dlg.AttentionRequests(), 0) << "the engineer is looking";

    // A second window of the same program takes the activation away. The wait and the check after
    // it are needed, because a request for attention depends on which window is active at the
    // moment of the report.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(h.dlg.isActiveWindow());
    struct Step {
        const char* what;
        int module;
        uint8_t stream;
        bool raised;
        bool soundOn;
        int attention;
        int sounds;
    };
    // attention and sounds are running totals. A clear leaves both alone, and with the sound off a
    // raise still adds to attention, 2 to 3, while sounds stays at 2.
    const Step steps[] = {
        {"a new stream in alarm behind another window", 9, 1, true, true, 1, 1},
        {"a clear asks nothing", 9, 1, false, true, 1, 1},
        {"a raise on a module already marked", 5, 2, true, true, 2, 2},
        {"the sound switched off", 2, 0, true, false, 3, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Set before the report, since the choice is looked at when the alarm arrives.
        sound->setChecked(step.soundOn);
        h.Los(step.module, step.stream, step.raised);
        EXPECT_EQ(h.dlg.AttentionRequests(), step.attention);
        EXPECT_EQ(h.dlg.AlarmSounds(), step.sounds);
    }
    // The first harness and its settings are still alive here, so the new window starts from what
    // the last step left behind: the sound off.
    MonitorHarness next;
    EXPECT_FALSE(Command(next.dlg, MainDlg::kAlarmSoundCommandId)->isChecked())
        << "kept for the user";
}

// --- the window that grows ------------------------------------------------------

// The stream columns of the grid: all of one width, and all within sight.
void ExpectAllStreamsVisible(ExListCtrl* grid, int caption) {
    // A failed ASSERT leaves this helper and not the test that called it, so the test goes on to
    // its next line after a failure here.
    ASSERT_EQ(grid->columnCount(), 17);
    EXPECT_EQ(grid->CaptionWidth(), caption);
    // The room for a vertical scroll bar is set aside whether or not one is shown. For a contents
    // width of 720, a bar of 16 and a caption of 200, 504 is left, so each stream gets 31 and 8
    // pixels stay unused.
    const int width =
        (grid->contentsRect().width() -
         grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) - caption) /
        16;
    for (int c = 1; c <= 16; ++c)
        ASSERT_EQ(grid->columnWidth(c), width) << "column " << c;
    // Equal widths alone would not prove that the columns fit, so the right edge of the last one
    // is compared with the viewport too.
    EXPECT_LE(grid->horizontalHeader()->sectionViewportPosition(16) + width,
              grid->viewport()->width());
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "nothing behind a scroll bar";
}

TEST(AlarmWindow, SixteenStreamsShareTheWidthTheCaptionColumnLeavesAtEverySize) {
    PrivateSettings settings;
    MonitorHarness h;
    h.dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.dlg));
    // Taken after the window is shown and before any change, so it is the size the window opens
    // with. The later sizes are reckoned from it.
    const QSize least = h.dlg.size();
    EXPECT_EQ(h.dlg.minimumSize(), least) << "the template's size is the least";
    EXPECT_TRUE(h.dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    h.LoggedIn();
    h.Station(PollAnswer(2));
    // Sixteen live streams, so the widths are checked on a module that uses every stream column.
    for (uint8_t s = 0; s < 16; ++s)
        h.Station(StatusAnswer(2, s, {1}));
    ExListCtrl* grid = h.dlg.Grid();
    grid->SetCaptionWidth(200);
    ExpectAllStreamsVisible(grid, 200);

    const int gridWidth = grid->width();
    const int buttonRight = Button(h.dlg, MainDlg::kResetButtonId)->geometry().right();
    h.dlg.resize(least + QSize(300, 200));
    ExpectAllStreamsVisible(grid, 200);
    EXPECT_EQ(grid->width(), gridWidth + 300) << "the grid takes the room";
    EXPECT_EQ(Button(h.dlg, MainDlg::kResetButtonId)->geometry().right(), buttonRight + 300);
    // The rows divide the height in whole pixels, so up to 19 may be left over by twenty of them.
    // For a viewport of 619, rows of 30 cover 600, and 600 is not less than 599.
    EXPECT_GE(grid->rowHeight(0) * 20, grid->viewport()->height() - 20) << "the rows too";
    grid->SetCaptionWidth(120);
    ExpectAllStreamsVisible(grid, 120);

    // Qt holds a resize to the minimum size, so asking for 100 less each way must bring back
    // exactly the opening size.
    h.dlg.resize(least - QSize(100, 100));
    EXPECT_EQ(h.dlg.size(), least) << "no smaller than the template";
    ExpectAllStreamsVisible(grid, 120);
}

// --- the status line ------------------------------------------------------------

const QString kConnected = U("Подключен");

TEST(AlarmStatusLine, NotesStandBesideTheStateAndFade) {
    TempDir dir;
    PrivateSettings settings;
    MonitorHarness h;
    h.LoggedIn();
    h.Station(PollAnswer(2));
    h.Station(StatusAnswer(2, 0, {1}));
    // The timer that ends a note is found by its object name. It is idle here, as login and data
    // put up no note.
    auto* timer = h.dlg.findChild<QTimer*>("statusNote");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());

    const QString file = QString::fromStdString(dir.File("snapshot.csv"));
    // Stands in for the user's choice in the save dialog, so it must be set before the command is
    // triggered.
    h.prompts.saveAs = file;
    Command(h.dlg, MainDlg::kSnapshotCommandId)->trigger();
    EXPECT_EQ(h.dlg.StatusText(), kConnected + U(" — сохранено в файл ") + file);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), MainDlg::kStatusNoteMs);

    h.Closed();
    // The time of the last data differs from run to run, so it is matched as digits. The anchors
    // fix the order: the state, then the age of the data, then the note.
    const QRegularExpression dropped(
        U("^Поиск\\.\\.\\. — данные от \\d\\d:\\d\\d:\\d\\d — "
          "сохранено в файл .*snapshot\\.csv$"));
    EXPECT_TRUE(dropped.match(h.dlg.StatusText()).hasMatch())
        << "the state first: " << h.dlg.StatusText().toStdString();
    // Restarting with 0 makes the running note expire at the next turn of the event loop, so the
    // test need not sit through kStatusNoteMs.
    timer->start(0);  // its time is up
    ASSERT_TRUE(WaitFor([&] { return !h.dlg.StatusText().contains(file); }, 2000));
    // Only the note goes; the state and the age of the data stay.
    EXPECT_TRUE(h.dlg.StatusText().startsWith(U("Поиск... — данные от ")));
}

TEST(AlarmStatusLine, ResetOnlyOverALoggedInLinkAndF5AfterARejectedLoginSaysSo) {
    PrivateSettings settings;
    MonitorHarness h;
    QPushButton* reset = Button(h.dlg, MainDlg::kResetButtonId);
    QAction* reconnect = Command(h.dlg, MainDlg::kReconnectCommandId);
    const QString rejected = U("Неправильный пароль. Закройте программу и запустите заново.");
    const QString hint = U(" F5 — подключиться заново.");
    struct Step {
        const char* what;
        std::function<void()> act;
        bool resetEnabled;
        QString status;
    };
    // Each step carries the same link on from where the last one left it, so the rows cannot be
    // reordered. No module reports in this test, and the lost state reads plain "Поиск..." without
    // the age of data seen in the test above.
    const Step steps[] = {
        {"no link yet", [] {}, false, U("Static")},
        {"connecting", [&] { h.dlg.ConnectStation(); }, false, U("Подключение...")},
        {"logging in", [&] { h.Connected(); }, false, U("Переход в двоичный режим...")},
        {"logged in", [&] { h.Answer("BINARYMODE-OK\r\n"); }, true, kConnected},
        {"lost", [&] { h.Closed(); }, false, U("Поиск...")},
        {"again", [&] { h.dlg.OnTimer(3); }, false, U("Подключение...")},
        {"rejected",
         [&] {
             h.Connected();
             h.Answer("BINARYMODE-ER\r\n");
         },
         false, rejected + hint},
        {"F5", [&] { reconnect->trigger(); }, false, U("Подключение...")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(reset->isEnabled(), step.resetEnabled);
        EXPECT_EQ(h.dlg.StatusText(), step.status);
        // The name of the step decides here: the command must be enabled in the row called
        // "rejected" and disabled in the others. Renaming that row breaks the check.
        EXPECT_EQ(reconnect->isEnabled(), QString(step.what) == "rejected") << "F5 as it says";
        // Before the first connection there is no socket to ask, so the count is taken as 0. The
        // same guard is needed after the reset.
        const size_t sent = h.sockets.empty() ? 0 : h.Sent().size();
        h.prompts.answer = true;
        // Called directly and not through the button, so a reset without a logged-in link must be
        // refused by the method itself and not just by a disabled button. The prompt is set to say
        // yes, so a refusal cannot come from the user's answer.
        h.dlg.ConfirmReset();
        EXPECT_EQ(h.prompts.questions.size(), step.resetEnabled ? 1u : 0u) << "asked only then";
        EXPECT_EQ(h.sockets.empty() ? 0 : h.Sent().size(), sent + (step.resetEnabled ? 1 : 0));
        // Cleared so that the next step counts its own question and not the sum.
        h.prompts.questions.clear();
        // The note of the reset sent fades before the next step.
        h.dlg.findChild<QTimer*>("statusNote")->start(0);
        ASSERT_TRUE(WaitFor([&] { return h.dlg.StatusText() == step.status; }, 2000));
    }
}

// --- the legend and the journal's title ----------------------------------------

TEST(AlarmLegend, ASetFlagReadsAsAnAlarmBesideTheGridsColours) {
    PrivateSettings settings;
    MonitorHarness h;
    h.dlg.ShowLegend();
    LegendDlg* legend = h.dlg.LegendWindow();
    ASSERT_NE(legend, nullptr);
    // Each sample and the words in its row.
    const auto words = [&](int id) {
        auto* sample = legend->findChild<QLabel*>(QString::number(id));
        EXPECT_NE(sample, nullptr) << id;
        // The legend may hold several forms, and the sample is in one of them. getWidgetPosition
        // reports row -1 for a form without it, and the search goes on.
        for (auto* form : legend->findChildren<QFormLayout*>()) {
            int row = -1;
            QFormLayout::ItemRole role;
            form->getWidgetPosition(sample, &row, &role);
            if (row < 0)
                continue;
            // The words are the field beside the sample. A field that is not a label gives an
            // empty text, which then fails the comparison instead of crashing.
            auto* text = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            return std::tuple{text ? text->text() : QString(),
                              sample->palette().color(QPalette::Window),
                              sample->palette().color(QPalette::WindowText)};
        }
        // Reached when no form holds the sample. The invalid colours and empty text cannot equal
        // an expected row.
        return std::tuple{QString(), QColor(), QColor()};
    };
    EXPECT_EQ(words(LegendDlg::kFlagSetSampleId),
              std::tuple(U("авария: флаг счётчика установлен"), QColor(colours::kFlagSetFill),
                         QColor(colours::kCounterText)));
    EXPECT_EQ(words(LegendDlg::kFlagClearSampleId),
              std::tuple(U("нет аварии: флаг счётчика сброшен"), QColor(colours::kFlagClearFill),
                         QColor(colours::kCounterText)));
    EXPECT_EQ(words(LegendDlg::kAlarmMarkSampleId),
              std::tuple(U("модуль с потоками в аварии: красная полоса и их число"),
                         QColor(colours::kAlarmMarkFill), QColor(colours::kAlarmMarkText)));
    EXPECT_EQ(words(LegendDlg::kSeenAlarmMarkSampleId),
              std::tuple(U("все аварии модуля приняты: оранжевая полоса"),
                         QColor(colours::kSeenAlarmMarkFill), QColor(colours::kAlarmMarkText)));
    EXPECT_EQ(words(LegendDlg::kLatchedAlarmMarkSampleId),
              std::tuple(U("аварии снялись, но не приняты: «!» до принятия"),
                         QColor(colours::kAlarmMarkFill), QColor(colours::kAlarmMarkText)));
    // This sample has the same two colours as the ordinary alarm mark, so the "!" is what tells
    // the two apart and is checked on its own.
    EXPECT_EQ(
        legend->findChild<QLabel*>(QString::number(LegendDlg::kLatchedAlarmMarkSampleId))->text(),
        "!")
        << "as the tab shows it";
}

// --- the standing alarms ---------------------------------------------------------

TEST(AlarmWatch, AnAlarmThatClearedUnseenStandsUntilCtrlShiftKAndTheJournalSaysWhoSawIt) {
    AlarmHarness h;
    h.dlg.show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const StandingAlarms& list = h.dlg.Watch().List();
    // Gives the alarms standing first and those unacknowledged second. The journal is flushed
    // before the reading, so the report just fed in is reflected in both.
    const auto counts = [&] {
        h.dlg.FlushJournal();
        return std::pair(list.Standing(), list.UnacknowledgedCount());
    };

    h.Los(5, 0, true);
    EXPECT_EQ(counts(), std::pair(1, 1));
    h.Los(5, 0, false);
    EXPECT_EQ(counts(), std::pair(1, 1)) << "cleared before anyone saw it: still standing";
    EXPECT_EQ(list.Rows().front()->state, AlarmState::ClearedUnacknowledged);

    // Cancelled: nothing acknowledged.
    h.prompts.textCancelled = true;
    Command(h.dlg, MainDlg::kAcknowledgeAllCommandId)->trigger();
    EXPECT_EQ(counts(), std::pair(1, 1));

    // The shortcut is typed at the window, so the window has to be active again before the key is
    // sent.
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    h.prompts.textCancelled = false;
    h.prompts.textAnswer = U("звоню на узел");
    QTest::keyClick(&h.dlg, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // Two, because the cancelled attempt asked as well. Cancelling and an empty answer are
    // different things: the first acknowledges nothing, while an empty note is accepted, as other
    // tests here show.
    ASSERT_EQ(h.prompts.textQuestions.size(), 2u);
    EXPECT_EQ(h.prompts.textQuestions.back().caption, U("Принять аварии"));
    EXPECT_EQ(counts(), std::pair(0, 0)) << "acknowledged and cleared: gone";

    h.dlg.ShowJournal();
    auto* table =
        h.dlg.JournalWindow()->findChild<QTableWidget*>(QString::number(JournalDlg::kTableId));
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->rowCount(), 1);
    // Row 0 holds the newest event, and the acknowledgement was the last thing to happen.
    EXPECT_EQ(table->item(0, JournalDlg::kEvent)->text(), U("Авария принята"));
    EXPECT_EQ(table->item(0, JournalDlg::kModule)->text(), "M.5");
    EXPECT_EQ(table->item(0, JournalDlg::kValue)->text(), U("station:10001: звоню на узел"))
        << "who, and the note";
    // With an empty list the method returns false before it asks, so the count of questions stays
    // at 2.
    EXPECT_FALSE(h.dlg.AcknowledgeAll()) << "nothing left to acknowledge";
    EXPECT_EQ(h.prompts.textQuestions.size(), 2u) << "and nothing asked";
}

TEST(AlarmWatch, AnAcknowledgedAlarmStillStandingStaysAcknowledgedAfterARestart) {
    TempDir dir;
    const std::string journal = dir.File("journal.sqlite");
    {
        AlarmHarness before;
        // Both windows open the same journal file, one after the other. The block ends the first
        // window before the second opens it, which is what makes this a restart.
        before.dlg.OpenJournal(journal);
        before.dlg.RecordMonitorStart();
        before.Los(5, 0, true);
        before.Los(5, 1, true);
        before.dlg.FlushJournal();
        before.dlg.TabStrip()->setCurrentIndex(1);  // M.5, its stream 1
        // Row 4 is the LOS counter and column 1 the first stream, so the acknowledgement covers
        // M.5/1 and leaves M.5/2 as it was. The two then take different paths through the restart.
        before.dlg.Grid()->setCurrentCell(4, 1);
        ASSERT_TRUE(before.dlg.AcknowledgeStream());
        before.dlg.FlushJournal();
    }
    AlarmHarness after;
    after.dlg.OpenJournal(journal);
    after.dlg.RecordMonitorStart();
    const StandingAlarms& list = after.dlg.Watch().List();
    // Read before any new report, so what is found here can only come from the journal. The
    // pointer is used again after the reports below, so the entry has to stay where it is while it
    // remains listed.
    const StandingAlarm* seen = list.Find(AlarmKey::Counter(5, 1, 4));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->state, AlarmState::Acknowledged);
    EXPECT_EQ(list.Find(AlarmKey::Counter(5, 2, 4)), nullptr)
        << "unacknowledged: raised again by its first report";
    after.Los(5, 0, true);
    after.Los(5, 1, true);
    after.dlg.FlushJournal();
    EXPECT_EQ(seen->state, AlarmState::Acknowledged);
    EXPECT_TRUE(seen->current);
    EXPECT_EQ(list.Find(AlarmKey::Counter(5, 2, 4))->state, AlarmState::Unacknowledged);
    // One raise before the restart and one after it. The count is carried over by the journal
    // although the alarm itself was not listed in between.
    EXPECT_EQ(list.Find(AlarmKey::Counter(5, 2, 4))->raises, 2) << "this shift";
}

TEST(AlarmWatch, ATabStaysMarkedUntilItsAlarmsAreSeenAndSeenOnesAreAmber) {
    AlarmHarness h;
    h.dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.dlg));
    ExTabCtrl* tabs = h.dlg.TabStrip();
    using Seen = ExTabCtrl::AlarmSeen;
    // The steps build on each other and the order is the point: acknowledging removes an alarm
    // that has cleared, but turns one that still stands amber. An empty bar means that neither
    // alarm colour may be painted.
    const struct {
        const char* what;
        std::function<void()> step;
        Seen seen;  // of M.5
        std::optional<QRgb> bar;
    } steps[] = {
        {"raised", [&] { h.Los(5, 3, true); }, Seen::Unseen, colours::kAlarmMarkFill},
        {"cleared unseen: still marked", [&] { h.Los(5, 3, false); }, Seen::Unseen,
         colours::kAlarmMarkFill},
        {"acknowledged: gone", [&] { h.dlg.AcknowledgeAll(); }, Seen::None, std::nullopt},
        {"raised again", [&] { h.Los(5, 3, true); }, Seen::Unseen, colours::kAlarmMarkFill},
        {"acknowledged, still standing: amber", [&] { h.dlg.AcknowledgeAll(); }, Seen::Seen,
         colours::kSeenAlarmMarkFill},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        h.dlg.FlushJournal();
        EXPECT_EQ(tabs->LookOf(1).seen, s.seen);
        ASSERT_TRUE(tabs->ShownLook(1) == tabs->LookOf(1)) << "repainted";
        const QRgb bar = BarPixel(tabs, 1);
        if (s.bar)
            EXPECT_EQ(bar, *s.bar);
        else
            EXPECT_TRUE(bar != colours::kAlarmMarkFill && bar != colours::kSeenAlarmMarkFill);
        EXPECT_EQ(tabs->LookOf(0).seen, Seen::None) << "M.2 has none";
        const QPushButton* line = Button(h.dlg, MainDlg::kAlarmLineId);
        // After the step that empties the list the line is disabled, and its colour then says
        // nothing about alarms, so it is compared only while enabled.
        if (line->isEnabled()) {
            EXPECT_EQ(line->palette().color(QPalette::Active, QPalette::ButtonText).rgb(),
                      s.seen == Seen::Seen ? colours::kSeenAlarmMarkFill : colours::kAlarmMarkFill)
                << "the alarm line alike";
        }
    }
}

TEST(AlarmWatch, F9ListsTheStandingAlarmsAndEnterJumpsToTheStreamsCell) {
    AlarmHarness h;
    h.dlg.show();
    h.dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.dlg));
    h.Los(5, 3, true);
    h.Los(9, 1, true);
    // M.9's flag goes before anyone has acknowledged it, so the list starts with one alarm of each
    // kind: M.5 standing and M.9 cleared, both unacknowledged.
    h.Los(9, 1, false);
    h.dlg.FlushJournal();
    QTest::keyClick(&h.dlg, Qt::Key_F9);
    StandingAlarmsDlg* window = h.dlg.StandingAlarmsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->windowTitle(), U("Текущие аварии"));
    auto* table = window->findChild<QTableView*>(QString::number(StandingAlarmsDlg::kTableId));
    ASSERT_NE(table, nullptr);
    const auto row = [&](int r) {
        QStringList cells;
        for (int c : {StandingAlarmsDlg::kModule, StandingAlarmsDlg::kStream,
                      StandingAlarmsDlg::kState, StandingAlarmsDlg::kRaises})
            cells << Text(table, r, c);
        return cells.join(" | ");
    };
    ASSERT_EQ(table->model()->rowCount(), 2);
    // Both unacknowledged, raised within the same moment here.
    const int m5 = Text(table, 0, StandingAlarmsDlg::kModule) == "M.5" ? 0 : 1;
    EXPECT_EQ(row(m5), U("M.5 | 4 | не принята | 1"));
    EXPECT_EQ(row(1 - m5), U("M.9 | 2 | снята, не принята | 1"));
    EXPECT_EQ(Text(table, m5, StandingAlarmsDlg::kAlarm), U("FRS0 LOS ПОТЕРЯ СИГНАЛА"));

    // Ctrl+K in the list: the selected alarm alone; the acknowledged go below.
    table->setCurrentIndex(table->model()->index(m5, 0));
    h.prompts.textAnswer = U("на контроле");
    auto* one = window->findChild<QShortcut*>(StandingAlarmsDlg::kAcknowledgeKeyName);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->key(), QKeySequence(Qt::CTRL | Qt::Key_K));
    // The shortcut is fired directly, so the outcome does not hang on where the focus is. Its key
    // sequence is checked separately above.
    emit one->activated();
    h.dlg.FlushJournal();
    ASSERT_EQ(table->model()->rowCount(), 2);
    // From here the order is fixed, since unacknowledged alarms come first: M.9 is row 0 and M.5
    // row 1, whatever it was before. The jumps below count on that.
    EXPECT_EQ(row(0), U("M.9 | 2 | снята, не принята | 1"));
    EXPECT_EQ(row(1), U("M.5 | 4 | принята | 1"));
    EXPECT_EQ(window->Selected(), AlarmKey::Counter(5, 4, 4)) << "the selection follows its alarm";
    EXPECT_EQ(Text(table, 1, StandingAlarmsDlg::kNote), U("на контроле"));
    // After the name comes the time, which differs from run to run, so just the beginning is
    // compared.
    EXPECT_TRUE(Text(table, 1, StandingAlarmsDlg::kAcknowledged).startsWith("station:10001, "));

    // Enter on a row: its module on show, the stream's cell of the counter selected.
    table->setCurrentIndex(table->model()->index(0, 0));
    // The key goes to the table itself. Row 0 is M.9's stream 2, an alarm that has already
    // cleared, so a jump needs no standing flag.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(h.dlg.GetSelectedModule()->moduleNumber, 9);
    EXPECT_EQ(h.dlg.Grid()->currentRow(), 4);
    EXPECT_EQ(h.dlg.Grid()->currentColumn(), 2);
    // A double click on the other.
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    // The click first makes the row current, as a user's would, and the double click follows. Both
    // go to the viewport, because visualRect speaks in its coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(h.dlg.GetSelectedModule()->moduleNumber, 5);
    EXPECT_EQ(h.dlg.Grid()->currentColumn(), 4);
}

TEST(AlarmWatch, TheReminderIntervalIsChosenFromTheMenuAndKeptForTheUser) {
    // Declared outside the block so that it outlives the first window, and the second one finds
    // the interval that the first one stored.
    PrivateSettings settings;
    {
        MonitorHarness h;
        EXPECT_EQ(h.dlg.Watch().List().ReminderMinutes(), 5) << "by default";
        // The actions are named "reminder" and the number of minutes, with 0 for no reminder.
        auto* five = h.dlg.findChild<QAction*>("reminder5");
        ASSERT_NE(five, nullptr);
        EXPECT_TRUE(five->isChecked());
        auto* off = h.dlg.findChild<QAction*>("reminder0");
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->text(), U("Не напоминать"));
        h.dlg.findChild<QAction*>("reminder15")->trigger();
        EXPECT_EQ(h.dlg.Watch().List().ReminderMinutes(), 15);
        EXPECT_FALSE(five->isChecked()) << "one choice at a time";
    }
    MonitorHarness next;
    EXPECT_EQ(next.dlg.Watch().List().ReminderMinutes(), 15);
    EXPECT_TRUE(next.dlg.findChild<QAction*>("reminder15")->isChecked());
    // Choosing 0 is a value of its own and must not fall back to the default of 5.
    next.dlg.findChild<QAction*>("reminder0")->trigger();
    EXPECT_EQ(next.dlg.Watch().List().ReminderMinutes(), 0);
}

TEST(AlarmWatch, AShelvedAlarmIsListedAsSuchWithItsReasonAndMarksTheTabQuietly) {
    AlarmHarness h;
    h.dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.dlg));
    h.Los(5, 3, true);
    h.dlg.FlushJournal();
    h.dlg.ShowStandingAlarms();
    StandingAlarmsDlg* window = h.dlg.StandingAlarmsWindow();
    auto* table = window->findChild<QTableView*>(QString::number(StandingAlarmsDlg::kTableId));
    auto* button = window->findChild<QPushButton*>(QString::number(StandingAlarmsDlg::kShelveId));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    QStringList items;
    // The texts are gathered in menu order, so the check covers the order of the choices as well
    // as their wording.
    for (QAction* a : button->menu()->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{U("Отложить на 1 ч"), U("Отложить на 4 ч"), U("Отложить на 8 ч"),
                                  U("Отложить на 12 ч")}));
    table->setCurrentIndex(table->model()->index(0, 0));
    h.prompts.textAnswer = U("дребезг");
    // Picks the four-hour item. It works on the selected row and asks for a reason, so both the
    // selection and the answer are set first.
    window->findChild<QAction*>("shelve4")->trigger();
    ASSERT_EQ(h.prompts.textQuestions.size(), 1u);
    EXPECT_EQ(h.prompts.textQuestions[0].caption, U("Отложить аварию"));
    h.dlg.FlushJournal();
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(Text(table, 0, StandingAlarmsDlg::kState), U("отложена"));
    EXPECT_EQ(Text(table, 0, StandingAlarmsDlg::kNote), U("дребезг"));
    // The column names the operator and then the time the shelving ends. That time is not fixed,
    // so the comparison stops at "до ".
    EXPECT_TRUE(
        Text(table, 0, StandingAlarmsDlg::kAcknowledged).startsWith(U("station:10001, до ")));
    // A shelved alarm stays in the list but no longer counts as unacknowledged, so its tab gets
    // the amber bar though the flag still stands.
    EXPECT_EQ(h.dlg.Watch().List().UnacknowledgedCount(), 0);
    EXPECT_EQ(h.dlg.TabStrip()->LookOf(1).seen, ExTabCtrl::AlarmSeen::Seen);
    EXPECT_EQ(BarPixel(h.dlg.TabStrip(), 1), colours::kSeenAlarmMarkFill);
}

TEST(AlarmWatch, CtrlKAcknowledgesTheGridsStreamOnly) {
    AlarmHarness h;
    h.prompts.textAnswer = U("");
    for (uint8_t s : {0, 1})
        h.Los(2, s, true);
    h.dlg.FlushJournal();
    // Column 2 is the stream fed as index 1 above. The module comes from the tab on show, so no
    // tab needs to be chosen.
    h.dlg.Grid()->setCurrentCell(4, 2);  // M.2 on show, stream 2
    EXPECT_TRUE(h.dlg.AcknowledgeStream());
    h.dlg.FlushJournal();
    const StandingAlarms& list = h.dlg.Watch().List();
    EXPECT_EQ(list.Find(AlarmKey::Counter(2, 2, 4))->state, AlarmState::Acknowledged);
    EXPECT_EQ(list.Find(AlarmKey::Counter(2, 1, 4))->state, AlarmState::Unacknowledged);
    EXPECT_EQ(list.Find(AlarmKey::Counter(2, 2, 4))->acknowledgedBy, "station:10001");
    // The stream's alarm is still listed, but it is acknowledged already, so a second try finds
    // nothing to do and says so.
    EXPECT_FALSE(h.dlg.AcknowledgeStream()) << "nothing left there";
}

TEST(AlarmWatch, ALostLinkBeginsTheTitleAndAsksForAttentionUntilTheStationAnswers) {
    AlarmHarness h;
    h.dlg.show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    h.Los(5, 0, true);
    h.dlg.FlushJournal();
    // Kept before the link drops, so the test can show that the prefix is added to the title and
    // later taken off without a trace.
    const QString title = h.dlg.windowTitle();
    const int asked = h.dlg.Watch().AttentionRequests();

    h.Closed();
    h.dlg.FlushJournal();
    EXPECT_EQ(h.dlg.windowTitle(), U("НЕТ СВЯЗИ — ") + title);
    // Exactly one request more: the lost link asks once, and M.5's alarm, already listed, does not
    // add another.
    EXPECT_EQ(h.dlg.Watch().AttentionRequests(), asked + 1);
    // The lost link is an alarm in the same list under a key of its own, and like the counters it
    // stays listed after it clears until somebody acknowledges it.
    ASSERT_NE(h.dlg.Watch().List().Find(AlarmKey::Link()), nullptr);
    const StandingAlarm* los = h.dlg.Watch().List().Find(AlarmKey::Counter(5, 1, 4));
    ASSERT_NE(los, nullptr);
    EXPECT_FALSE(los->current) << "the last known, not a live alarm";

    h.dlg.OnTimer(StationConversation::kReconnectTimer);
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    h.dlg.FlushJournal();
    EXPECT_EQ(h.dlg.windowTitle(), title) << "the station answers again";
    EXPECT_EQ(h.dlg.Watch().List().Find(AlarmKey::Link())->state, AlarmState::ClearedUnacknowledged)
        << "listed until acknowledged";
}

TEST(AlarmJournal, EachOperatorsJournalNamesTheOperatorAndTheStation) {
    TempDir dir;
    PrivateSettings settings;
    // Set before the windows are made and unset after the loop, so the journal file serves the two
    // operators' windows and not the harness at the end.
    SetEnv("KOLT_JOURNAL", dir.File("journal.sqlite"));
    SqliteRegistryStore store{dir.File("registry.sqlite")};
    ScriptedUi ui;
    CConnectionManager manager{store};
    // The manager keeps a pointer to ui, so ui is declared before it and outlives it.
    manager.SetUi(&ui);
    ASSERT_TRUE(SaveProfiles(
        {Profile("h29-day", "127.0.0.1", 1), Profile("h29-night", "127.0.0.2", 2)}, store));
    QStringList titles;
    for (const char* op : {"h29-day", "h29-night"}) {
        MainDlg dlg(manager, std::string("/O") + op);
        ASSERT_TRUE(dlg.InitDialog());
        Command(dlg, MainDlg::kJournalCommandId)->trigger();
        ASSERT_NE(dlg.JournalWindow(), nullptr);
        titles << dlg.JournalWindow()->windowTitle();
        dlg.close();
    }
    UnsetEnv("KOLT_JOURNAL");
    EXPECT_EQ(titles, (QStringList{U("Журнал событий: оператор h29-day, станция 127.0.0.1:1"),
                                   U("Журнал событий: оператор h29-night, станция 127.0.0.2:2")}));
    MonitorHarness plain;
    plain.dlg.ShowJournal();
    // Without an operator the title leaves that part out and names the station alone.
    EXPECT_EQ(plain.dlg.JournalWindow()->windowTitle(), U("Журнал событий: станция station:10001"));
}

// --- the program against the simulator ------------------------------------------

TEST(AlarmEndToEnd, ABurstOnAModuleNotOnShowMarksItsTabUntilItClears) {
    ToolProcess sim(PONTIX_SIM_PATH,
                    {"--listen", "127.0.0.1:0", "--modules", "2,5", "--live", "2:0", "--live",
                     "5:3", "--tick-ms", "100", "--burst", "5:3:40:250"});
    // The simulator is told to listen on port 0, so the system picks a free one. It must be read
    // back before the profile can be written.
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    AdminStore store;
    store.Profiles({{"h29burst", "127.0.0.1", port, false}});
    QProcessEnvironment env = store.Environment();
    // The monitor is a process of its own, so its settings are steered to the temporary directory
    // through the environment.
    env.insert("KOLT_SETTINGS", store.dir.filePath("settings.ini"));
    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.start(KOLT_LINEWISE_PATH, {"/Oh29burst"});
    QByteArray trace;
    // Everything read so far is kept and split again at each call, so a line that arrives in two
    // pieces is whole the next time. The prefix "kolt-linewise: " is 15 characters, hence mid(15).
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
    // The program takes commands on standard input. A regular close, and an exit within ten
    // seconds, ends the test.
    monitor.write("close\n");
    EXPECT_TRUE(monitor.waitForFinished(10000));
}

// Standard error into a file while it lives, for the trace of the window
// run in this process.
class CapturedStderr {
public:
    // The parameter hides the member of the same name and is empty once moved from, so the body
    // must say this->path. The flush comes first, so that text already buffered goes to the old
    // place and not into the file. Descriptor 2 then refers to the file, and the extra fd can be
    // closed.
    explicit CapturedStderr(QString path) : path(std::move(path)) {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int fd =
            open(this->path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    // Flushes while descriptor 2 still points at the file, so the last lines land there, then puts
    // the saved descriptor back and releases the copy.
    ~CapturedStderr() {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    // A copy would own the same saved descriptor and would restore and close it a second time.
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    // The trace lines so far, without the program's prefix.
    QStringList Lines() const {
        // Output still in the stream's buffer is not in the file yet, so without the flush the
        // newest lines could be missed.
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
    // The prefix becomes part of a regular expression unescaped, so characters special to one
    // would change its meaning. With no matching line the result is an empty string.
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
    // Has to precede the first TraceEnabled() in the process, because the answer is read once and
    // then kept.
    ScopedEnv trace("KOLT_TRACE", "1");
    ASSERT_TRUE(TraceEnabled()) << "read once: run in a process of its own, as ctest does";
    // Declared after the directory that holds its file and before the window, so the window goes
    // first and the file's directory last.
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
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const StandingAlarms& list = dlg.Watch().List();
    // The simulator's "5:3" counts streams from 0, so it is stream 4 in the key, with counter 4
    // for LOS.
    const AlarmKey los = AlarmKey::Counter(5, 4, 4);
    ExTabCtrl* tabs = dlg.TabStrip();
    // The tab is found by its text, as the tabs appear here while the modules answer and no index
    // is assumed. If M.5 has no tab yet, a default look comes back and the checks fail without a
    // crash.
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

    // Find is used without a null check because an unacknowledged alarm stays listed after its
    // flag clears, and the wait above has seen it there.
    ASSERT_TRUE(
        WaitFor([&] { return list.Find(los)->state == AlarmState::ClearedUnacknowledged; }, 40000))
        << err.Lines().join('\n').toStdString();
    dlg.FlushJournal();
    EXPECT_EQ(err.Last("standing: "), "standing: 3, unacknowledged: 3")
        << "LOS, AIS and LFA cleared, none seen";
    // The two fields have different sources: alarms counts the flags that stand now, while seen
    // follows the list of standing alarms. A cleared alarm nobody acknowledged is where they part:
    // 0 alarms, yet Unseen.
    EXPECT_EQ(m5().alarms, 0) << "no flag stands";
    EXPECT_EQ(m5().seen, ExTabCtrl::AlarmSeen::Unseen) << "yet the tab stays marked";

    // The engineer is back: Ctrl+Shift+K, and Enter takes the note as it is.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // An empty answer counts as consent without a note, unlike a cancelled prompt.
    prompts.textAnswer = U("");
    QTest::keyClick(&dlg, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(prompts.textQuestions.size(), 1u);
    dlg.FlushJournal();
    EXPECT_EQ(list.Find(los), nullptr) << "acknowledged and cleared: gone";
    EXPECT_EQ(m5().seen, ExTabCtrl::AlarmSeen::None) << "the mark goes";
    EXPECT_EQ(err.Last("standing: "), "standing: 0, unacknowledged: 0");

    // The journal is read by the admin tool in a separate process while the window still has it
    // open, so the acknowledgement must already be in the file. The flush above sees to that.
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KOLT_JOURNAL", QString::fromStdString(journal));
    admin.setProcessEnvironment(env);
    admin.start(KOLT_ADMIN_PATH, {"journal", "export", "--module", "5", "--format", "jsonl"});
    ASSERT_TRUE(admin.waitForFinished(10000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    const QString exported = QString::fromUtf8(admin.readAllStandardOutput());
    // The match is on raw text, so it depends on the order of the fields in the exported line as
    // well as on their values.
    EXPECT_TRUE(
        exported.contains("\"event\":\"acknowledged\",\"module\":5,\"stream\":4,"
                          "\"counter\":\"LOS\",\"operator\":\"h35watch\""))
        << exported.toStdString();

    // The station goes: the title and attention, the engineer elsewhere again.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Title and count are taken just before the station goes, so what changes afterwards is due to
    // the loss alone.
    const QString title = dlg.windowTitle();
    const int asked = dlg.Watch().AttentionRequests();
    sim.process.kill();
    // Both signs are waited for together, since the title and the request for attention need not
    // come at the same moment.
    EXPECT_TRUE(WaitFor(
        [&] {
            return dlg.windowTitle().startsWith(U("НЕТ СВЯЗИ — ")) &&
                   dlg.Watch().AttentionRequests() > asked;
        },
        10000))
        << err.Lines().join('\n').toStdString();
    EXPECT_EQ(dlg.windowTitle(), U("НЕТ СВЯЗИ — ") + title);
    EXPECT_TRUE(err.Lines().contains("alarm: link lost"));
    // This line carries the sound too, so the lost link is announced by ear as well as by the
    // title.
    EXPECT_TRUE(err.Lines().contains("attention: standing alarms, sound"));
}

}  // namespace
}  // namespace kolt::test
