// The overview drawn: kolt-admin's PNG and PDF files, the monitor's window,
// and the monitor's runs in the journal that the map shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>

#include <sys/resource.h>

#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "model/AlarmLegend.h"
#include "model/CEventDeriver.h"
#include "monitor/JournalDlg.h"
#include "monitor/OverviewDlg.h"
#include "overview/OverviewPainter.h"
#include "support/MonitorHarness.h"
#include "support/OverviewDay.h"
#include "support/QtLinkHarness.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

constexpr uint32_t F = 0x80000000u;
constexpr char kHarnessStation[] = "station:10001";  // MonitorHarness's

// The monitor's runs: each start names the gap since the station's last
// run, and whether that run's end was recorded; the journal window lists it.
TEST(OverviewPicture, TheMonitorsStartAndEndAreInTheJournal) {
    TempDir dir;
    const auto runs = [](const std::string& path) {
        JournalStore journal(path);
        EXPECT_EQ(journal.OpenForReading(), JournalStore::Status::Ok);
        std::vector<LineEvent> out;
        for (const LineEvent& e : journal.Read(JournalQuery{})) {
            if (e.kind == K::MonitorStarted || e.kind == K::MonitorStopped)
                out.push_back(e);
        }
        return out;  // newest first
    };
    const std::string fresh = dir.File("fresh.sqlite");
    {
        MonitorHarness h;
        h.dlg.OpenJournal(fresh);
        h.dlg.RecordMonitorStart();
        h.dlg.FlushJournal();
        const auto started = runs(fresh);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].kind, K::MonitorStarted);
        EXPECT_EQ(started[0].durationMs, 0) << "no run before it";
    }
    const auto one = runs(fresh);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].kind, K::MonitorStopped) << "the window's clean-up";
    EXPECT_EQ(one[0].station, kHarnessStation);

    // A run that ended without its end: the next start says so, and the gap
    // runs from its last event.
    const std::string path = dir.File("journal.sqlite");
    const int64_t crashed = CEventDeriver::SystemClockMs() - 3600 * kSec;
    {
        LineEvent start;
        start.timeMs = crashed - 3600 * kSec;
        start.station = kHarnessStation;
        start.kind = K::MonitorStarted;
        LineEvent last = start;
        last.timeMs = crashed;
        last.kind = K::CounterGrew;
        last.module = 2;
        last.stream = 1;
        last.delta = 1;
        ASSERT_NO_FATAL_FAILURE(WriteJournal(QString::fromStdString(path), {start, last}));
    }
    {
        MonitorHarness h;
        h.dlg.OpenJournal(path);
        h.dlg.RecordMonitorStart();
        h.dlg.ShowJournal();
        auto* table =
            h.dlg.JournalWindow()->findChild<QTableWidget*>(QString::number(JournalDlg::kTableId));
        ASSERT_NE(table, nullptr);
        ASSERT_GT(table->rowCount(), 0);
        EXPECT_EQ(table->item(0, JournalDlg::kEvent)->text(), QString::fromUtf8("Монитор запущен"));
        EXPECT_TRUE(table->item(0, JournalDlg::kValue)
                        ->text()
                        .contains(QString::fromUtf8("прошлый сеанс прерван")))
            << table->item(0, JournalDlg::kValue)->text().toStdString();
    }
    auto after = runs(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].kind, K::MonitorStarted);
    EXPECT_EQ(after[1].value, 1) << "the run before it has no end";
    EXPECT_EQ(after[1].durationMs, after[1].timeMs - crashed);

    // A run after a recorded end: the gap from that end, no interruption.
    {
        MonitorHarness h;
        h.dlg.OpenJournal(path);
        h.dlg.RecordMonitorStart();
    }
    after = runs(path);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[1].value, 0);
    EXPECT_EQ(after[1].durationMs, after[1].timeMs - after[2].timeMs);

    // On the day's map the time after the interrupted run's last event is
    // the monitor not running.
    JournalStore journal(path);
    ASSERT_EQ(journal.OpenForReading(), JournalStore::Status::Ok);
    OverviewRequest r;
    r.nowMs = CEventDeriver::SystemClockMs();
    JournalOverview map;
    ASSERT_TRUE(JournalOverview::Load(journal, r, map));
    const OverviewRow* row = map.Find(kHarnessStation, 2, 1);
    ASSERT_NE(row, nullptr);
    const int gap = map.CellAt(crashed + 30 * kMin);
    ASSERT_GE(gap, 0);
    EXPECT_EQ(row->cells[static_cast<size_t>(gap)].state, S::NotRunning);
    EXPECT_EQ(row->cells[static_cast<size_t>(map.CellAt(crashed))].state, S::Errors);
}

// An acknowledgement read back from the journal file: the tip of its cell
// names the counter, the operator and the time; the next cell's does not.
TEST(OverviewPicture, ACellsTipNamesWhoAcknowledgedAnAlarmInIt) {
    std::vector<LineEvent> day = DayWithABurst();
    LineEvent seen = Ev(T(10, 8, 5), K::AlarmAcknowledged, 5, 3, 1);
    seen.operatorName = "Иванов";
    seen.note = "звоню на узел";
    day.push_back(seen);
    TempDir dir;
    const QString path = QString::fromStdString(dir.File("journal.sqlite"));
    ASSERT_NO_FATAL_FAILURE(WriteJournal(path, day));
    JournalStore journal(path.toStdString());
    ASSERT_EQ(journal.OpenForReading(), JournalStore::Status::Ok);
    OverviewRequest request;
    request.nowMs = T(12, 7, 30);
    JournalOverview map;
    ASSERT_TRUE(JournalOverview::Load(journal, request, map));
    const OverviewPainter painter(map, OverviewPainter::PictureFont());
    const int row = RowOf(map, 5, 3);
    ASSERT_GE(row, 0);
    const int cell = map.CellAt(seen.timeMs);
    const QString line = QString::fromUtf8("Принята авария ") +
                         QString::fromUtf8(AlarmLegend::Caption(1)) +
                         QString::fromUtf8(": Иванов, 10:08");
    EXPECT_TRUE(painter.Tip(row, cell).split('\n').contains(line))
        << painter.Tip(row, cell).toStdString();
    EXPECT_FALSE(painter.Tip(row, cell + 1).contains(QString::fromUtf8("Принята")));
    EXPECT_FALSE(painter.Tip(RowOf(map, 5, 4), cell).contains(QString::fromUtf8("Принята")))
        << "the stream's own row only";
}

// The window: the map of this station from the journal, a tip per cell, a
// click opening the journal on the cell, saved as PNG and PDF.
TEST(OverviewPicture, TheWindowShowsTipsOpensTheJournalAndSaves) {
    MonitorHarness h;
    TempDir dir;
    h.dlg.OpenJournal(dir.File("journal.sqlite"));
    h.LoggedIn();
    h.Station(PollAnswer(2));
    h.Station(PollAnswer(5));
    h.Station(StatusAnswer(2, 0, {0, 0, 0, 0, F | 3}));  // a flag raised on M.2, stream 1
    h.Station(StatusAnswer(5, 0, {1}));
    h.dlg.FlushJournal();

    QAction* command = h.dlg.findChild<QAction*>(QString::number(MainDlg::kOverviewCommandId));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QString::fromUtf8("&Обзор..."));
    command->trigger();
    OverviewDlg* window = h.dlg.OverviewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const JournalOverview& map = window->Map();
    EXPECT_EQ(map.Request().hours, 24) << "the day by default";
    JournalQuery alarms;
    alarms.alarmsOnly = true;
    const std::vector<LineEvent> raised = h.dlg.Journal()->Read(alarms);
    ASSERT_EQ(raised.size(), 1u);
    const int row = RowOf(map, 2, 1);
    ASSERT_GE(row, 0);
    const int at = map.CellAt(raised[0].timeMs);
    ASSERT_GE(at, 0);
    EXPECT_EQ(map.Rows()[static_cast<size_t>(row)].cells[static_cast<size_t>(at)].state, S::Alarm);
    const QString tip = window->Painter()->Tip(row, at);
    EXPECT_TRUE(tip.startsWith(QString::fromUtf8("M.2, поток 1\n"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::fromUtf8("Аварии: 1"))) << tip.toStdString();

    QWidget* view = window->findChild<QWidget*>(QString::number(OverviewDlg::kMapId));
    ASSERT_NE(view, nullptr);
    const QRect cell = window->Painter()->CellRect(row, at);
    EXPECT_EQ(view->grab().toImage().pixelColor(cell.center()), OverviewPainter::Colour(S::Alarm));

    // The hour, one module.
    auto* modules = window->findChild<QComboBox*>(QString::number(OverviewDlg::kModuleId));
    auto* spans = window->findChild<QComboBox*>(QString::number(OverviewDlg::kSpanId));
    modules->setCurrentIndex(modules->findData(2));
    spans->setCurrentIndex(spans->findData(1));
    EXPECT_EQ(window->Map().Request().hours, 1);
    EXPECT_EQ(window->Map().Rows().size(), 1u) << "M.2's one live stream";

    const int minute = window->Map().CellAt(raised[0].timeMs);
    ASSERT_GE(minute, 0);
    QTest::mouseClick(view, Qt::LeftButton, {}, window->Painter()->CellRect(0, minute).center());
    JournalDlg* journal = h.dlg.JournalWindow();
    ASSERT_NE(journal, nullptr);
    const JournalQuery q = journal->CurrentQuery();
    EXPECT_EQ(q.module, 2);
    EXPECT_EQ(q.stream, 1);
    EXPECT_EQ(q.fromMs, window->Map().CellStart(minute));
    ASSERT_FALSE(journal->Rows().empty());
    for (const LineEvent& e : journal->Rows())
        EXPECT_TRUE(e.module == 2 || e.module < 0);
    EXPECT_EQ(journal->Rows().back().kind, K::AlarmRaised);

    const struct {
        const char* chosen;
        const char* written;
        QByteArray magic;
    } saves[] = {
        {"a.png", "a.png", "\x89PNG"},
        {"b.pdf", "b.pdf", "%PDF-"},
        {"c", "c.png", "\x89PNG"},  // no extension: a PNG
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(c.chosen);
        h.prompts.saveAs = QString::fromStdString(dir.File(c.chosen));
        ASSERT_TRUE(window->Save());
        QFile file(QString::fromStdString(dir.File(c.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(c.magic));
    }
}

// A journal that cannot give the span: the window draws this run's events
// and a line above the map says so; with the journal it has none.
TEST(OverviewPicture, TheWindowSaysWhenItShowsOnlyThisRun) {
    for (const bool usable : {false, true}) {
        SCOPED_TRACE(usable ? "a journal" : "a file that is no journal");
        MonitorHarness h;
        TempDir dir;
        const std::string path = dir.File("journal.sqlite");
        if (!usable)
            std::ofstream(path, std::ios::binary) << "notes";
        h.dlg.OpenJournal(path);
        h.LoggedIn();
        h.Station(PollAnswer(2));
        h.Station(StatusAnswer(2, 0, {0, 0, 0, 0, F | 3}));
        h.dlg.FlushJournal();
        h.dlg.findChild<QAction*>(QString::number(MainDlg::kOverviewCommandId))->trigger();
        OverviewDlg* window = h.dlg.OverviewWindow();
        ASSERT_NE(window, nullptr);
        auto* partial = window->findChild<QLabel*>(QString::number(OverviewDlg::kPartialId));
        ASSERT_NE(partial, nullptr);
        EXPECT_EQ(partial->isVisibleTo(window), !usable);
        EXPECT_EQ(window->Map().Partial(), !usable);
        if (!usable) {
            EXPECT_TRUE(partial->text().startsWith(
                QString::fromUtf8("Журнал недоступен: показаны только события этого сеанса, с ")))
                << partial->text().toStdString();
        }
        ASSERT_GE(RowOf(window->Map(), 2, 1), 0) << "this run's stream all the same";
    }
}

}  // namespace
}  // namespace kolt::test
