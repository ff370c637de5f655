/*
 * Feeds made-up station answers to the main dialog and checks what comes out in the event journal
 * window, in the journal file and in the saved CSV files. Answers go in through the harness, the
 * dialog turns them into events, and those reach both the store on disk and the table, where the
 * tests read them back newest first. Widgets are found by number and prompts are answered and
 * recorded by the harness, so no test needs a person. A journal has to be opened before the login,
 * or the connection event would not be in it. Tests that call FlushJournal do so to have pending
 * events in place before they look at the table.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "model/JournalFormat.h"
#include "monitor/JournalDlg.h"
#include "support/MonitorHarness.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// The top bit of a counter word marks an active alarm and the lower bits carry the count. F | 3 is
// thus an alarm with a count of 3, and a later plain 5 means the alarm has cleared and the count
// has grown by 2.
constexpr uint32_t F = 0x80000000u;

// Widgets carry their numeric id as object name, in decimal. The search goes through all levels
// below parent and also matches the type W, so a right id with the wrong widget class gives null.
template <typename W>
W* Child(QWidget* parent, int id) {
    return parent->findChild<W*>(QString::number(id));
}

// A file that cannot be opened gives an empty array, the same as an empty file, so compare the
// result with expected contents rather than testing it for emptiness.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window's events column, top to bottom.
QStringList EventColumn(JournalDlg* window) {
    auto* table = Child<QTableWidget>(window, JournalDlg::kTableId);
    QStringList out;
    // Event and module are joined by one space even when the module cell is empty. Station-wide
    // rows therefore end in a space, as in "Подключен ", and the expected lists must keep it.
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, JournalDlg::kEvent)->text() + " " +
                   table->item(r, JournalDlg::kModule)->text();
    return out;
}

// Starts each test with four journal rows: the connection, M.2 found, M.5 found and the alarm on
// M.2. The status answer for M.5 adds no row, since its first count of 1 is neither an alarm nor
// logged as growth. Row counts in the tests build on these four.
struct JournalHarness : MonitorHarness {
    TempDir dir;
    JournalHarness() {
        // Comes before LoggedIn so that the connection is written to the journal as its oldest
        // row.
        dlg.OpenJournal(dir.File("journal.sqlite"));
        LoggedIn();
        Station(PollAnswer(2));
        Station(PollAnswer(5));
        // The second argument counts streams from 0 while the window counts from 1, so 0 here is
        // shown as stream 1. The fifth word in the list is the LOS counter.
        Station(StatusAnswer(2, 0, {0, 0, 0, 0, F | 3}));  // LOS raised on M.2, stream 1
        Station(StatusAnswer(5, 0, {1}));
    }
    // Goes through the menu command, as a user would, so the wiring of the command is tested along
    // with the window.
    JournalDlg* Open() {
        QAction* command = dlg.findChild<QAction*>(QString::number(MainDlg::kJournalCommandId));
        EXPECT_NE(command, nullptr);
        command->trigger();
        return dlg.JournalWindow();
    }
};

TEST(JournalWindow, ShowsTheStationsEventsNewestFirstAndLive) {
    JournalHarness h;
    QMenuBar* menu = h.dlg.findChild<QMenuBar*>();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> file = menu->actions().at(0)->menu()->actions();
    // Guards the fixed indexes below, the highest of which is 7.
    ASSERT_GE(file.size(), 8);
    EXPECT_EQ(file[0]->text(), QString::fromUtf8("&Журнал событий..."));
    EXPECT_EQ(file[1]->objectName(), QString::number(MainDlg::kOverviewCommandId));
    EXPECT_EQ(file[2]->objectName(), QString::number(MainDlg::kShiftReportCommandId));
    EXPECT_EQ(file[5]->objectName(), QString::number(MainDlg::kReconnectCommandId));
    EXPECT_TRUE(file[6]->isSeparator()) << "above the separator";
    EXPECT_EQ(file[7]->objectName(), QString::number(MainDlg::kExitCommandId));

    JournalDlg* window = h.Open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The window must not be modal, because the main dialog has to stay usable while the journal
    // is open.
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(EventColumn(window), (QStringList{"Авария M.2", "Модуль обнаружен M.5",
                                                "Модуль обнаружен M.2", "Подключен "}));
    auto* table = Child<QTableWidget>(window, JournalDlg::kTableId);
    EXPECT_EQ(table->item(0, JournalDlg::kCounter)->text(),
              QString::fromUtf8("FRS0 LOS ПОТЕРЯ СИГНАЛА"));
    EXPECT_EQ(table->item(0, JournalDlg::kStream)->text(), "1");
    // The alarm bit is stripped for display: 0x80000003 is shown as 3.
    EXPECT_EQ(table->item(0, JournalDlg::kValue)->text(), "3");

    // While it is open, new events join at the top.
    h.Station(StatusAnswer(2, 0, {0, 0, 0, 0, 5}));
    // One answer makes two rows, the alarm cleared and then the growth from 3 to 5, so 4 rows
    // become 6. The wait lets them arrive by themselves, with no flush forced.
    ASSERT_TRUE(WaitFor([&] { return table->rowCount() == 6; }, 2000));
    EXPECT_EQ(EventColumn(window).mid(0, 2),
              (QStringList{"Рост счётчика M.2", "Авария снята M.2"}));
    EXPECT_EQ(table->item(0, JournalDlg::kValue)->text(), "+2 = 5");
    EXPECT_TRUE(Child<QLabel>(window, JournalDlg::kStatusId)->text().contains("journal.sqlite"));
    EXPECT_EQ(h.dlg.Journal()->Count(), 6) << "on disk as well";
}

TEST(JournalWindow, FiltersByModuleStreamAlarmsAndTime) {
    JournalHarness h;
    // Stream index 3 is the fourth stream, which the filter further down looks up as "4".
    h.Station(StatusAnswer(2, 3, {F}));  // NMF raised on M.2, stream 4
    JournalDlg* window = h.Open();
    auto* module = Child<QComboBox>(window, JournalDlg::kModuleFilterId);
    auto* stream = Child<QComboBox>(window, JournalDlg::kStreamFilterId);
    auto* alarms = Child<QCheckBox>(window, JournalDlg::kAlarmsOnlyId);
    auto* table = Child<QTableWidget>(window, JournalDlg::kTableId);
    ASSERT_EQ(module->count(), 3) << "all, M.2, M.5";
    EXPECT_EQ(module->itemText(1), "M.2");

    module->setCurrentIndex(module->findText("M.5"));
    EXPECT_EQ(EventColumn(window), QStringList{"Модуль обнаружен M.5"});
    module->setCurrentIndex(module->findText("M.2"));
    alarms->setChecked(true);
    // The two alarms, NMF and LOS, look alike in this column. Only the stream filter in the next
    // step tells them apart.
    EXPECT_EQ(EventColumn(window), (QStringList{"Авария M.2", "Авария M.2"}));
    stream->setCurrentIndex(stream->findText("4"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, JournalDlg::kStream)->text(), "4");

    // A range in the future holds nothing; live events outside it stay out.
    alarms->setChecked(false);
    // Entry 0 stands for all streams. The module filter stays on M.2, so from here only the time
    // range can keep out the rows of M.2.
    stream->setCurrentIndex(0);
    auto* from = Child<QDateTimeEdit>(window, JournalDlg::kFromId);
    auto* fromCheck = Child<QCheckBox>(window, JournalDlg::kFromCheckId);
    EXPECT_FALSE(from->isEnabled());
    fromCheck->setChecked(true);
    EXPECT_TRUE(from->isEnabled());
    from->setDateTime(QDateTime::currentDateTime().addDays(1));
    EXPECT_EQ(table->rowCount(), 0);
    // Dropping the alarm bit and going from 3 to 9 makes events on M.2, which the module filter
    // would let in. The table stays empty because their time lies before the start of the range.
    h.Station(StatusAnswer(2, 0, {0, 0, 0, 0, 9}));
    QCoreApplication::processEvents();
    EXPECT_EQ(table->rowCount(), 0);
    fromCheck->setChecked(false);
    EXPECT_GT(table->rowCount(), 0);
}

TEST(JournalWindow, ExportsItsFilteredRowsAndTheGridAsCsv) {
    JournalHarness h;
    JournalDlg* window = h.Open();
    Child<QCheckBox>(window, JournalDlg::kAlarmsOnlyId)->setChecked(true);
    const QString journalCsv = QString::fromStdString(h.dir.File("journal.csv"));
    h.prompts.saveAs = journalCsv;
    QTest::mouseClick(Child<QPushButton>(window, JournalDlg::kExportId), Qt::LeftButton);
    const QByteArray bytes = FileBytes(journalCsv);
    // The expected bytes come from the same formatter, so this checks which rows are exported and
    // that they reach the file unchanged, not the column layout.
    EXPECT_EQ(bytes.toStdString(), JournalFormat::EventsCsv(window->Rows()));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Each line ends in CRLF, the last one too, so two line ends mean exactly two lines.
    EXPECT_EQ(bytes.count("\r\n"), 2) << "the header and the one alarm";

    EXPECT_EQ(Child<QLabel>(window, JournalDlg::kStatusId)->text(),
              QString::fromUtf8("Сохранено в файл ") + journalCsv);

    // File > Save snapshot: the module on show; then every module. The
    // first lines name the station, the modules and the time taken, and so
    // does the name proposed.
    const QString snapshot = QString::fromStdString(h.dir.File("snapshot.csv"));
    h.prompts.saveAs = snapshot;
    // Gives the time a minute ago and the time now, so a check that runs just after the minute
    // turns still passes: a file saved at 12:00:59 and checked at 12:01:00 matches the first
    // entry.
    const auto taken = [](const QString& format) {
        const QDateTime now = QDateTime::currentDateTime();
        return QStringList{now.addSecs(-60).toString(format), now.toString(format)};
    };
    h.dlg.findChild<QAction*>(QString::number(MainDlg::kSnapshotCommandId))->trigger();
    const QString one = QString::fromUtf8(FileBytes(snapshot));
    const QStringList lines = one.split("\r\n");
    ASSERT_GE(lines.size(), 6);
    // Both sides pass through fromUtf8, so the byte order mark is treated alike in each.
    EXPECT_EQ(lines[0], QString::fromUtf8("\uFEFFСтанция;station:10001;station:10001"));
    EXPECT_EQ(lines[1], QString::fromUtf8("Модули;M.2"));
    // "Снимок сделан;" is 14 characters long and a time down to the minute is 16, hence mid(14,
    // 16). Anything after the minutes is ignored.
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("Снимок сделан;")) &&
                taken("yyyy-MM-dd HH:mm").contains(lines[2].mid(14, 16)))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");
    // Made with empty heading data, so only the part from the first blank line on can be compared
    // with the saved file.
    const std::string rows = JournalFormat::SnapshotCsv({}, {h.dlg.GetSelectedModule()});
    // The offset is taken in the UTF-8 bytes because substr works on bytes. An index from the
    // QString would fall short, as each Cyrillic letter is one unit there but two bytes here.
    EXPECT_EQ(one.toStdString().substr(one.toUtf8().indexOf("\r\n\r\n")),
              rows.substr(rows.find("\r\n\r\n")));
    // The journal export asked a question earlier, so the last entry is the one for the snapshot.
    // Each entry holds the caption, a bar and the proposed name.
    const QString suggested = h.prompts.saveQuestions.back();
    const QString prefix = QString::fromUtf8("Сохранить снимок | snapshot-M.2-");
    // A date with hours and minutes in the form yyyy-MM-dd-HHmm takes 15 characters.
    EXPECT_TRUE(suggested.startsWith(prefix) && suggested.endsWith(".csv") &&
                taken("yyyy-MM-dd-HHmm").contains(suggested.mid(prefix.size(), 15)))
        << suggested.toStdString();
    EXPECT_EQ(h.dlg.StatusText(), QString::fromUtf8("Подключен — сохранено в файл ") + snapshot);
    h.dlg.findChild<QAction*>(QString::number(MainDlg::kSnapshotAllCommandId))->trigger();
    EXPECT_TRUE(FileBytes(snapshot).contains(QString::fromUtf8("\r\nМодули;M.2;M.5\r\n").toUtf8()));
    // With every module saved the name has no module part, so the year follows "snapshot-"
    // directly.
    EXPECT_TRUE(h.prompts.saveQuestions.back().startsWith(
        QString::fromUtf8("Сохранить снимок | snapshot-") + taken("yyyy")[1]));

    // A cancelled question writes nothing; a file that cannot be written says so.
    h.prompts.saveAs.clear();
    EXPECT_FALSE(h.dlg.SaveSnapshot(true));
    h.prompts.saveAs = QString::fromStdString(h.dir.File("no/such/folder.csv"));
    EXPECT_FALSE(h.dlg.SaveSnapshot(true));
    ASSERT_FALSE(h.prompts.shown.empty());
    EXPECT_TRUE(h.prompts.shown.back().text.startsWith(QString::fromUtf8("Не удалось записать")));
}

// While it lives no file grows past limit bytes, as on a full disk.
class FileSizeLimit {
public:
    // Lowers only the soft limit. The hard limit stays as it was, which is what lets an ordinary
    // process raise the soft one again afterwards. Limit and signal handling hold for the whole
    // process, so keep the scope of such an object small.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lower = saved;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
        // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns
        // an error that the code under test can handle.
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write fails instead
    }
    ~FileSizeLimit() {
        // The limit goes back first, so the old handler is not in force while the low limit still
        // applies.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
    // A copy would put the saved settings back a second time, perhaps after others had been set.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*savedHandler)(int) = SIG_DFL;
};

TEST(JournalWindow, AFailedSaveLeavesTheOldFileAsItWas) {
    // It is not passed to SaveFile, yet it receives the message, so it has to exist before the
    // first call.
    RecordingPrompts prompts;
    TempDir dir;
    const QString file = QString::fromStdString(dir.File("snapshot.csv"));
    const QByteArray old = "\xEF\xBB\xBFthe snapshot of yesterday\r\n";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const std::string bigger(256 * 1024, 'x');
    {
        // 256 KiB against a limit of 64 KiB makes the write fail part of the way through. The
        // block ends before the checks, so they run under the normal limit.
        FileSizeLimit full(64 * 1024);
        EXPECT_FALSE(JournalDlg::SaveFile(nullptr, file, bigger, "caption"));
    }
    EXPECT_EQ(FileBytes(file), old);
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"snapshot.csv"})
        << "no partial file left beside it";
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("Не удалось записать файл ") + file +
                                         QString::fromUtf8(". Прежний файл не изменён."));
    // With room, the same bytes replace it whole.
    EXPECT_TRUE(JournalDlg::SaveFile(nullptr, file, bigger, "caption"));
    EXPECT_EQ(FileBytes(file).toStdString(), bigger);
}

TEST(JournalWindow, AnUnusableJournalLeavesMonitoringAndThisRunsEvents) {
    // The plain harness is used because JournalHarness would already have opened a good journal.
    MonitorHarness h;
    TempDir dir;
    const std::string foreign = dir.File("notes.sqlite");
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before OpenJournal reads it.
    std::ofstream(foreign, std::ios::binary) << "not a journal";
    h.dlg.OpenJournal(foreign);
    h.LoggedIn();
    h.Station(PollAnswer(4));
    h.Station(StatusAnswer(4, 0, {F}));
    EXPECT_EQ(h.dlg.StatusText(), QString::fromUtf8("Подключен"));
    EXPECT_EQ(h.Tabs(), QStringList{"M.4"});
    h.dlg.ShowJournal();
    JournalDlg* window = h.dlg.JournalWindow();
    // With no usable file behind it, the window still lists the events of this run.
    EXPECT_EQ(EventColumn(window),
              (QStringList{"Авария M.4", "Модуль обнаружен M.4", "Подключен "}));
    EXPECT_TRUE(Child<QLabel>(window, JournalDlg::kStatusId)
                    ->text()
                    .startsWith(QString::fromUtf8("Журнал недоступен")));
    std::ifstream in(foreign, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a journal");
}

TEST(JournalWindow, FiltersByKindOfEvent) {
    JournalHarness h;
    // Two rows more, which makes six. The reset and the lost connection below bring it to eight,
    // two for each of the four kinds.
    h.Station(StatusAnswer(2, 0, {0, 0, 0, 0, 9}));  // LOS cleared and grown
    h.dlg.Reset();
    h.Closed();
    JournalDlg* window = h.Open();
    ASSERT_EQ(window->Rows().size(), 8u) << EventColumn(window).join(", ").toStdString();
    QCheckBox* kinds[4];
    const char* captions[] = {"Аварии", "Рост ошибок", "Связь", "Модули"};
    for (int g = 0; g < 4; ++g) {
        // The four check boxes have consecutive ids, in the order of the captions.
        kinds[g] = Child<QCheckBox>(window, JournalDlg::kKindFirstId + g);
        ASSERT_NE(kinds[g], nullptr);
        EXPECT_EQ(kinds[g]->text(), QString::fromUtf8(captions[g]));
        EXPECT_TRUE(kinds[g]->isChecked());
    }
    // Each case lists the kinds left checked and the rows expected, newest first. The reset of
    // counters belongs with error growth, and with no kind checked the table is empty.
    const struct {
        std::vector<int> on;
        QStringList rows;
    } cases[] = {
        {{0}, {"Авария снята M.2", "Авария M.2"}},
        {{1}, {"Сброс счётчиков ", "Рост счётчика M.2"}},
        {{2}, {"Связь потеряна ", "Подключен "}},
        {{3}, {"Модуль обнаружен M.5", "Модуль обнаружен M.2"}},
        {{0, 3},
         {"Авария снята M.2", "Авария M.2", "Модуль обнаружен M.5", "Модуль обнаружен M.2"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        for (int g = 0; g < 4; ++g)
            kinds[g]->setChecked(std::find(c.on.begin(), c.on.end(), g) != c.on.end());
        EXPECT_EQ(EventColumn(window), c.rows) << "kinds " << c.on.size();
        // What the window holds is what the file gives for the same query.
        EXPECT_EQ(window->Rows(), h.dlg.Journal()->Read(window->CurrentQuery()));
    }
    // Live rows pass the same filter.
    kinds[1]->setChecked(true);
    // The link was closed above and has to be up again before the station can answer. That logs a
    // new connection event, which the filter must hold back.
    h.dlg.OnTimer(3);
    h.Connected();
    h.Answer("BINARYMODE-OK\r\n");
    h.Station(StatusAnswer(2, 0, {0, 0, 0, 0, 12}));
    h.dlg.FlushJournal();
    // Before the new answer the top row under this filter was the reset, so finding growth here
    // proves that a live row came in.
    EXPECT_EQ(EventColumn(window).first(), "Рост счётчика M.2") << "not Подключен";

    // "Только аварии" stands over the kinds while it is checked.
    auto* alarms = Child<QCheckBox>(window, JournalDlg::kAlarmsOnlyId);
    alarms->setChecked(true);
    // The box is disabled but keeps its state, and that state still counts: alarms only, with the
    // alarm kind off, leaves nothing. Code can still check it, as the next steps do.
    EXPECT_FALSE(kinds[0]->isEnabled());
    EXPECT_EQ(EventColumn(window), QStringList()) << "alarms, but the alarm kind is off";
    kinds[0]->setChecked(true);
    EXPECT_EQ(EventColumn(window), (QStringList{"Авария снята M.2", "Авария M.2"}));
    alarms->setChecked(false);
    EXPECT_TRUE(kinds[0]->isEnabled());
}

TEST(JournalWindow, NewRowsWaitAboveWhileTheEngineerReadsFurtherDown) {
    JournalHarness h;
    // The values run from 4 to 43, each one higher than the last, so every answer adds one growth
    // row.
    for (uint32_t v = 4; v < 44; ++v)  // 40 growths of LOS on M.5
        h.Station(StatusAnswer(5, 0, {0, 0, 0, 0, v}));
    JournalDlg* window = h.Open();
    window->show();
    auto* table = Child<QTableWidget>(window, JournalDlg::kTableId);
    auto* waiting = Child<QPushButton>(window, JournalDlg::kNewRowsId);
    ASSERT_NE(waiting, nullptr);
    QScrollBar* scroll = table->verticalScrollBar();
    // setValue is limited to the range of the scroll bar, so without this the move to 10 below
    // could stop short.
    ASSERT_GT(scroll->maximum(), 10) << "more rows than the view shows";

    // At the top: live.
    h.Station(StatusAnswer(5, 0, {0, 0, 0, 0, 50}));
    h.dlg.FlushJournal();
    EXPECT_EQ(scroll->value(), 0);
    // rowAt(0) is the row at the top edge of the view, not row 0 of the table. The last value was
    // 43, so 50 reads "+7 = 50".
    EXPECT_EQ(table->item(table->rowAt(0), JournalDlg::kValue)->text(), "+7 = 50");
    EXPECT_FALSE(waiting->isVisible());

    // Further down: the row on top of the view stays there.
    scroll->setValue(10);
    // The text holds the running total, so it differs from row to row and can identify the row
    // being read, although its index moves down by one with each new event.
    const QString reading = table->item(table->rowAt(0), JournalDlg::kValue)->text();
    for (uint32_t v : {51u, 52u, 53u}) {
        h.Station(StatusAnswer(5, 0, {0, 0, 0, 0, v}));
        // Flushing after every answer makes three separate arrivals, so the count of waiting rows
        // must add up across them and not just hold the size of the last one.
        h.dlg.FlushJournal();
    }
    EXPECT_EQ(table->item(table->rowAt(0), JournalDlg::kValue)->text(), reading);
    EXPECT_EQ(window->NewRowsWaiting(), 3);
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->text(), QString::fromUtf8("Новых событий выше: 3"));

    // Its button goes to the top, which follows live again.
    QTest::mouseClick(waiting, Qt::LeftButton);
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(table->item(table->rowAt(0), JournalDlg::kValue)->text(), "+1 = 53");
    EXPECT_EQ(window->NewRowsWaiting(), 0);
    EXPECT_FALSE(waiting->isVisible());
}

TEST(JournalWindow, NewRowsWaitAboveAlsoWhileTheLastRowsAreRead) {
    JournalHarness h;
    for (uint32_t v = 4; v < 44; ++v)
        h.Station(StatusAnswer(5, 0, {0, 0, 0, 0, v}));
    JournalDlg* window = h.Open();
    window->show();
    // The scroll range depends on the real size of the view, so the window has to be on screen
    // before the maximum is used.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* table = Child<QTableWidget>(window, JournalDlg::kTableId);
    QScrollBar* scroll = table->verticalScrollBar();
    // At the end there is no room to scroll further until the range has grown by the new rows.
    // Keeping the same row in view here depends on that order, which the test with position 10
    // would not show.
    scroll->setValue(scroll->maximum());
    const QString reading = table->item(table->rowAt(0), JournalDlg::kValue)->text();
    for (uint32_t v : {51u, 52u, 53u}) {
        h.Station(StatusAnswer(5, 0, {0, 0, 0, 0, v}));
        h.dlg.FlushJournal();
    }
    EXPECT_EQ(table->item(table->rowAt(0), JournalDlg::kValue)->text(), reading)
        << "at the end of the list";
    EXPECT_EQ(window->NewRowsWaiting(), 3);
}

TEST(JournalWindow, HeadersShowWholeAlsoInBold) {
    JournalHarness h;
    JournalDlg* window = h.Open();
    window->show();
    auto* table = Child<QTableWidget>(window, JournalDlg::kTableId);
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Each width must exceed the text measured in bold by more than 6 pixels, so that a header
    // drawn in bold is not cut off.
    for (int c = 0; c < JournalDlg::kColumns - 1; ++c) {  // the last one stretches
        const QString text = table->horizontalHeaderItem(c)->text();
        EXPECT_GT(table->columnWidth(c), metrics.horizontalAdvance(text) + 6) << text.toStdString();
    }
}

// A damaged journal at the start: moved aside as it was, the engineer told
// once in a box and in the status line, the run written into a new journal
// whose window shows that it was begun anew.
TEST(JournalWindow, ADamagedJournalIsToldOnceAndTheRunGoesToANewOne) {
    TempDir dir;
    const std::string path = dir.File("journal.sqlite");
    {
        // The store lives in its own block so that it is closed before the file is overwritten.
        JournalStore store(path);
        ASSERT_EQ(store.Open(), JournalStore::Status::Ok);
        // Enough rows to make the file large, so that a third of the way in lies well past its
        // start.
        std::vector<LineEvent> many(20000);
        for (size_t i = 0; i < many.size(); ++i) {
            many[i].timeMs = 1797585330250 + static_cast<int64_t>(i);
            many[i].station = "station:10001";
            many[i].module = static_cast<int>(i % 64);
        }
        ASSERT_TRUE(store.Append(many));
    }
    {
        // Opening for both reading and writing keeps the contents. The bytes are then overwritten
        // in place, leaving the start and the size as they were, so this is a damaged journal and
        // not a foreign file like the one in the test of an unusable journal.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 3));
        file << std::string(3000, '\xA5');
    }
    MonitorHarness h;
    h.dlg.OpenJournal(path);
    h.LoggedIn();
    h.Station(PollAnswer(4));
    h.Station(StatusAnswer(4, 0, {F}));
    h.dlg.FlushJournal();
    ASSERT_EQ(h.prompts.shown.size(), 1u) << "told in a box";
    const QString text = h.prompts.shown[0].text;
    EXPECT_TRUE(text.contains(QString::fromStdString(path + ".damaged-"))) << text.toStdString();
    EXPECT_TRUE(h.dlg.StatusText().contains(QString::fromStdString(path + ".damaged-")))
        << h.dlg.StatusText().toStdString();
    // Clears the alarm and so makes another event to write. That must not bring up a second box.
    h.Station(StatusAnswer(4, 0, {0}));
    h.dlg.FlushJournal();
    EXPECT_EQ(h.prompts.shown.size(), 1u) << "once";
    h.dlg.ShowJournal();
    JournalDlg* window = h.dlg.JournalWindow();
    EXPECT_TRUE(EventColumn(window).contains(QString::fromUtf8("Журнал начат заново ")))
        << EventColumn(window).join(", ").toStdString();
    // This is the wording for a journal in use; one that cannot be used begins with "Журнал
    // недоступен".
    EXPECT_TRUE(Child<QLabel>(window, JournalDlg::kStatusId)
                    ->text()
                    .startsWith(QString::fromUtf8("Журнал: ")));
    // No filter is set, so the window holds the whole run, and equal counts mean none of it is
    // missing on disk.
    EXPECT_EQ(h.dlg.Journal()->Count(), static_cast<int64_t>(window->Rows().size()))
        << "the run in the new journal";
}

}  // namespace
}  // namespace kolt::test
