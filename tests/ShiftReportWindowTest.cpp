// The monitor's shift report dialog: the period, the file, and each way it
// can fail told in a box, driven through its widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QDateTimeEdit>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "monitor/MainDlg.h"
#include "monitor/ShiftReportDlg.h"
#include "support/MonitorHarness.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using K = LineEventKind;

// The members above dlg must stay above it: its initialiser uses now, and its callback writes
// asked and reads readable, which have to outlive the dialog.
struct Harness {
    QTemporaryDir dir;
    RecordingPrompts prompts;
    // A fixed present, so that the default period and the suggested file name can be compared
    // exactly. It is local time, as the dialog's fields are.
    QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(20, 0), Qt::LocalTime);
    std::vector<ShiftRequest> asked;
    bool readable = true;
    ShiftReportDlg dlg{[this](const ShiftRequest& r, ShiftReport& report, JournalOverview& map) {
                           // Stands in for reading a journal: keeps the request, then fills the
                           // report and the map from one alarm raised a minute into the period.
                           // Both are filled even when readable is false, so it is the returned
                           // value that must keep the file from being written.
                           asked.push_back(r);
                           LineEvent raised;
                           raised.timeMs = r.fromMs + 60000;
                           raised.station = r.station;
                           raised.kind = K::AlarmRaised;
                           raised.module = 5;
                           raised.stream = 3;
                           raised.counter = 4;
                           report = ShiftReport::Compute(r, {raised});
                           map = JournalOverview::Compute(ShiftReport::MapRequest(r), {raised});
                           return readable;
                       },
                       "Дежурный", std::vector<std::string>{"anna"}, now};

    // Widgets are found by object name, which is their id in decimal; the result is null if there
    // is none.
    QDateTimeEdit* Edit(int id) { return dlg.findChild<QDateTimeEdit*>(QString::number(id)); }
    // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because the ASSERT inside leaves just this
    // method.
    void ClickSave() {
        auto* save = dlg.findChild<QPushButton*>(QString::number(ShiftReportDlg::kSaveId));
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
    }
};

TEST(ShiftReportWindow, TheLastTwelveHoursByDefaultWrittenToTheFileChosen) {
    Harness h;
    h.dlg.show();
    ASSERT_NE(h.Edit(ShiftReportDlg::kFromId), nullptr);
    // 08:00 to 20:00 of the harness's day.
    EXPECT_EQ(h.Edit(ShiftReportDlg::kFromId)->dateTime(), h.now.addSecs(-12 * 3600));
    EXPECT_EQ(h.Edit(ShiftReportDlg::kUntilId)->dateTime(), h.now);

    h.prompts.saveAs = h.dir.filePath("night");  // no extension: .pdf added
    ASSERT_NO_FATAL_FAILURE(h.ClickSave());
    ASSERT_EQ(h.asked.size(), 1u);
    const ShiftRequest& r = h.asked[0];
    EXPECT_EQ(r.fromMs, h.now.addSecs(-12 * 3600).toMSecsSinceEpoch());
    EXPECT_EQ(r.toMs, h.now.toMSecsSinceEpoch());
    // Qt gives the offset in seconds and the request holds milliseconds. Taking it from now rather
    // than a fixed number lets the test pass in whichever time zone it runs.
    EXPECT_EQ(r.utcOffsetMs, h.now.offsetFromUtc() * 1000LL);
    EXPECT_EQ(r.station, "Дежурный");
    EXPECT_EQ(r.operators, std::vector<std::string>{"anna"});
    ASSERT_EQ(h.prompts.saveQuestions.size(), 1u);
    // The prompts record the box's caption and the suggested name, parted by a bar. The name
    // carries 2026-12-18 and 20:00, here both the end of the period and the present.
    EXPECT_EQ(h.prompts.saveQuestions[0],
              QString::fromUtf8("Сохранить отчёт за смену | shift-2026-12-18-2000.pdf"));
    QFile file(h.dir.filePath("night.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The signature that PDF files begin with; the pages themselves are not looked at here.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_TRUE(h.prompts.shown.empty());
    EXPECT_EQ(h.dlg.result(), QDialog::Accepted);
}

TEST(ShiftReportWindow, EachFailureIsToldAndWritesNothing) {
    const struct {
        const char* name;
        // With the start at 08:00, -1 puts the end at 07:00, and 169 is one hour over the longest
        // period. The other two cases use a valid 12, so that it is the later step that fails.
        int untilHours;  // after the start
        bool chosen;
        bool readable;
        const char* says;  // empty: nothing shown
    } cases[] = {
        {"the end before the start", -1, true, true,
         "Конец периода должен быть позже его начала, но не более чем на 168 ч."},
        {"longer than a week", 169, true, true, "не более чем на 168 ч."},
        {"no file chosen", 12, false, true, ""},
        {"the journal unread", 12, true, false, "Журнал событий не удалось прочитать целиком"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.readable = c.readable;
        h.dlg.show();
        const QDateTime from = h.Edit(ShiftReportDlg::kFromId)->dateTime();
        // The start keeps its default and the end alone moves, so the length is exactly the case's
        // hours.
        h.Edit(ShiftReportDlg::kUntilId)->setDateTime(from.addSecs(c.untilHours * 3600));
        const QString path = h.dir.filePath("shift.pdf");
        // An empty name is what the dialog gets when the user picks no file.
        h.prompts.saveAs = c.chosen ? path : QString();
        ASSERT_NO_FATAL_FAILURE(h.ClickSave());
        EXPECT_FALSE(QFile::exists(path));
        // Giving up the choice of a file is no failure, so that case expects no box at all.
        if (*c.says) {
            ASSERT_EQ(h.prompts.shown.size(), 1u);
            EXPECT_TRUE(h.prompts.shown[0].text.contains(QString::fromUtf8(c.says)))
                << h.prompts.shown[0].text.toStdString();
            EXPECT_EQ(h.prompts.shown[0].icon, IPrompts::Icon::Warning);
        } else {
            EXPECT_TRUE(h.prompts.shown.empty());
        }
        EXPECT_TRUE(h.dlg.isVisible()) << "the dialog stays for another try";
    }
}

// "Файл → Отчёт за смену...": the dialog over the monitor's own journal,
// its station and operator; the report written as PDF.
TEST(ShiftReportWindow, TheMonitorsFileMenuWritesTheReportOfItsJournal) {
    MonitorHarness h;
    TempDir dir;
    h.dlg.OpenJournal(dir.File("journal.sqlite"));
    h.LoggedIn();
    h.Station(PollAnswer(2));
    // This answer puts an alarm into the monitor's own journal, so the report has something to
    // draw on.
    h.Station(StatusAnswer(2, 0, {0, 0, 0, 0, 0x80000000u | 3}));  // a flag raised on M.2/1
    QAction* command = h.dlg.findChild<QAction*>(QString::number(MainDlg::kShiftReportCommandId));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QString::fromUtf8("Отчёт за с&мену..."));
    // front() below needs at least one object the command was added to; the first is expected to
    // be the menu.
    ASSERT_FALSE(command->associatedObjects().isEmpty());
    auto* menu = qobject_cast<QMenu*>(command->associatedObjects().front());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QString::fromUtf8("&Файл"));
    command->trigger();
    // The command opens the dialog as a child of the main one and returns at once, so the test can
    // go on to drive it.
    auto* dlg = h.dlg.findChild<ShiftReportDlg*>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    const ShiftRequest r = dlg->Request();
    EXPECT_EQ(r.toMs - r.fromMs, 12 * 3600000LL);
    // The name comes from the monitor's connection, not from the test's request.
    EXPECT_EQ(r.station, "station:10001");

    const std::string file = dir.File("shift.pdf");
    h.prompts.saveAs = QString::fromStdString(file);
    auto* save = dlg->findChild<QPushButton*>(QString::number(ShiftReportDlg::kSaveId));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    // The message after << is evaluated only when the check fails, that is when shown has a front
    // to read.
    EXPECT_TRUE(h.prompts.shown.empty()) << h.prompts.shown.front().text.toStdString();
    QFile pdf(QString::fromStdString(file));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // The dialog object must still exist here after closing, as it is read through the same
    // pointer.
    EXPECT_FALSE(dlg->isVisible()) << "closed once written";
}

}  // namespace
}  // namespace kolt::test
