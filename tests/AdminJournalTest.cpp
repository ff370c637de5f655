#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "journal/JournalStore.h"
#include "support/AdminStore.h"
#include "support/CustorProcess.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

struct AdminRun {
    int code = -1;
    QByteArray out;
    QString err;
};

// A journal at path with count events of station "writer", a millisecond apart.
void WriteJournal(const QString& path, size_t count,
                  LineEventKind kind = LineEventKind::ModuleSilent) {
    JournalStore journal(path.toStdString());
    ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
    std::vector<LineEvent> events(count);
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].timeMs = 1797585330250 + static_cast<int64_t>(i);
        events[i].station = "writer";
        events[i].kind = kind;
        events[i].module = 3;
    }
    ASSERT_TRUE(journal.Append(events));
}

// kolt-admin with its standard output sent to outFile, or read when empty.
AdminRun Admin(const AdminStore& store, const QStringList& args, const QString& outFile,
               const QByteArray& input = {}) {
    QProcess admin;
    admin.setProcessEnvironment(store.Environment());
    if (!outFile.isEmpty())
        admin.setStandardOutputFile(outFile);
    admin.start(KOLT_ADMIN_PATH, args);
    AdminRun run;
    if (!admin.waitForStarted(5000))
        return run;
    admin.write(input);
    admin.closeWriteChannel();
    if (!admin.waitForFinished(20000))
        return run;
    run.code = admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
    run.out = admin.readAllStandardOutput();
    run.err = QString::fromUtf8(admin.readAllStandardError());
    return run;
}

// Every command that prints: with its output on a full device it fails
// and says so, where it succeeds with somewhere to write.
TEST(AdminJournal, EveryPrintingCommandFailsWhenItsOutputCannotBeWritten) {
    AdminStore store;
    store.Profiles({{"writer", "127.0.0.1", 10001, true}});
    store.CachePassword("writer", "12345678");
    ASSERT_NO_FATAL_FAILURE(WriteJournal(store.journal, 2000));
    CustorProcess custor(
        "operator anna password=12345678 rights=18\n"
        "station host=127.0.0.1 port=10005 password=735291\n");
    ASSERT_NE(custor.port, 0);

    const struct {
        const char* name;
        QStringList args;
        QByteArray input;
    } cases[] = {
        {"help", {"--help"}, {}},
        {"registry export", {"registry", "export"}, {}},
        {"digest", {"digest", "12345678"}, {}},
        {"access check",
         {"access", "check", "--host", "127.0.0.1", "--port", QString::number(custor.port),
          "--operator", "anna", "--password", "12345678"},
         {}},
        {"cache show", {"cache", "show", "--operator", "writer"}, {}},
        {"cache write", {"cache", "write", "--operator", "writer"}, "12345678\n"},
        {"journal export, a few lines",
         {"journal", "export", "--module", "3", "--since", "2999-01-01"},
         {}},
        {"journal export, CSV", {"journal", "export"}, {}},
        {"journal export, JSON lines", {"journal", "export", "--format", "jsonl"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AdminRun written = Admin(store, c.args, {}, c.input);
        EXPECT_EQ(written.code, 0) << written.err.toStdString();
        EXPECT_FALSE(written.out.isEmpty());
        const AdminRun full = Admin(store, c.args, "/dev/full", c.input);
        EXPECT_EQ(full.code, 1);
        EXPECT_TRUE(full.err.contains("kolt-admin: the output could not be written"))
            << full.err.toStdString();
    }
}

// A journal damaged part-way is no whole export: what could be read is
// printed, and the exit code and a message say that the rest is missing.
TEST(AdminJournal, ADamagedJournalIsNoWholeExport) {
    AdminStore store;
    constexpr int kEvents = 20000;
    ASSERT_NO_FATAL_FAILURE(WriteJournal(store.journal, kEvents, LineEventKind::CounterGrew));
    const AdminRun whole = Admin(store, {"journal", "export"}, {});
    ASSERT_EQ(whole.code, 0) << whole.err.toStdString();
    ASSERT_EQ(whole.out.count("\r\n"), 1 + kEvents);

    // One page of events a quarter into the file overwritten, as a failing
    // disk leaves it: a leaf of the table (type 13), not of an index.
    QFile file(store.journal);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    constexpr qint64 kPage = 4096;
    ASSERT_GT(file.size(), 16 * kPage);
    qint64 page = file.size() / kPage / 4 * kPage;
    for (; page < file.size(); page += kPage) {
        ASSERT_TRUE(file.seek(page));
        if (file.read(1) == QByteArray(1, '\x0D'))
            break;
    }
    ASSERT_LT(page, file.size());
    ASSERT_TRUE(file.seek(page));
    ASSERT_EQ(file.write(QByteArray(kPage, '\xFF')), kPage);
    file.close();

    for (const char* format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const AdminRun damaged = Admin(store, {"journal", "export", "--format", format}, {});
        EXPECT_EQ(damaged.code, 1);
        EXPECT_TRUE(damaged.err.contains("could not be read whole")) << damaged.err.toStdString();
        const qsizetype lines = damaged.out.count(format == std::string("csv") ? "\r\n" : "\n");
        EXPECT_GT(lines, 1);
        EXPECT_LT(lines, kEvents);
        // A page holds some hundred events: the rest are read past it.
        EXPECT_GT(lines, kEvents - 300) << "past the damage too";
    }
}

// A journal in a folder its reader may not write (a copy on read-only
// media, another user's folder) is read all the same: SQLite cannot make
// its shared-memory file beside it, and no writer can be at work there.
TEST(AdminJournal, AJournalInAFolderItsReaderCannotWriteIsRead) {
    // Where the reader, another user when root runs the test, can enter.
    QTemporaryDir dir(QString::fromStdString((TempBaseOthersCanEnter() / "kolt-XXXXXX").string()));
    const QString folder = dir.filePath("archive");
    const QString path = folder + "/journal.sqlite";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(WriteJournal(path, 3));
    ASSERT_FALSE(QFile::exists(path + "-wal"));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(path, readable | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, readable | enterable));
    // Writable again at the end, so that the temporary folder can go.
    struct WritableAgain {
        QString folder;
        ~WritableAgain() {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } writableAgain{folder};
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readable | enterable | QFile::WriteOwner));

    // Root writes anywhere: it reads as another user.
    QString program = KOLT_ADMIN_PATH;
    QStringList args = {"journal", "export", "--format", "jsonl"};
    if (geteuid() == 0) {
        args.prepend(program);
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + args;
        program = "setpriv";
    }
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KOLT_JOURNAL", path);
    env.insert("KOLT_REGISTRY", dir.filePath("registry.sqlite"));
    admin.setProcessEnvironment(env);
    admin.start(program, args);
    ASSERT_TRUE(admin.waitForFinished(20000)) << program.toStdString();
    const QByteArray out = admin.readAllStandardOutput();
    EXPECT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    EXPECT_EQ(out.count("\n"), 3) << out.toStdString();
    EXPECT_FALSE(QFile::exists(path + "-shm"));
}

// --since takes only a time that was: no impossible date, no local time
// that the clocks skipped; a repeated local time is its earlier instant.
TEST(AdminJournal, SinceRefusesTimesThatNeverWere) {
    AdminStore store;
    {
        JournalStore journal(store.journal.toStdString());
        ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
        LineEvent e;
        e.station = "writer";
        e.kind = LineEventKind::LinkConnected;
        std::vector<LineEvent> events;
        // 2026-10-25 00:15 and 01:15 UTC: 02:15 in Berlin, in summer time and then again.
        for (int64_t ms : {1792887300000, 1792890900000}) {
            e.timeMs = ms;
            events.push_back(e);
        }
        ASSERT_TRUE(journal.Append(events));
    }
    const struct {
        const char* since;
        int code;
        const char* text;  // a part of the output, or of the error when the code is 2
        int rows = 0;      // the events printed
    } cases[] = {
        {"2026-00-15", 2, "--since: '2026-00-15' is no date and time of day"},
        {"2026-13-01", 2, "is no date"},
        {"2026-01-32", 2, "is no date"},
        {"2026-02-29", 2, "is no date"},
        {"2026-02-30", 2, "is no date"},
        {"2026-01-01T25:00", 2, "is no date"},
        {"2026-01-01T23:60Z", 2, "is no date"},
        {"2026-03-29T02:30", 2, "does not occur in local time"},
        {"yesterday", 2, "--since wants"},
        {"2026-10-25T02:15", 0, "2026-10-25 02:15:00 +02:00", 2},
        {"2026-10-25T02:16", 0, "2026-10-25 02:15:00 +01:00", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        QProcess admin;
        QProcessEnvironment env = store.Environment();
        env.insert("TZ", "Europe/Berlin");
        admin.setProcessEnvironment(env);
        admin.start(KOLT_ADMIN_PATH, {"journal", "export", "--since", c.since});
        ASSERT_TRUE(admin.waitForFinished(20000));
        EXPECT_EQ(admin.exitCode(), c.code);
        const QString out = QString::fromUtf8(admin.readAllStandardOutput());
        const QString err = QString::fromUtf8(admin.readAllStandardError());
        EXPECT_TRUE((c.code == 0 ? out : err).contains(QString::fromUtf8(c.text)))
            << out.toStdString() << err.toStdString();
        if (c.code == 0) {
            EXPECT_EQ(out.count("\r\n"), 1 + c.rows);
        }
    }
}

}  // namespace
}  // namespace kolt::test
