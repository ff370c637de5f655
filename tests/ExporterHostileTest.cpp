// The collector's inputs from outside, tried as a hostile neighbour would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "connections/ProfileStore.h"
#include "platform/PrivateFile.h"
#include "platform/SqliteRegistryStore.h"
#include "platform/TextCodec.h"
#include "support/AdminStore.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

ConnectionProfile Profile(const char* name) {
    ConnectionProfile p;
    CopyField(p.operatorName, sizeof p.operatorName, name);
    CopyField(p.host, sizeof p.host, "127.0.0.1");
    p.port = 10001;
    return p;
}

// Outside text in a log line: one line whatever it holds, control
// characters of either range and the line separators shown as bytes, other
// text as it is.
TEST(ExporterHostile, LogTextIsOneLine) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"east", "east"},
        {"станция", "станция"},
        {"a\nb\r\t", "a\\x0ab\\x0d\\x09"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"next\xc2\x85line", "next\\xc2\\x85line"},  // U+0085, a C1 line break
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},                       // U+009B
        {"\xc2\xa0\xc2\xbb", "\xc2\xa0\xc2\xbb"},  // no-break space, guillemet
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
         "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9c"},
        {"\xe2\x80\xa6", "\xe2\x80\xa6"},  // an ellipsis
        {"cut\xc2", "cut\xc2"},
        {"cut\xe2\x80", "cut\xe2\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextCodec::EscapeControls(c.text), c.shown) << c.text;
}

// The access-manager simulator names a bad line of its configuration with
// what the line holds: shown escaped, the terminal's title stays. A device
// or a pipe is no configuration.
TEST(ExporterHostile, ASimulatorConfigErrorIsOneLine) {
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("custor.conf"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bogus\x1b]0;owned\x07\n");
    }
    const QString fifo = QString::fromStdString(dir.File("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString config;
        const char* message;
    } cases[] = {
        {config, "bogus\\x1b]0;owned\\x07"},
        // Its configuration is read whole: only from a plain file.
        {"/dev/zero", "cannot read /dev/zero"},
        {fifo, "cannot read"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(CUSTOR_SIM_PATH, {"--config", c.config, "--listen", "127.0.0.1:0"});
        if (!p.waitForFinished(10000)) {
            ADD_FAILURE() << "still running: " << c.config.toStdString();
            p.kill();
            p.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_FALSE(err.contains('\x1b') || err.contains('\x07')) << err.toStdString();
    }
}

// A store that another process holds locked cannot be read: it is no empty
// store, whether this process had it open before (a reload) or not (a start).
TEST(ExporterHostile, ALockedProfileStoreIsUnreadNotEmpty) {
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    constexpr int kBusyMs = 50;
    SqliteRegistryStore opened(path, kBusyMs);
    ASSERT_TRUE(SaveProfiles({Profile("east"), Profile("west")}, opened));
    ProfileList before;
    ASSERT_TRUE(LoadStoredProfiles(before, opened));
    ASSERT_EQ(before.size(), 2u);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SqliteRegistryStore fresh(path, kBusyMs);
    for (IRegistryBackend* store :
         {static_cast<IRegistryBackend*>(&opened), static_cast<IRegistryBackend*>(&fresh)}) {
        ProfileList list;
        EXPECT_FALSE(LoadStoredProfiles(list, *store)) << (store == &opened ? "opened" : "fresh");
        EXPECT_TRUE(list.empty());
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ProfileList after;
    EXPECT_TRUE(LoadStoredProfiles(after, opened)) << "read again once the lock is gone";
    EXPECT_EQ(after.size(), 2u);
    SqliteRegistryStore empty(dir.File("empty.sqlite"), kBusyMs);
    ProfileList none;
    EXPECT_TRUE(LoadStoredProfiles(none, empty)) << "an empty store is read, and holds none";
    EXPECT_TRUE(none.empty());
}

// A file that is not a plain one is refused without being opened: opening a
// device may do something (a watchdog starts, a pipe's writer goes on).
TEST(ExporterHostile, ANonRegularFileIsRefusedUnopened) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> writerOpened{false};
    std::atomic<pid_t> writerTid{0};
    std::thread writer([&] {
        writerTid = ::gettid();
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
        writerOpened = true;
        if (fd >= 0)
            ::close(fd);
    });
    // The writer waits in its open (the kernel names the call it sleeps in).
    ASSERT_TRUE(WaitFor(
        [&] {
            std::ifstream call("/proc/self/task/" + std::to_string(writerTid.load()) + "/syscall");
            int number = -1;
            return writerTid != 0 && (call >> number) && number == SYS_openat;
        },
        5000));
    std::string text;
    EXPECT_EQ(ReadFileStart(fifo, 256, text), FileStart::NotRegular);
    EXPECT_FALSE(WaitFor([&] { return writerOpened.load(); }, 300))
        << "the pipe was opened for reading";
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
    writer.join();
    ::close(reader);
}

// A file the collector reads whole (its options, its web configuration) is
// read only when it is a plain file of a sensible size: a device, a pipe or
// a huge file is refused at once with a message.
TEST(ExporterHostile, FilesReadWholeAreBoundedAndPlain) {
    TempDir dir;
    const QString fifo = QString::fromStdString(dir.File("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString huge = QString::fromStdString(dir.File("huge.conf"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line = "# a comment line that is read and skipped\n";
        for (int i = 0; i < (4 << 20) / line.size(); ++i)
            f.write(line);
    }
    const QString station = "a=127.0.0.1:1";
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--config", "/dev/zero"}, "cannot read the config file /dev/zero"},
        {{"--config", fifo}, "cannot read the config file"},
        {{"--config", huge}, "cannot read the config file"},
        {{"--station", station, "--web.config.file", "/dev/zero"}, "/dev/zero: не читается"},
        {{"--station", station, "--web.config.file", fifo}, "не читается"},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        QProcess p;
        p.start(KOLT_EXPORTER_PATH, c.args);
        if (!p.waitForFinished(10000)) {
            ADD_FAILURE() << "still running: " << what;
            p.kill();
            p.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(p.exitCode(), 2) << what;
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message), std::string::npos) << what << ": " << err;
    }
}

// A reload while another process holds the profile store locked keeps every
// station it watches, those of the profiles too.
TEST(ExporterHostile, AReloadThatCannotReadTheStoreKeepsTheStations) {
    QTcpSocket bound;  // the stations are down: their series are there all the same
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    AdminStore store;
    store.Profiles({{"east", "127.0.0.1", bound.localPort(), false}});
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ToolProcess exporter(KOLT_EXPORTER_PATH, {"--profiles", "--station",
                                              QString("cli=127.0.0.1:%1").arg(bound.localPort()),
                                              "--listen", "127.0.0.1:0"});
    qunsetenv("KOLT_REGISTRY");
    const quint16 port = exporter.WaitListening();
    ASSERT_NE(port, 0) << exporter.Stderr().toStdString();
    const auto watched = [&] {
        const auto text = HttpGet(port, "/metrics");
        return text && text->find("kolt_station_up{station=\"east\"}") != std::string::npos &&
               text->find("kolt_station_up{station=\"cli\"}") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(watched, 10000));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store.path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ::kill(static_cast<pid_t>(exporter.process.processId()), SIGHUP);
    // The store's busy time-out runs out first.
    EXPECT_TRUE(WaitFor(
        [&] {
            return exporter.Stderr().contains(
                "станции не перечитаны, работают прежние: профили соединений не прочитаны");
        },
        30000))
        << exporter.Stderr().toStdString();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(watched()) << "both still watched";

    // SIGTERM while a reload waits for the locked store: the stop waits for
    // nothing.
    ASSERT_EQ(sqlite3_open(store.path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto pid = static_cast<pid_t>(exporter.process.processId());
    ::kill(pid, SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return exporter.Stderr().count("перечитываются") == 2; }, 10000));
    QElapsedTimer timer;
    timer.start();
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(exporter.process.waitForFinished(20000));
    EXPECT_LT(timer.elapsed(), 2000) << "not held up by the store's busy time-out";
    EXPECT_EQ(exporter.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporter.process.exitCode(), 0);
    EXPECT_TRUE(exporter.Stderr().contains("остановка по сигналу"))
        << exporter.Stderr().toStdString();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

}  // namespace
}  // namespace kolt::test
