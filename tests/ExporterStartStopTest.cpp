// The collector's start, stop and reload: bad starts refused with a clear
// message, SIGTERM while a call hangs, SIGHUP.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <memory>

#include "support/AdminStore.h"
#include "support/ExporterProcess.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// Starts the exporter once for each row with arguments it must turn down, and expects it to end by
// itself with exit code 2 and the row's message on stderr.
TEST(Exporter, RefusesBadStartsWithAClearMessage) {
    // Holds a port open for the whole test, so the row that passes this same port to --listen
    // cannot open it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    TempDir dir;
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(QString::fromStdString(dir.File(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString shortPw = write("short.pw", "12\n");
    // 1 << 20 is 1 048 576 digits with no newline: a reader that looks for the end of the line
    // would take in the whole file.
    const QString longLine = write("long.pw", QByteArray(1 << 20, '1'));
    const QString notAStore = write("registry.sqlite", "not a store\n");
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait without end;
    // such a start shows up as still running after 10 s.
    const QString fifo = QString::fromStdString(dir.File("fifo.pw"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Only the path is made here, not the file: the rows that use it begin with no store on disk.
    const QString emptyStore = QString::fromStdString(dir.File("empty.sqlite"));
    // The first matching text is enough: message is searched for anywhere in stderr, so a row
    // gives just the part that tells its refusal from the others.
    const struct {
        QStringList args;
        const char* message;
        QString registry;  // KOLT_REGISTRY, when the case needs one
    } cases[] = {
        {{}, "не задано ни одной станции", {}},
        {{"--station", "a=h:1", "--password", "secret"}, "never given on the command line", {}},
        {{"--station", "a=h:1", "--password-file", "a=" + QString::fromStdString(dir.File("none"))},
         "не читается",
         {}},
        {{"--station", "a=h:1", "--password-file", "a=" + shortPw}, "6-character", {}},
        // Read no further than a short first line, and only from a plain file.
        {{"--station", "a=h:1", "--password-file", "a=" + longLine}, "6-character", {}},
        {{"--station", "a=h:1", "--password-file", "a=/dev/zero"},
         "/dev/zero: не обычный файл",
         {}},
        {{"--station", "a=h:1", "--password-file", "a=" + fifo}, "fifo.pw: не обычный файл", {}},
        {{"--station", "a=h:1", "--password-file", "a=" + QString::fromStdString(dir.path)},
         "не обычный файл",
         {}},
        {{"--station", "a=h:1", "--listen", QString("127.0.0.1:%1").arg(taken.serverPort())},
         "не удалось открыть",
         {}},
        {{"--station", "a=h:1", "--shard", "0/3"}, "--shard wants K/N", {}},
        {{"--station", "a=h:1", "--shard", "4/3"}, "--shard wants K/N", {}},
        {{"--station", "a=h:1", "--shard", "half"}, "--shard wants K/N", {}},
        {{"--station", "a=h:1", "--sd.address", "0.0.0.0:0"}, "--sd.address wants", {}},
        // The stored profiles only: an empty store watches no station.
        {{"--profiles"}, "в хранилище нет ни одного профиля соединений", emptyStore},
        {{"--profiles"}, "не задано ни одной станции", emptyStore},
        {{"--profiles"}, "профили соединений не прочитаны", notAStore},
    };
    for (const auto& c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A row without a registry leaves the variable as the test's own environment has it; only
        // the --profiles rows depend on its value.
        if (!c.registry.isEmpty())
            env.insert("KOLT_REGISTRY", c.registry);
        p.setProcessEnvironment(env);
        p.start(KOLT_EXPORTER_PATH, c.args);
        // A start that was not refused would serve on. It is reported, killed and waited for, and
        // the loop goes on so the other rows still get their turn.
        if (!p.waitForFinished(10000)) {
            ADD_FAILURE() << "still running: " << c.args.join(' ').toStdString();
            p.kill();
            p.waitForFinished(5000);
            continue;
        }
        // Asked before the exit code, which means nothing after a crash.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The word is the password from the --password row: the refusal must not echo it. The
        // check runs for all rows, as none of them has a reason to print it.
        EXPECT_EQ(err.find("secret"), std::string::npos) << err;
    }
}

// An access manager that takes the call and never answers: the ORB would
// wait for its call time-out, SIGTERM does not.
TEST(Exporter, StopsAtOnceWhileAnAccessCallHangs) {
    QTcpServer silent;  // accepts (the kernel does) and never replies
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    AdminStore store;
    // The last field sends the profile through an access manager, and the address is that of the
    // silent server, so the first call made for it hangs.
    store.Profiles({{"hangs", "127.0.0.1", silent.serverPort(), true}});
    // A profile of this kind without a cached password is skipped, and then no call would go out
    // to hang.
    store.CachePassword("hangs", "12345678");
    // The child takes over the environment as it starts, so the variable is set just around that
    // and does not leak into later tests.
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ExporterProcess exporter({"--profiles"});
    qunsetenv("KOLT_REGISTRY");
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // The call may have come in, and been taken, while the start-up line was
    // awaited: waitForNewConnection() waits only for one still to come.
    ASSERT_TRUE(silent.hasPendingConnections() || silent.waitForNewConnection(10000))
        << "the access call went out: " << exporter.process.Stderr().toStdString();
    // The server is the socket's QObject parent; declared after it, the pointer deletes the socket
    // first, which takes it off the parent's list, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> peer(silent.nextPendingConnection());
    ASSERT_TRUE(peer->bytesAvailable() > 0 || peer->waitForReadyRead(5000))
        << "a request, never answered";
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGTERM);
    // Waits far longer than the 2 s allowed below, so a slow stop fails with its measured time and
    // not just as a time-out.
    ASSERT_TRUE(exporter.process.process.waitForFinished(20000));
    EXPECT_LT(timer.elapsed(), 2000) << "not held up by the ORB's call time-out";
    EXPECT_EQ(exporter.process.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporter.process.process.exitCode(), 0);
    EXPECT_NE(exporter.process.Stderr().indexOf("остановка"), -1);
}

// SIGHUP reads the stations again: an unchanged one keeps its conversation,
// a removed one stops and its series go, a new one starts; a config that
// does not parse leaves the stations as they were.
TEST(Exporter, SighupReloadsTheStationList) {
    // One simulator for each fate: the first is in every valid config, the second only in the one
    // at the start, the third only in the one after.
    ToolProcess first(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0"});
    ToolProcess second(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0"});
    ToolProcess third(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0"});
    const quint16 p1 = first.WaitListening(), p2 = second.WaitListening(),
                  p3 = third.WaitListening();
    ASSERT_TRUE(p1 && p2 && p3);
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("exporter.conf"));
    // Truncate matters, as a shorter text would otherwise leave the tail of the old one. The file
    // is closed when the lambda returns, so a SIGHUP sent afterwards finds the whole text.
    const auto write = [&](const QString& text) {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    };
    write(QString("station kept=127.0.0.1:%1\nstation gone=127.0.0.1:%2\n").arg(p1).arg(p2));
    ExporterProcess exporter({"--config", config});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    const auto up = [](double v) { return v == 1; };
    // Both conversations must be running before the first reload, or there would be none to keep
    // or to end.
    ASSERT_TRUE(exporter.WaitSample("kolt_station_up{station=\"kept\"}", up));
    ASSERT_TRUE(exporter.WaitSample("kolt_station_up{station=\"gone\"}", up));
    const auto hangUp = [&] {
        ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGHUP);
    };

    write("station broken\n");
    hangUp();
    EXPECT_TRUE(WaitFor([&] { return exporter.process.Stderr().contains("не перечитаны"); }, 5000))
        << exporter.process.Stderr().toStdString();
    // The broken config does not name this station, so it would be gone if the reload had dropped
    // the old list before parsing the new one.
    EXPECT_TRUE(exporter.WaitSample("kolt_station_up{station=\"gone\"}", up)) << "still watched";

    write(QString("station kept=127.0.0.1:%1\nstation new=127.0.0.1:%2\n").arg(p1).arg(p3));
    hangUp();
    EXPECT_TRUE(exporter.WaitSample("kolt_station_up{station=\"new\"}", up));
    EXPECT_TRUE(WaitFor(
        [&] {
            // A failed scrape counts as not yet: taken as an empty text, it would pass for a
            // station that is gone.
            const auto text = exporter.Scrape();
            return text && text->find("station=\"gone\"") == std::string::npos;
        },
        5000))
        << "the removed station's series went";
    const Series s = Samples(exporter.Scrape().value_or(""));
    // A restart of the station would show as a second login or, if its counters began anew, could
    // hide here; the log line awaited below, with one station unchanged, covers that.
    EXPECT_EQ(s.at("kolt_station_logins_total{station=\"kept\"}"), 1) << "the same conversation";
    EXPECT_EQ(s.at("kolt_station_reconnects_total{station=\"kept\"}"), 0);
    EXPECT_TRUE(WaitFor([&] { return second.Stderr().contains("client 1"); }, 5000))
        << "the removed station's link closed";
    // The three counts match the last config against the one before: kept is unchanged, new is
    // added, gone is removed. The broken config in between does not count as a state.
    EXPECT_TRUE(WaitFor(
        [&] {
            return exporter.process.Stderr().contains("без изменений 1, добавлено 1, убрано 1");
        },
        5000))
        << exporter.process.Stderr().toStdString();
}

}  // namespace
}  // namespace kolt::test
