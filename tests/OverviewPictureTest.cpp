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
#include "support/AdminStore.h"
#include "support/MonitorHarness.h"
#include "support/QtLinkHarness.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using K = LineEventKind;
using S = OverviewState;
constexpr int64_t kSec = 1000;
constexpr int64_t kMin = 60 * kSec;
constexpr int64_t kDay18 = 1797552000000;  // 2026-12-18 00:00:00 UTC
// The same instant as T(12, 7, 30), which tests pass as nowMs when they build a map in process.
// The two must change together, or kolt-admin's picture and the test's layout would cover
// different spans.
constexpr char kUntil[] = "2026-12-18T12:07:30Z";
constexpr char kStation[] = "Дежурный";
// The top bit of a 32-bit word. The monitor tests OR it into a counter value to make a status
// answer raise an alarm.
constexpr uint32_t F = 0x80000000u;
constexpr char kHarnessStation[] = "station:10001";  // MonitorHarness's

// Milliseconds since the epoch for a UTC time on that day: T(10, 5, 10) is kDay18 plus 36310 s, or
// 36310000 ms. The parts are added without a range check, so hours past 23 run on into the next
// day.
constexpr int64_t T(int h, int m, int s = 0) {
    return kDay18 + h * 60 * kMin + m * kMin + s * kSec;
}

// Makes an event of kStation. A -1 leaves the module, stream or counter unnamed, as for events of
// the monitor itself. Durations, deltas, values and notes keep LineEvent's defaults, so callers
// set them on the returned copy.
LineEvent Ev(int64_t t, K kind, int module = -1, int stream = -1, int counter = -1) {
    LineEvent e;
    e.timeMs = t;
    e.station = kStation;
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    return e;
}

// A day with a burst: M.5/3 in alarm from 10:05:10 to 10:07:40 with its
// errors growing, M.3 silent from 11:00 to 11:20, the monitor closed from
// 08:00 to 08:30.
std::vector<LineEvent> DayWithABurst() {
    std::vector<LineEvent> day = {Ev(T(6, 0), K::MonitorStarted),
                                  Ev(T(6, 0, 1), K::ModuleAnnounced, 3),
                                  Ev(T(6, 0, 1), K::ModuleAnnounced, 5)};
    // One-second alarms on streams 1 to 4 of M.3. They are the only events that name its streams,
    // as the later ModuleSilent and ModuleAnswered name just the module. The picture test needs a
    // row for M.3's stream 1 to see the silence there.
    for (int s = 1; s <= 4; ++s) {
        day.push_back(Ev(T(6, 0, 2), K::AlarmRaised, 3, s, 0));
        LineEvent clear = Ev(T(6, 0, 3), K::AlarmCleared, 3, s, 0);
        clear.durationMs = kSec;
        day.push_back(clear);
    }
    day.push_back(Ev(T(8, 0), K::MonitorStopped));
    LineEvent again = Ev(T(8, 30), K::MonitorStarted);
    // The gap that the start reports must agree with the stop recorded above: 08:00 to 08:30 is 30
    // minutes.
    again.durationMs = 30 * kMin;
    day.push_back(again);
    day.push_back(Ev(T(10, 5, 10), K::AlarmRaised, 5, 3, 1));
    // Five growths of 40, ten seconds apart from 10:05:20 to 10:06:00, all inside the alarm. They
    // are 200 errors in the same quarter-hour, whose state must still come out as Alarm and not
    // Errors.
    for (int i = 0; i < 5; ++i) {
        LineEvent grew = Ev(T(10, 5, 20) + i * 10 * kSec, K::CounterGrew, 5, 3, 5);
        grew.delta = 40;
        day.push_back(grew);
    }
    LineEvent clear = Ev(T(10, 7, 40), K::AlarmCleared, 5, 3, 1);
    // 10:05:10 to 10:07:40 is 150 seconds. Moving either end of the alarm means changing this
    // number as well.
    clear.durationMs = 150 * kSec;
    day.push_back(clear);
    // Growth on the neighbouring stream with no alarm near it, which gives the map a cell whose
    // state is Errors.
    LineEvent grew = Ev(T(10, 40), K::CounterGrew, 5, 4, 5);
    grew.delta = 2;
    day.push_back(grew);
    day.push_back(Ev(T(11, 0), K::ModuleSilent, 3));
    day.push_back(Ev(T(11, 20), K::ModuleAnswered, 3));
    return day;
}

// The store is local, so it is gone before a caller starts kolt-admin or opens the file again. A
// failed ASSERT leaves only this function, which is why callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void WriteJournal(const QString& path, const std::vector<LineEvent>& events) {
    JournalStore journal(path.toStdString());
    ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
    ASSERT_TRUE(journal.Append(events));
}

// The code stays -1 when the program does not start, does not end in time or crashes. The tests
// expect 0, 1 or 2, so none of these can pass for an expected refusal.
struct AdminRun {
    int code = -1;
    QString err;
};

// Runs "kolt-admin journal overview" with the given arguments in the store's environment and waits
// for its end, at most 20 seconds. Only the exit code and the error text are kept.
AdminRun Overview(const AdminStore& store, QStringList args) {
    QProcess admin;
    QProcessEnvironment env = store.Environment();
    // Local time in the child is UTC whatever the zone of the machine, so its quarter-hours fall
    // where the test's own map, built with the default offset, has them.
    env.insert("TZ", "UTC");
    admin.setProcessEnvironment(env);
    admin.start(KOLT_ADMIN_PATH, QStringList{"journal", "overview"} + args);
    AdminRun run;
    if (!admin.waitForFinished(20000))
        return run;
    run.code = admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
    run.err = QString::fromUtf8(admin.readAllStandardError());
    return run;
}

// Gives the first row with this module and stream, or -1 if there is none. The station is not
// compared, so the answer is only definite on a map of one station. Callers check for -1 before
// they use it as an index.
int RowOf(const JournalOverview& map, int module, int stream) {
    for (size_t i = 0; i < map.Rows().size(); ++i) {
        if (map.Rows()[i].module == module && map.Rows()[i].stream == stream)
            return static_cast<int>(i);
    }
    return -1;
}

// The burst at its stream and quarter-hour of the day's PNG, the other
// states at theirs; the PDF is one that opens.
TEST(OverviewPicture, TheDaysPngShowsTheBurstAtItsStreamAndQuarterHour) {
    AdminStore store;
    ASSERT_NO_FATAL_FAILURE(WriteJournal(store.journal, DayWithABurst()));
    const QString png = store.dir.filePath("day.png");
    const AdminRun drawn = Overview(store, {"--until", kUntil, "--output", png});
    ASSERT_EQ(drawn.code, 0) << drawn.err.toStdString();
    EXPECT_TRUE(drawn.err.isEmpty()) << drawn.err.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(png, "PNG"));

    // The layout as the picture's painter makes it.
    JournalStore journal(store.journal.toStdString());
    ASSERT_EQ(journal.OpenForReading(), JournalStore::Status::Ok);
    OverviewRequest request;
    request.nowMs = T(12, 7, 30);
    JournalOverview map;
    ASSERT_TRUE(JournalOverview::Load(journal, request, map));
    // The layout depends on the font, so the test takes the same PictureFont as the drawn file.
    // The size check after it shows that both layouts agree before any pixel is looked up by cell.
    const OverviewPainter painter(map, OverviewPainter::PictureFont());
    ASSERT_EQ(image.size(), painter.Size());

    // Quarter-hours from 12:15 the day before: 10:00 is the 88th, 10:15 the 89th.
    const struct {
        const char* name;
        // Cells count from 0, so cell n starts at 12:15 the day before plus n quarter-hours. Cell
        // 87 is 21 h 45 min later, at 10:00, cell 79 is at 08:00 and cell 91 at 11:00. Cell 95
        // starts at 12:00 and is the one that holds 12:07:30.
        int module, stream, cell;
        S state;
    } cases[] = {
        {"the burst", 5, 3, 87, S::Alarm},
        {"the quarter before it", 5, 3, 86, S::Quiet},
        {"the quarter after it", 5, 3, 88, S::Quiet},
        {"the stream beside it", 5, 2, 87, S::Quiet},
        {"the stream below it", 5, 4, 87, S::Quiet},
        {"errors without alarm", 5, 4, 89, S::Errors},
        {"the silent module", 3, 1, 91, S::NoData},
        {"the monitor closed", 5, 3, 79, S::NotRunning},
        {"before the journal", 5, 3, 0, S::NotRunning},
        {"the last quarter, up to now", 5, 1, 95, S::Quiet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = RowOf(map, c.module, c.stream);
        ASSERT_GE(row, 0);
        const QRect cell = painter.CellRect(row, c.cell);
        ASSERT_FALSE(cell.isEmpty());
        // The centre is compared, as far as possible from the cell's borders and its neighbours.
        EXPECT_EQ(image.pixelColor(cell.center()), OverviewPainter::Colour(c.state))
            << "at " << cell.center().x() << "," << cell.center().y();
    }

    // The extension is in capitals on purpose: the format must be recognised in either case.
    const QString pdf = store.dir.filePath("day.PDF");
    const AdminRun printed = Overview(store, {"--until", kUntil, "--output", pdf});
    ASSERT_EQ(printed.code, 0) << printed.err.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-")) << bytes.left(16).toStdString();
    // White space may follow the end marker, so it is trimmed before the comparison.
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    // The tool is an optional second opinion. Where it is not installed, the checks of the first
    // and last bytes have to do.
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (!pdfinfo.isEmpty()) {
        QProcess info;
        info.start(pdfinfo, {pdf});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
        // The spaces are pdfinfo's own column padding and are part of the match. One page is
        // expected because the journal holds one station.
        EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:           1"));
    }
}

TEST(OverviewPicture, BadRequestsAreRefusedAndWriteNothing) {
    AdminStore store;
    const QString out = store.dir.filePath("map.png");
    const struct {
        const char* name;
        QStringList args;
        // 1 stands for a request that was understood but could not be carried out, 2 for arguments
        // that were refused. No journal has been written at this point, so the cases with 2 also
        // show that the arguments are judged before the journal is read.
        int code;
        const char* says;
    } cases[] = {
        {"no journal", {"--output", out}, 1, "cannot be read as a journal"},
        {"no output", {"--hours", "24"}, 2, "needs --output FILE"},
        {"another format", {"--output", store.dir.filePath("map.jpg")}, 2, "neither in .png nor"},
        {"no extension", {"--output", store.dir.filePath("map")}, 2, "neither in .png nor"},
        {"more than a week", {"--hours", "169", "--output", out}, 2, "--hours is 1..168"},
        {"no hours", {"--hours", "0", "--output", out}, 2, "--hours is 1..168"},
        {"no module", {"--module", "64", "--output", out}, 2, "--module wants 0..63"},
        {"no time", {"--until", "noon", "--output", out}, 2, "--until wants"},
        {"an option unknown", {"--width", "5", "--output", out}, 2, "unknown option '--width'"},
        {"a value missing", {"--output"}, 2, "'--output' needs a value"},
        {"an empty station",
         {"--station", "", "--output", out},
         2,
         "'--station' must not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AdminRun run = Overview(store, c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // With a journal, the hour and the week and one module draw as well; a
    // file that cannot be written is said so, and leaves nothing beside it.
    ASSERT_NO_FATAL_FAILURE(WriteJournal(store.journal, DayWithABurst()));
    // The directory "none" does not exist, so the failure comes from writing the output and not
    // from the journal, which is good by now.
    const QString nowhere = store.dir.filePath("none/map.png");
    const AdminRun unwritten = Overview(store, {"--output", nowhere});
    EXPECT_EQ(unwritten.code, 1);
    EXPECT_TRUE(unwritten.err.contains("cannot write " + nowhere)) << unwritten.err.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere + ".partial"));
    for (const QStringList& args :
         {QStringList{"--hours", "1"}, QStringList{"--hours", "168"}, QStringList{"--hours", "12"},
          QStringList{"--module", "5", "--station", kStation}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const AdminRun run =
            Overview(store, args + QStringList{"--until", kUntil, "--output", out});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        // An image that does not load is null and has width 0, so this covers both a missing file
        // and one that is no picture.
        EXPECT_TRUE(QImage(out).width() > 0);
        // Each turn writes to the same path. Without the removal, a turn that wrote nothing would
        // pass on the picture of the turn before.
        QFile::remove(out);
    }
}

// The monitor's runs: each start names the gap since the station's last
// run, and whether that run's end was recorded; the journal window lists it.
TEST(OverviewPicture, TheMonitorsStartAndEndAreInTheJournal) {
    TempDir dir;
    const auto runs = [](const std::string& path) {
        JournalStore journal(path);
        // EXPECT and not ASSERT, because the lambda returns a vector and ASSERT needs a function
        // that returns void.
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
        // The lambda reads the file through a store of its own while the window is still open, so
        // the start has to be written out first.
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
    // An hour ago by the system clock, which is also when the last event below is stamped. The run
    // starts an hour before that and gets no MonitorStopped, which is what marks it as
    // interrupted.
    const int64_t crashed = CEventDeriver::SystemClockMs() - 3600 * kSec;
    {
        LineEvent start;
        start.timeMs = crashed - 3600 * kSec;
        start.station = kHarnessStation;
        start.kind = K::MonitorStarted;
        // Copies the start for its station. The time, the kind and the stream's numbers are then
        // replaced.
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
        // Row 0 is the newest event, here the start just recorded, though nothing in the test
        // flushed the journal before the window was shown.
        EXPECT_EQ(table->item(0, JournalDlg::kEvent)->text(), QString::fromUtf8("Монитор запущен"));
        EXPECT_TRUE(table->item(0, JournalDlg::kValue)
                        ->text()
                        .contains(QString::fromUtf8("прошлый сеанс прерван")))
            << table->item(0, JournalDlg::kValue)->text().toStdString();
    }
    auto after = runs(path);
    // Newest first: the stop written as the harness went away, the start it recorded, and the
    // start written by hand. So index 1 is the start under test.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].kind, K::MonitorStarted);
    EXPECT_EQ(after[1].value, 1) << "the run before it has no end";
    EXPECT_EQ(after[1].durationMs, after[1].timeMs - crashed);

    // A run after a recorded end: the gap from that end, no interruption.
    {
        MonitorHarness h;
        h.dlg.OpenJournal(path);
        // The stop is recorded when the harness is destroyed at the end of this block, so the
        // journal is read only after it.
        h.dlg.RecordMonitorStart();
    }
    after = runs(path);
    // This run adds a start and a stop to the three before. Index 1 is its start and index 2 the
    // stop of the previous run, from which the gap must be measured.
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
    // The gap lasts about an hour from crashed. The quarter-hour around its thirtieth minute
    // begins after the fifteenth and ends before the forty-fifth, so it lies wholly inside the gap
    // wherever the cell borders fall.
    const int gap = map.CellAt(crashed + 30 * kMin);
    ASSERT_GE(gap, 0);
    EXPECT_EQ(row->cells[static_cast<size_t>(gap)].state, S::NotRunning);
    // This cell holds both the last growth and the beginning of the gap. Errors must win over
    // NotRunning, or the last sign of trouble before the interruption would vanish from the map.
    EXPECT_EQ(row->cells[static_cast<size_t>(map.CellAt(crashed))].state, S::Errors);
}

// An acknowledgement read back from the journal file: the tip of its cell
// names the counter, the operator and the time; the next cell's does not.
TEST(OverviewPicture, ACellsTipNamesWhoAcknowledgedAnAlarmInIt) {
    std::vector<LineEvent> day = DayWithABurst();
    // 25 seconds after the alarm cleared at 10:07:40 but still in the quarter from 10:00, so it
    // belongs to the burst's cell. It is appended behind the 11:20 event, so the journal receives
    // it out of time order.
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
    // Split into lines so that the whole line has to match: the counter's caption, the operator
    // and the time without its seconds, with nothing added before or after.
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
    // This count has no top bit. The alarm query below expects exactly one event, so a plain count
    // must not raise an alarm.
    h.Station(StatusAnswer(5, 0, {1}));
    h.dlg.FlushJournal();

    // The monitor's actions and controls are found by object name, which is their numeric id
    // written in decimal.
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
    // The cell is looked up from the event's recorded time and not from the test's clock, so a
    // quarter-hour that turns over during the test does no harm.
    const int at = map.CellAt(raised[0].timeMs);
    ASSERT_GE(at, 0);
    EXPECT_EQ(map.Rows()[static_cast<size_t>(row)].cells[static_cast<size_t>(at)].state, S::Alarm);
    const QString tip = window->Painter()->Tip(row, at);
    EXPECT_TRUE(tip.startsWith(QString::fromUtf8("M.2, поток 1\n"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QString::fromUtf8("Аварии: 1"))) << tip.toStdString();

    QWidget* view = window->findChild<QWidget*>(QString::number(OverviewDlg::kMapId));
    ASSERT_NE(view, nullptr);
    const QRect cell = window->Painter()->CellRect(row, at);
    // The painter's rectangle is used directly as a position in the grabbed view, so this also
    // holds the view to drawing the map at its origin and unscaled. A shift would make clicks and
    // tips miss their cells.
    EXPECT_EQ(view->grab().toImage().pixelColor(cell.center()), OverviewPainter::Colour(S::Alarm));

    // The hour, one module.
    auto* modules = window->findChild<QComboBox*>(QString::number(OverviewDlg::kModuleId));
    auto* spans = window->findChild<QComboBox*>(QString::number(OverviewDlg::kSpanId));
    // Items are chosen by the data they carry, here module 2 and then a span of 1 hour, and not by
    // their place in the list. Changing the index is enough: the window must rebuild its map
    // without a further call.
    modules->setCurrentIndex(modules->findData(2));
    spans->setCurrentIndex(spans->findData(1));
    EXPECT_EQ(window->Map().Request().hours, 1);
    EXPECT_EQ(window->Map().Rows().size(), 1u) << "M.2's one live stream";

    // The map has changed with the span, so the cell is looked up again in the new one. Row 0 is
    // the right row because the module filter has left just one.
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
    // Events with a negative module belong to no module, such as the monitor's own, and may stand
    // beside those of M.2.
    for (const LineEvent& e : journal->Rows())
        EXPECT_TRUE(e.module == 2 || e.module < 0);
    EXPECT_EQ(journal->Rows().back().kind, K::AlarmRaised);

    const struct {
        // The name given to the save prompt, the name the file must then have, and the bytes it
        // must start with. The bytes show the real format, which the extension alone would not.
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
        // Asks whether the label would show within its window, which does not depend on the window
        // itself being on the screen.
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

// A shared journal of a fleet: the PDF draws one station a page, each let
// go before the next, so that its memory stays that of one station (data
// limited far below what the fleet's map in one would take); a PNG shows
// one station, and without --station it is refused with a word on it.
TEST(OverviewPicture, AFleetsMapIsAPageAStationInBoundedMemory) {
    // 20 stations with one event on each of 64 modules make 1280 events, from station-100 to
    // station-119. The count is also the number of pages expected in the PDF.
    constexpr int kStations = 20;
    AdminStore store;
    std::vector<LineEvent> events;
    for (int s = 0; s < kStations; ++s) {
        for (int m = 0; m < 64; ++m) {
            LineEvent e = Ev(T(10, 0) + m * kSec, K::CounterGrew, m, 16, 5);
            e.station = "station-" + std::to_string(100 + s);
            e.delta = 1;
            events.push_back(e);
        }
    }
    ASSERT_NO_FATAL_FAILURE(WriteJournal(store.journal, events));
    const QString pdf = store.dir.filePath("fleet.pdf");
    // Started here and not through Overview(), which offers no place to set the child's memory
    // limit and waits only 20 seconds.
    QProcess admin;
    QProcessEnvironment env = store.Environment();
    env.insert("TZ", "UTC");
    admin.setProcessEnvironment(env);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own memory is no measure of the program's
    // The modifier runs in the child between fork and exec, so the limit binds kolt-admin and
    // leaves the test process alone. It has to be set before start().
    admin.setChildProcessModifier([] {
        constexpr rlim_t kData = 120u << 20;  // the fleet's map in one took 190 MB
        const rlimit limit{kData, kData};
        ::setrlimit(RLIMIT_DATA, &limit);
    });
#endif
    admin.start(KOLT_ADMIN_PATH, {"journal", "overview", "--until", kUntil, "--output", pdf});
    ASSERT_TRUE(admin.waitForFinished(60000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The character after "/Type /Page" is part of each pattern, so that the page tree's "/Type
    // /Pages" is not counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page/") + bytes.count("/Type /Page "),
              kStations)
        << "a page a station";

    const QString png = store.dir.filePath("fleet.png");
    const AdminRun refused = Overview(store, {"--until", kUntil, "--output", png});
    // The code is 1 and not 2: the arguments are well formed, and only the journal's content, with
    // more than one station, makes a single picture impossible.
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("--station")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(png));
    const AdminRun one =
        Overview(store, {"--until", kUntil, "--station", "station-107", "--output", png});
    EXPECT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_EQ(QImage(png).isNull(), false);
}

}  // namespace
}  // namespace kolt::test
