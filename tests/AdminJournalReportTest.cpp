// kolt-admin journal report: the shift report from the journal as an A4
// PDF whose text names the alarms.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "journal/JournalStore.h"
#include "support/AdminStore.h"
#include "support/PdfText.h"

namespace kolt::test {
namespace {

using K = LineEventKind;
constexpr int64_t kMin = 60000;
constexpr int64_t kDay18 = 1797552000000;  // 2026-12-18 00:00:00 UTC

// Times are milliseconds since 1970 in UTC, so T(9, 5) is kDay18 + 32400000 + 300000 =
// 1797584700000, which is 09:05 on that day.
constexpr int64_t T(int h, int m) {
    return kDay18 + h * 60 * kMin + m * kMin;
}

// The defaults of -1 stand for no module, stream or counter, as for the start of a monitor.
// Duration, operator and note are left for WriteDay to fill in.
LineEvent Ev(int64_t t, K kind, int module = -1, int stream = -1, int counter = -1,
             const char* station = "Дежурный") {
    LineEvent e;
    e.timeMs = t;
    e.station = station;
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    return e;
}

// code stays -1 unless the program exits normally, so a crash, a failed start or a timeout matches
// none of the expected codes 0, 1 and 2.
struct AdminRun {
    int code = -1;
    QString err;
};

AdminRun Report(const AdminStore& store, const QStringList& args) {
    QProcess admin;
    QProcessEnvironment env = store.Environment();
    // The expected texts are in UTC. With the zone pinned, 08:00Z in the request is printed as
    // 08:00:00 whatever zone the test machine is in.
    env.insert("TZ", "UTC");
    admin.setProcessEnvironment(env);
    admin.start(KOLT_ADMIN_PATH, QStringList{"journal", "report"} + args);
    AdminRun run;
    if (!admin.waitForFinished(30000))
        return run;
    run.code = admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
    run.err = QString::fromUtf8(admin.readAllStandardError());
    return run;
}

// Returns void because the ASSERT macros need it. Callers wrap it in ASSERT_NO_FATAL_FAILURE,
// since a failure in here would otherwise end this function and let the test run on.
void WriteDay(const QString& path) {
    LineEvent cleared = Ev(T(9, 12), K::AlarmCleared, 5, 3, 4);
    // 09:12 less 09:05, which the report must print as 0:07:00.
    cleared.durationMs = 7 * kMin;
    LineEvent ack = Ev(T(9, 8), K::AlarmAcknowledged, 5, 3, 4);
    ack.operatorName = "anna";
    ack.note = "переключено на резерв";
    const std::vector<LineEvent> day = {
        Ev(T(6, 0), K::MonitorStarted),
        Ev(T(6, 0), K::MonitorStarted, -1, -1, -1, "Ночной"),
        Ev(T(9, 5), K::AlarmRaised, 5, 3, 4),
        ack,
        cleared,
        Ev(T(9, 30), K::AlarmRaised, 2, 16, 0, "Ночной"),
    };
    // The store is a local, so it is destroyed before kolt-admin opens the same file.
    JournalStore journal(path.toStdString());
    ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
    ASSERT_TRUE(journal.Append(day));
}

// The requested hours hold one alarm of each station; the monitor starts at 06:00 lie before them.
// With the station named, one raise is left, hence the count of 1.
TEST(AdminJournalReport, WritesAnA4PdfThatNamesTheAlarmAndItsDuration) {
    AdminStore store;
    ASSERT_NO_FATAL_FAILURE(WriteDay(store.journal));
    const QString out = store.dir.filePath("shift.pdf");
    const AdminRun run =
        Report(store, {"--from", "2026-12-18T08:00Z", "--until", "2026-12-18T20:00Z", "--station",
                       "Дежурный", "--output", out});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    QString why;
    // Text taken from a PDF can break lines and pad columns with spaces. simplified() turns each
    // run of white space into one space, so that phrases can be searched for.
    const QString text = PdfText(out, why).simplified();
    ASSERT_FALSE(text.isEmpty()) << why.toStdString();
    for (const char* expected :
         {"Станция: Дежурный", "с 18.12.2026 08:00:00 по 18.12.2026 20:00:00", "M.5/3",
          "FRS0 LOS ПОТЕРЯ СИГНАЛА", "18.12 09:05:00", "0:07:00", "Аварий возникло: 1",
          "Операторы: anna", "09:08:00", "переключено на резерв"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    }
    // This alarm at 09:30 is within the requested hours, so its absence shows the station filter
    // at work and not the time limits.
    EXPECT_FALSE(text.contains("M.2/16")) << "the other station's";
    EXPECT_TRUE(PdfInfo(out, why).contains("(A4)")) << why.toStdString();
}

// Code 2 means that the arguments were refused, code 1 that a proper request failed. The week is
// exceeded by the least step the arguments use here: 1 December 00:00 to 8 December 00:01 is 168
// hours and one minute.
TEST(AdminJournalReport, BadRequestsAreRefusedAndWriteNothing) {
    AdminStore store;
    const QString out = store.dir.filePath("shift.pdf");
    const QStringList day = {"--from", "2026-12-18T08:00Z", "--until", "2026-12-18T20:00Z"};
    const struct {
        const char* name;
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {"no journal", day + QStringList{"--output", out}, 1, "cannot be read as a journal"},
        {"no output", day, 2, "--output"},
        {"no start", {"--until", "2026-12-18T20:00Z", "--output", out}, 2, "--from"},
        {"a picture", day + QStringList{"--output", store.dir.filePath("shift.png")}, 2,
         "does not end in .pdf"},
        {"the end before the start",
         {"--from", "2026-12-18T20:00Z", "--until", "2026-12-18T08:00Z", "--output", out},
         2,
         "--until must be after --from and at most 168 hours after it"},
        {"longer than a week",
         {"--from", "2026-12-01T00:00Z", "--until", "2026-12-08T00:01Z", "--output", out},
         2,
         "at most 168 hours"},
        {"no time",
         {"--from", "morning", "--until", "2026-12-18T20:00Z", "--output", out},
         2,
         "--from wants"},
        {"an empty station", day + QStringList{"--station", "", "--output", out}, 2,
         "'--station' must not be empty"},
    };
    // These runs must come before WriteDay, as the first case needs a store without a journal. The
    // others show that bad arguments are reported as such even when there is no journal to read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AdminRun run = Report(store, c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // With a journal: a file that cannot be written is said so, and leaves
    // nothing beside it.
    ASSERT_NO_FATAL_FAILURE(WriteDay(store.journal));
    // The folder "none" does not exist, so the request is valid and the journal readable, and the
    // failure comes from the output path.
    const QString nowhere = store.dir.filePath("none/shift.pdf");
    const AdminRun unwritten = Report(store, day + QStringList{"--output", nowhere});
    EXPECT_EQ(unwritten.code, 1);
    EXPECT_TRUE(unwritten.err.contains("cannot write " + nowhere)) << unwritten.err.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere + ".partial"));
}

}  // namespace
}  // namespace kolt::test
