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

}  // namespace
}  // namespace kolt::test
