// The one-instance socket: its private folder, whom it obeys, its lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/qt/SingleInstance.h"
#include "support/Env.h"
#include "support/QtLinkHarness.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using Outcome = SingleInstance::Outcome;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const QString kTitle = "Kolt Linewise - anna";
// Long enough for a listener that is still starting, short enough that a
// socket which is not obeyed costs little.
constexpr int kAnswerMs = 1000;

bool IsRoot() {
    return geteuid() == 0;
}

std::string Std(const QString& s) {
    return QFile::encodeName(s).toStdString();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// A socket bound at the path and closed without removing it: what a crashed
// instance leaves.
void LeaveDeadSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = Address(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Connects as this process and sends the text; false when nobody listens,
// also when the listener ends between the connect and the send.
bool SendTo(const std::string& path, const char* text) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = Address(path);
    const bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                      ::send(fd, text, std::strlen(text), MSG_NOSIGNAL) ==
                          static_cast<ssize_t>(std::strlen(text));
    ::close(fd);
    return sent;
}

// Holds a lock file as a running instance does.
struct HeldLock {
    int fd;
    explicit HeldLock(const QString& path)
        : fd(::open(Std(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { ::close(fd); }
};

// A listener in a child process at the path, bound here and then, as asked,
// handed to another owner, given another mode, or run as another user. It
// reports "C" for each connection and then the bytes received; "end" ends it.
class Listener {
public:
    struct Kind {
        uid_t fileOwner;  // 0: ours
        mode_t mode;
        uid_t runAs;  // 0: ours
    };

    Listener(const std::string& path, Kind kind) : path(path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = Address(path);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::chmod(path.c_str(), kind.mode), 0);
        if (kind.fileOwner != 0) {
            EXPECT_EQ(::chown(path.c_str(), kind.fileOwner, kind.fileOwner), 0);
        }
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid = ::fork();
        if (pid == 0) {
            // Only system calls from here: the parent has threads.
            ::close(fds[0]);
            if (kind.runAs != 0 && (::setgid(kind.runAs) != 0 || ::setuid(kind.runAs) != 0))
                ::_exit(3);
            if (::listen(fd, 16) != 0)
                ::_exit(4);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer < 0)
                    ::_exit(5);
                bool end = false;
                char buffer[64];
                ssize_t n;
                (void)!::write(fds[1], "C", 1);
                while ((n = ::read(peer, buffer, sizeof buffer)) > 0) {
                    (void)!::write(fds[1], buffer, static_cast<size_t>(n));
                    end = end || ::memmem(buffer, static_cast<size_t>(n), "end", 3) != nullptr;
                }
                ::close(peer);
                if (end)
                    ::_exit(0);
            }
        }
        ::close(fds[1]);
        ::close(fd);
        report = fds[0];
    }
    ~Listener() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (report >= 0)
            ::close(report);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Ends the listener; what it reported.
    std::string Finish() {
        WaitFor([&] { return SendTo(path, "end"); }, 2000);
        std::string all;
        char buffer[256];
        pollfd p{report, POLLIN, 0};
        while (::poll(&p, 1, 2000) > 0) {
            const ssize_t n = ::read(report, buffer, sizeof buffer);
            if (n <= 0)
                break;
            all.append(buffer, static_cast<size_t>(n));
        }
        return all;
    }

private:
    std::string path;
    pid_t pid = -1;
    int report = -1;
};

// A runtime folder of the test's own and no display: the instances meet
// only each other.
class SingleInstanceTest : public ::testing::Test {
protected:
    TempDir runtime;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    ScopedEnv display{"DISPLAY", nullptr};
    ScopedEnv login{"XDG_SESSION_ID", nullptr};
};

TEST_F(SingleInstanceTest, OneServesLaterStartsBringItToFrontAndNeverRemoveItsSocket) {
    auto first = std::make_unique<SingleInstance>(kTitle);
    QSignalSpy fronts(first.get(), &SingleInstance::FrontRequested);
    ASSERT_EQ(first->Start(), Outcome::Serving);
    const std::string socket = Std(first->SocketPath());
    EXPECT_EQ(fs::path(socket).parent_path(), fs::path(runtime.path));
    EXPECT_TRUE(IsSocket(socket));
    EXPECT_EQ(ModeOf(socket) & 077, 0u) << "the socket is the user's alone";
    for (int i = 0; i < 3; ++i) {
        SingleInstance later(kTitle);
        EXPECT_EQ(later.Start(kAnswerMs), Outcome::OtherRunning) << i;
        EXPECT_TRUE(IsSocket(socket)) << "the live instance's socket stays";
        EXPECT_TRUE(WaitFor([&] { return fronts.count() == i + 1; })) << i;
    }
    SingleInstance other("Kolt Linewise - boris");
    EXPECT_EQ(other.Start(kAnswerMs), Outcome::Serving) << "another operator runs beside";

    first.reset();
    EXPECT_FALSE(fs::exists(socket)) << "the one removes its socket when it ends";
    SingleInstance next(kTitle);
    EXPECT_EQ(next.Start(kAnswerMs), Outcome::Serving);
}

TEST_F(SingleInstanceTest, WhatADeadInstanceLeftIsTakenOver) {
    const struct {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string&)> leave;
    } cases[] = {
        {"a dead socket", false, LeaveDeadSocket},
        {"another owner's dead socket", true,
         [](const std::string& path) {
             LeaveDeadSocket(path);
             ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
         }},
        {"a plain file", false, [](const std::string& path) { std::ofstream(path) << "x"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !IsRoot())
            continue;
        SingleInstance one(kTitle);
        c.leave(Std(one.SocketPath()));
        QSignalSpy fronts(&one, &SingleInstance::FrontRequested);
        ASSERT_EQ(one.Start(kAnswerMs), Outcome::Serving);
        SingleInstance later(kTitle);
        EXPECT_EQ(later.Start(kAnswerMs), Outcome::OtherRunning);
        EXPECT_TRUE(fronts.count() == 1 || fronts.wait(5000));
    }
}

// The lock's holder is alive though it does not answer yet (it is between its
// lock and its listen, or busy): a later start neither serves nor removes
// the socket, and tells so.
TEST_F(SingleInstanceTest, WhileTheLockIsHeldNothingIsTakenOver) {
    SingleInstance later(kTitle);
    HeldLock held(later.LockPath());
    const std::string socket = Std(later.SocketPath());
    LeaveDeadSocket(socket);
    EXPECT_EQ(later.Start(kAnswerMs / 4), Outcome::Unanswered);
    EXPECT_TRUE(IsSocket(socket)) << "the holder's socket stays";
    EXPECT_FALSE(SendTo(socket, "front\n")) << "nobody listens there but the holder would";
}

struct ForeignCase {
    const char* name;
    Listener::Kind kind;
    bool needsRoot;
    bool obeyed;
    bool connected;  // the peer's user was what refused it
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignSocket : public SingleInstanceTest,
                      public ::testing::WithParamInterface<ForeignCase> {};

// The lock is held, as by an instance that is starting, and a listener
// answers at the socket: only the user's own is asked to the front.
TEST_P(ForeignSocket, OnlyASocketOfTheUsersOwnIsObeyed) {
    const ForeignCase& c = GetParam();
    if (c.needsRoot && !IsRoot())
        GTEST_SKIP() << "another user's socket needs root";
    SingleInstance starting(kTitle);
    HeldLock held(starting.LockPath());
    Listener listener(Std(starting.SocketPath()), c.kind);
    EXPECT_EQ(starting.Start(kAnswerMs), c.obeyed ? Outcome::OtherRunning : Outcome::Unanswered);
    const std::string report = listener.Finish();
    EXPECT_EQ(report.find("front") != std::string::npos, c.obeyed) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), 'C') > 1, c.connected) << report;
    EXPECT_TRUE(IsSocket(Std(starting.SocketPath()))) << "a socket is removed only under the lock";
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, ForeignSocket,
    ::testing::Values(ForeignCase{"OwnListener", {0, 0700, 0}, false, true, true},
                      ForeignCase{"OpenToOthers", {0, 0777, 0}, false, false, false},
                      ForeignCase{"OpenToTheGroup", {0, 0770, 0}, false, false, false},
                      ForeignCase{"AnotherOwnersFile", {kNobody, 0700, 0}, true, false, false},
                      ForeignCase{"AnotherUsersListener", {0, 0700, kNobody}, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A peer of another user that reaches the socket is not heard.
TEST_F(SingleInstanceTest, TheServedSocketIgnoresAnotherUser) {
    if (!IsRoot())
        GTEST_SKIP() << "another user's peer needs root";
    // Where the other user can reach it: not in a temporary folder private to the user.
    TempDir reachable(TempBaseOthersCanEnter());
    ScopedEnv reachableEnv("XDG_RUNTIME_DIR", reachable.path);
    SingleInstance one(kTitle);
    QSignalSpy fronts(&one, &SingleInstance::FrontRequested);
    ASSERT_EQ(one.Start(kAnswerMs), Outcome::Serving);
    const std::string socket = Std(one.SocketPath());
    // Opened up for the test, so that the other user can connect at all.
    ASSERT_EQ(::chmod(reachable.path.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0777), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        ::_exit(SendTo(socket, "front\n") ? 0 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user sent front";
    // Then the user's own: heard, and alone.
    ASSERT_TRUE(SendTo(socket, "front\n"));
    ASSERT_TRUE(fronts.wait(5000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(fronts.count(), 1);
}

struct FolderCase {
    const char* name;
    bool needsRoot;
    bool viaTemporaryFolder;  // no XDG_RUNTIME_DIR: our folder in TMPDIR
    // Prepares the folder under the base; the XDG_RUNTIME_DIR to give.
    std::function<std::string(const std::string& base)> make;
    Outcome expected;
};

std::string Folder(const std::string& path, mode_t mode) {
    fs::create_directory(path);
    ::chmod(path.c_str(), mode);
    return path;
}

std::string OurFolderIn(const std::string& base) {
    return base + "/kolt-linewise-" + std::to_string(geteuid());
}

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class RuntimeFolder : public SingleInstanceTest,
                      public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RuntimeFolder, TheSocketGoesOnlyIntoAFolderPrivateToTheUser) {
    const FolderCase& c = GetParam();
    if (c.needsRoot && !IsRoot())
        GTEST_SKIP() << "another user's folder needs root";
    TempDir base;
    const std::string given = c.make(base.path);
    // Our folder is made in the temporary folder it names.
    const std::string temporary =
        c.viaTemporaryFolder ? fs::path(given).parent_path().string() : base.path;
    ScopedEnv tmp("TMPDIR", temporary);
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.viaTemporaryFolder ? nullptr : given.c_str());
    const mode_t before = ModeOf(given);
    SingleInstance one(kTitle);
    if (c.viaTemporaryFolder) {
        EXPECT_EQ(fs::path(Std(one.Folder())), fs::path(OurFolderIn(fs::canonical(temporary))));
    }
    EXPECT_EQ(one.Start(kAnswerMs), c.expected);
    if (c.expected == Outcome::Serving) {
        EXPECT_TRUE(IsSocket(Std(one.SocketPath())));
        EXPECT_EQ(ModeOf(Std(one.Folder())), 0700u);
        const auto entries = fs::directory_iterator(Std(one.Folder()));
        EXPECT_EQ(std::distance(fs::begin(entries), fs::end(entries)), 2)
            << "the socket and its lock, nothing left of their making";
        SingleInstance later(kTitle);
        EXPECT_EQ(later.Start(kAnswerMs), Outcome::OtherRunning) << "the one is found there";
        return;
    }
    EXPECT_FALSE(fs::exists(Std(one.SocketPath())));
    EXPECT_FALSE(fs::exists(Std(one.LockPath())));
    EXPECT_EQ(ModeOf(given), before) << "a folder found is left as it is";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RuntimeFolder,
    ::testing::Values(
        FolderCase{"Private", false, false,
                   [](const std::string& b) { return Folder(b + "/run", 0700); }, Outcome::Serving},
        // Longer than a socket address holds (108 bytes), as a deep TMPDIR
        // or XDG_RUNTIME_DIR may be.
        FolderCase{"Deep", false, false,
                   [](const std::string& b) {
                       std::string path = b;
                       for (int i = 0; i < 4; ++i)
                           path = Folder(path + "/" + std::string(40, 'd'), 0700);
                       return path;
                   },
                   Outcome::Serving},
        FolderCase{"OursCreatedDeep", false, true,
                   [](const std::string& b) {
                       std::string path = b;
                       for (int i = 0; i < 4; ++i)
                           path = Folder(path + "/" + std::string(40, 't'), 0700);
                       return OurFolderIn(path);
                   },
                   Outcome::Serving},
        FolderCase{"OpenToTheGroup", false, false,
                   [](const std::string& b) { return Folder(b + "/run", 0750); },
                   Outcome::UnsafeFolder},
        FolderCase{"OthersMayEnter", false, false,
                   [](const std::string& b) { return Folder(b + "/run", 0701); },
                   Outcome::UnsafeFolder},
        FolderCase{"ALinkToAPrivateFolder", false, false,
                   [](const std::string& b) {
                       fs::create_directory_symlink(Folder(b + "/real", 0700), b + "/run");
                       return b + "/run";
                   },
                   Outcome::UnsafeFolder},
        FolderCase{"AnotherUsersFolder", true, false,
                   [](const std::string& b) {
                       const std::string path = Folder(b + "/run", 0700);
                       ::chown(path.c_str(), kNobody, kNobody);
                       return path;
                   },
                   Outcome::UnsafeFolder},
        FolderCase{"AFile", false, false,
                   [](const std::string& b) {
                       std::ofstream(b + "/run") << "x";
                       return b + "/run";
                   },
                   Outcome::UnsafeFolder},
        FolderCase{"Missing", false, false, [](const std::string& b) { return b + "/run"; },
                   Outcome::UnsafeFolder},
        FolderCase{"Relative", false, false, [](const std::string&) { return std::string("run"); },
                   Outcome::UnsafeFolder},
        FolderCase{"OursCreated", false, true, OurFolderIn, Outcome::Serving},
        FolderCase{"OursFoundPrivate", false, true,
                   [](const std::string& b) { return Folder(OurFolderIn(b), 0700); },
                   Outcome::Serving},
        FolderCase{"OursFoundOpen", false, true,
                   [](const std::string& b) { return Folder(OurFolderIn(b), 0755); },
                   Outcome::UnsafeFolder},
        FolderCase{"OursFoundALink", false, true,
                   [](const std::string& b) {
                       fs::create_directory_symlink(Folder(b + "/real", 0700), OurFolderIn(b));
                       return OurFolderIn(b);
                   },
                   Outcome::UnsafeFolder},
        FolderCase{"OursFoundAnotherUsers", true, true,
                   [](const std::string& b) {
                       const std::string path = Folder(OurFolderIn(b), 0700);
                       ::chown(path.c_str(), kNobody, kNobody);
                       return path;
                   },
                   Outcome::UnsafeFolder}),
    [](const auto& info) { return std::string(info.param.name); });

// Many starts at the same moment: one serves, every other finds it.
TEST_F(SingleInstanceTest, ManyStartsAtOnceGiveOne) {
    constexpr int kStarts = 12;
    std::vector<Outcome> outcomes(kStarts, Outcome::Unanswered);
    std::atomic<int> ready{0};
    std::atomic<int> started{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kStarts; ++i) {
        threads.emplace_back([&, i] {
            SingleInstance one(kTitle);
            ++ready;
            while (ready < kStarts)
                std::this_thread::yield();
            outcomes[static_cast<size_t>(i)] = one.Start(5000);
            ++started;
            // The one keeps serving until every start has ended.
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
    EXPECT_TRUE(WaitFor([&] { return started == kStarts; }, 15000));
    done = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Serving), 1);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::OtherRunning), kStarts - 1);
}

// The folder checked is the folder used: one swapped for a link after the
// instance was made holds nothing of it.
TEST_F(SingleInstanceTest, AFolderSwappedForALinkBeforeTheStartIsRefused) {
    TempDir base;
    const std::string run = Folder(base.path + "/run", 0700);
    const std::string elsewhere = Folder(base.path + "/elsewhere", 0700);
    ScopedEnv xdg("XDG_RUNTIME_DIR", run);
    SingleInstance one(kTitle);
    fs::rename(run, base.path + "/checked");
    fs::create_directory_symlink(elsewhere, run);
    EXPECT_EQ(one.Start(kAnswerMs), Outcome::UnsafeFolder);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing made through the link";
    EXPECT_TRUE(fs::is_empty(base.path + "/checked"));
}

// One window per desktop: another X display or Wayland display, or another
// login session without a display, is another desktop; the screen of a
// display is not.
TEST_F(SingleInstanceTest, EachDesktopSessionHasItsOwnInstance) {
    ScopedEnv x("DISPLAY", ":0");
    SingleInstance first(kTitle);
    ASSERT_EQ(first.Start(kAnswerMs), Outcome::Serving);
    const struct {
        const char* wayland;
        const char* display;
        const char* login;
        Outcome expected;
    } cases[] = {
        {nullptr, ":0", nullptr, Outcome::OtherRunning},
        {nullptr, ":0.1", nullptr, Outcome::OtherRunning},
        {nullptr, ":0", "7", Outcome::OtherRunning},
        {nullptr, ":1", nullptr, Outcome::Serving},
        {nullptr, "otherhost:0", nullptr, Outcome::Serving},
        {"wayland-0", ":0", nullptr, Outcome::Serving},
        {nullptr, nullptr, "7", Outcome::Serving},
        {nullptr, nullptr, nullptr, Outcome::Serving},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wayland ? c.wayland : "-") + " " +
                     (c.display ? c.display : "-") + " " + (c.login ? c.login : "-"));
        ScopedEnv w("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv d("DISPLAY", c.display);
        ScopedEnv l("XDG_SESSION_ID", c.login);
        SingleInstance later(kTitle);
        EXPECT_EQ(later.Start(kAnswerMs), c.expected);
    }
}

}  // namespace
}  // namespace kolt::test
