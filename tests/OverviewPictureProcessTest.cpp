// The overview's picture and page written by kolt-admin.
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
#include "model/CEventDeriver.h"
#include "monitor/JournalDlg.h"
#include "monitor/OverviewDlg.h"
#include "overview/OverviewPainter.h"
#include "support/AdminStore.h"
#include "support/MonitorHarness.h"
#include "support/OverviewDay.h"
#include "support/QtLinkHarness.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// A fixed end for the map, so the cells do not depend on when the test runs. It must stay the same
// instant as the T(12, 7, 30) that the expected layout is computed from.
constexpr char kUntil[] = "2026-12-18T12:07:30Z";

// The code stays -1 when the program did not finish in time or crashed, which keeps both apart
// from the exit codes 0, 1 and 2 that the tests expect.
struct AdminRun {
    int code = -1;
    QString err;
};

// Runs kolt-admin's journal overview command on the store's environment and returns its exit code
// and error text. The time zone is pinned to UTC so that quarter-hours fall alike on every
// machine.
AdminRun Overview(const AdminStore& store, QStringList args) {
    QProcess admin;
    QProcessEnvironment env = store.Environment();
    env.insert("TZ", "UTC");
    admin.setProcessEnvironment(env);
    admin.start(KOLT_ADMIN_PATH, QStringList{"journal", "overview"} + args);
    AdminRun run;
    // After 20 seconds the default result goes back, with code -1 and no text; the QProcess
    // destructor then kills the program if it is still running.
    if (!admin.waitForFinished(20000))
        return run;
    // exitCode() means something only after a normal exit, so a crash is turned into -1 here.
    run.code = admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
    run.err = QString::fromUtf8(admin.readAllStandardError());
    return run;
}

// The burst at its stream and quarter-hour of the day's PNG, the other
// states at theirs; the PDF is one that opens.
TEST(OverviewPicture, TheDaysPngShowsTheBurstAtItsStreamAndQuarterHour) {
    AdminStore store;
    // A fatal failure inside a helper returns only from that helper; this wrapper stops the test
    // as well, rather than drawing from a journal half written.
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
    // The same map and font give the test the painter's own cell positions, so no pixel
    // coordinates are written down here. Comparing sizes first shows a differing layout at once,
    // before any colour is looked up in the wrong place.
    const OverviewPainter painter(map, OverviewPainter::PictureFont());
    ASSERT_EQ(image.size(), painter.Size());

    // Quarter-hours from 12:15 the day before: 10:00 is the 88th, 10:15 the 89th.
    const struct {
        const char* name;
        // Cells count from 0, so cell 87 starts 87 x 15 minutes, or 21 h 45 min, after 12:15,
        // which is 10:00. Cell 79 starts at 08:00, and cell 95 at 12:00, of which only seven and a
        // half minutes have passed by kUntil.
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
        // A row below 0 would mean the module and stream are not on the map, and CellRect must not
        // be asked for it.
        ASSERT_GE(row, 0);
        const QRect cell = painter.CellRect(row, c.cell);
        ASSERT_FALSE(cell.isEmpty());
        // The centre is sampled because it lies farthest from the cell's edges, where a neighbour
        // or a line could colour the pixel.
        EXPECT_EQ(image.pixelColor(cell.center()), OverviewPainter::Colour(c.state))
            << "at " << cell.center().x() << "," << cell.center().y();
    }

    // The upper-case extension is deliberate: the format is chosen by extension whatever its case.
    const QString pdf = store.dir.filePath("day.PDF");
    const AdminRun printed = Overview(store, {"--until", kUntil, "--output", pdf});
    ASSERT_EQ(printed.code, 0) << printed.err.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-")) << bytes.left(16).toStdString();
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    // pdfinfo is an optional extra check; where it is not installed, the file's opening and
    // closing marks are all that is tested.
    if (!pdfinfo.isEmpty()) {
        QProcess info;
        info.start(pdfinfo, {pdf});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
        EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:           1"));
    }
}

TEST(OverviewPicture, BadRequestsAreRefusedAndWriteNothing) {
    AdminStore store;
    const QString out = store.dir.filePath("map.png");
    // Exit code 2 stands for a faulty command line, 1 for a request that is well formed but cannot
    // be carried out. No journal exists yet, so the cases with code 2 also show that arguments are
    // judged before the journal is read.
    const struct {
        const char* name;
        QStringList args;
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
        // All cases share this path, so a file left by one of them would fail the ones after it
        // too.
        EXPECT_FALSE(QFile::exists(out));
    }
    // With a journal, the hour and the week and one module draw as well; a
    // file that cannot be written is said so, and leaves nothing beside it.
    ASSERT_NO_FATAL_FAILURE(WriteJournal(store.journal, DayWithABurst()));
    // The directory "none" is never created, so the output cannot be opened even though the
    // request itself is valid.
    const QString nowhere = store.dir.filePath("none/map.png");
    const AdminRun unwritten = Overview(store, {"--output", nowhere});
    EXPECT_EQ(unwritten.code, 1);
    EXPECT_TRUE(unwritten.err.contains("cannot write " + nowhere)) << unwritten.err.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere + ".partial"));
    // 1 and 168 are the ends of the accepted range of hours, the neighbours of the 0 and 169
    // refused above.
    for (const QStringList& args :
         {QStringList{"--hours", "1"}, QStringList{"--hours", "168"}, QStringList{"--hours", "12"},
          QStringList{"--module", "5", "--station", kStation}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const AdminRun run =
            Overview(store, args + QStringList{"--until", kUntil, "--output", out});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(QImage(out).width() > 0);
        // Removed after each run, so that the next one cannot pass on the picture of the one
        // before.
        QFile::remove(out);
    }
}

// A shared journal of a fleet: the PDF draws one station a page, each let
// go before the next, so that its memory stays that of one station (data
// limited far below what the fleet's map in one would take); a PNG shows
// one station, and without --station it is refused with a word on it.
TEST(OverviewPicture, AFleetsMapIsAPageAStationInBoundedMemory) {
    constexpr int kStations = 20;
    AdminStore store;
    std::vector<LineEvent> events;
    // Makes 20 x 64 = 1280 events, one per module of each station, under the names station-100 to
    // station-119. Within a station they lie one second apart, from 10:00:00 to 10:01:03.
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
    // Started by hand instead of through Overview, because the memory limit has to be attached to
    // the process before it starts.
    QProcess admin;
    QProcessEnvironment env = store.Environment();
    env.insert("TZ", "UTC");
    admin.setProcessEnvironment(env);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own memory is no measure of the program's
    // The modifier runs in the child between fork and exec, so the limit binds kolt-admin and not
    // the test itself. Only async-signal-safe calls belong in it. Setting the soft and hard limits
    // alike keeps an unprivileged program from raising its own.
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
    // The character after "/Page" is part of each pattern so that the page tree's "/Type /Pages"
    // is not counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page/") + bytes.count("/Type /Page "),
              kStations)
        << "a page a station";

    const QString png = store.dir.filePath("fleet.png");
    const AdminRun refused = Overview(store, {"--until", kUntil, "--output", png});
    // Code 1 and not 2: the command line is valid, and it is the several stations in the journal
    // that make it impossible to carry out.
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("--station")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(png));
    // The same request with one station named, 107 being among the 100 to 119 written above,
    // succeeds at the path just refused.
    const AdminRun one =
        Overview(store, {"--until", kUntil, "--station", "station-107", "--output", png});
    EXPECT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_EQ(QImage(png).isNull(), false);
}

}  // namespace
}  // namespace kolt::test
