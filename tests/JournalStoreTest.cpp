/*
 * Tests JournalStore against real SQLite files: writing, filtering, pruning, and what becomes of
 * events while the file is locked, foreign, damaged, deleted or on a failing disk. Ev makes the
 * events, and Other is a second connection used to hold locks or to prepare files. Events that
 * cannot be written wait in memory and go out with a later Append. Tests that need a crash, a file
 * size limit or another user do that work in a forked child, and the parent then reads the file
 * the child left. The last tests cover absurd clocks and the moving aside of damaged journals.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "journal/JournalStore.h"
#include "model/CEventDeriver.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using Status = JournalStore::Status;
constexpr int64_t kDay = 86400000;
constexpr int64_t kNow = 1797585330250;

// The value follows from the time, so neighbouring events differ in more than their stamp and a
// mixed-up row shows in a comparison.
LineEvent Ev(int64_t time, LineEventKind kind = LineEventKind::CounterGrew, int module = 3,
             int stream = 2) {
    LineEvent e;
    e.timeMs = time;
    e.station = "Дежурный";
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = 15;
    e.value = time % 1000;
    e.delta = 7;
    e.durationMs = 11;
    return e;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A second connection to the file, as another program would hold it.
struct Other {
    sqlite3* db = nullptr;
    explicit Other(const std::string& path) { sqlite3_open(path.c_str(), &db); }
    // Closing rolls back an open transaction and so releases its locks, which the tests use to end
    // a lock.
    ~Other() { sqlite3_close_v2(db); }
    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

TEST(JournalStore, WritesBatchesAndReadsThemBackFiltered) {
    TempDir dir;
    const std::string path = dir.File("sub/journal.sqlite");
    JournalStore store(path);
    ASSERT_EQ(store.Open(), Status::Ok);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves the permission bits without the file type. 0600 is read and write for the
    // owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "created owner-only";
    // Through a symbolic link that points nowhere yet: its target too.
    const std::string target = dir.File("elsewhere.sqlite");
    ASSERT_EQ(::symlink(target.c_str(), dir.File("link.sqlite").c_str()), 0);
    JournalStore linked(dir.File("link.sqlite"));
    ASSERT_EQ(linked.Open(), Status::Ok);
    // stat follows the link, so this is the mode of the file it points to.
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the link's target created owner-only";

    std::vector<LineEvent> burst;
    for (int i = 0; i < 64 * 16; ++i)
        burst.push_back(Ev(kNow + i,
                           i % 2 ? LineEventKind::AlarmRaised : LineEventKind::CounterGrew, i % 64,
                           i % 16 + 1));
    ASSERT_TRUE(store.Append(burst));
    EXPECT_EQ(store.Count(), 64 * 16);
    EXPECT_EQ(store.Waiting(), 0u);

    JournalQuery all;
    const auto rows = store.Read(all);
    ASSERT_EQ(rows.size(), burst.size());
    EXPECT_EQ(rows.front(), burst.back()) << "newest first, every field kept";
    EXPECT_EQ(rows.back(), burst.front());

    JournalQuery q;
    // Module 5 has the events 5, 69, 133 and so on, 64 apart. Between 100 and 900 these are 133 to
    // 837, and the limit of 5 keeps 837, 773, 709, 645 and 581.
    q.module = 5;
    q.alarmsOnly = true;
    q.fromMs = kNow + 100;
    q.toMs = kNow + 900;
    q.limit = 5;
    std::vector<LineEvent> expected;
    for (auto it = burst.rbegin(); it != burst.rend() && expected.size() < 5; ++it) {
        // The expected rows come from JournalQuery::Matches, the filter for events in memory, so
        // the query on the file must agree with it on every condition set here.
        if (q.Matches(*it))
            expected.push_back(*it);
    }
    EXPECT_EQ(store.Read(q), expected) << "the file and memory filter alike";
    q.station = "other";
    EXPECT_TRUE(store.Read(q).empty());
}

TEST(JournalStore, WhoHandledAnAlarmAndTheNoteAreKeptAlsoInAJournalOfBefore) {
    LineEvent seen = Ev(kNow, LineEventKind::AlarmAcknowledged);
    seen.operatorName = "Иванов";
    seen.note = "звоню на узел; 'А'";
    const LineEvent plain = Ev(kNow + 1);
    const struct {
        const char* name;
        const char* before;  // the file as an earlier version left it; null: none
    } cases[] = {
        {"a new journal", nullptr},
        {"one of before, without the columns: it gains them",
         "CREATE TABLE event(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL,"
         " station TEXT NOT NULL, kind TEXT NOT NULL, module INTEGER NOT NULL,"
         " stream INTEGER NOT NULL, counter INTEGER NOT NULL, value INTEGER NOT NULL,"
         " delta INTEGER NOT NULL, duration_ms INTEGER NOT NULL);"
         "INSERT INTO event(time_ms, station, kind, module, stream, counter, value, delta,"
         " duration_ms) VALUES(1797585330000, 'Дежурный', 'grew', 3, 2, 15, 1, 7, 11);"
         "PRAGMA application_id = 1263290958; PRAGMA user_version = 2;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("journal.sqlite");
        if (c.before) {
            Other o(path);
            // This file has the old table, without the operator and note columns, and holds one
            // event.
            ASSERT_EQ(o.Exec(c.before), SQLITE_OK);
            // Read as it stands: the old rows, no handled texts.
            JournalStore reader(path);
            // Opening for reading must cope with the missing columns. They are added later, when
            // the store opens for writing.
            ASSERT_EQ(reader.OpenForReading(), Status::Ok);
            ASSERT_EQ(reader.Read(JournalQuery{}).size(), 1u);
        }
        {
            // The writing store has its own scope, so it is closed before the reader opens and the
            // reader sees what is in the file.
            JournalStore store(path);
            ASSERT_EQ(store.Open(), Status::Ok);
            ASSERT_TRUE(store.Append({seen, plain}));
        }
        JournalStore reader(path);
        ASSERT_EQ(reader.OpenForReading(), Status::Ok);
        const std::vector<LineEvent> got = reader.Read(JournalQuery{});  // newest first
        // The old row lies 250 ms before kNow and so comes last, which keeps the positions of
        // plain and seen the same in both cases.
        ASSERT_EQ(got.size(), c.before ? 3u : 2u);
        EXPECT_EQ(got[1], seen) << "who and the note, byte for byte";
        EXPECT_EQ(got[0], plain);
        EXPECT_EQ(got[0].operatorName, "");
    }
}

TEST(JournalStore, KeptWithinCountAndAge) {
    TempDir dir;
    JournalLimits limits;
    limits.maxEvents = 100;
    limits.maxAgeDays = 2;
    JournalStore store(dir.File("j.sqlite"), limits);
    ASSERT_EQ(store.Open(), Status::Ok);
    std::vector<LineEvent> events;
    events.push_back(Ev(kNow - 3 * kDay));  // past the age
    for (int i = 0; i < 250; ++i)
        events.push_back(Ev(kNow + i));
    ASSERT_TRUE(store.Append(events));
    // One event goes for its age and 150 of the other 250 for the count. The sum of 151 also shows
    // that Append had not pruned by itself.
    EXPECT_EQ(store.Prune(kNow), 151);
    EXPECT_EQ(store.Count(), 100);
    const auto rows = store.Read({});
    EXPECT_EQ(rows.front().timeMs, kNow + 249) << "the newest are kept";
    EXPECT_EQ(rows.back().timeMs, kNow + 150);
}

TEST(JournalStore, LockedFileKeepsEventsWaitingAndWritesThemLater) {
    TempDir dir;
    const std::string path = dir.File("j.sqlite");
    JournalLimits limits;
    limits.maxWaiting = 10;
    JournalStore store(path, limits, 50);
    ASSERT_EQ(store.Open(), Status::Ok);
    ASSERT_TRUE(store.Append({Ev(kNow)}));
    {
        Other other(path);
        // Holds the write lock from another connection, so the store's appends fail until the
        // ROLLBACK.
        ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        EXPECT_FALSE(store.Append({Ev(kNow + 1), Ev(kNow + 2)}));
        EXPECT_EQ(store.GetStatus(), Status::Locked);
        EXPECT_EQ(store.Waiting(), 2u);
        std::vector<LineEvent> more;
        for (int i = 3; i < 15; ++i)
            more.push_back(Ev(kNow + i));
        // Two events wait already and twelve more come, 14 against a limit of 10, so kNow + 1 to
        // kNow + 4 are dropped.
        EXPECT_FALSE(store.Append(more));
        EXPECT_EQ(store.Waiting(), 10u) << "bounded in memory";
        EXPECT_EQ(store.Dropped(), 4u) << "the oldest go first";
        other.Exec("ROLLBACK");
    }
    // The new event joins the full queue before anything is written and pushes out kNow + 5. Ten
    // events are written beside the one already there, which makes 11.
    ASSERT_TRUE(store.Append({Ev(kNow + 20)}));
    EXPECT_EQ(store.GetStatus(), Status::Ok);
    EXPECT_EQ(store.Waiting(), 0u);
    EXPECT_EQ(store.Count(), 1 + 10 + 1 - 1) << "what waited went with the next batch";
    EXPECT_EQ(store.Read({}).back().timeMs, kNow);
}

TEST(JournalStore, AFileThatIsNotAJournalIsLeftUntouched) {
    TempDir dir;
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a text file",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << "notes\n"; }},
        {"another program's database",
         [](const std::string& p) {
             Other o(p);
             o.Exec("CREATE TABLE accounts(id INTEGER); INSERT INTO accounts VALUES(1);");
         }},
        {"the registry store",
         [](const std::string& p) {
             Other o(p);
             o.Exec("PRAGMA application_id = 1263292999; CREATE TABLE reg_key(id INTEGER);");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".sqlite");
        c.make(path);
        const std::string before = Bytes(path);
        JournalStore store(path);
        EXPECT_EQ(store.Open(), Status::NotOurs);
        // The event is refused by the file but not lost: it waits in case the path becomes usable
        // later.
        EXPECT_FALSE(store.Append({Ev(kNow)}));
        EXPECT_EQ(store.Waiting(), 1u) << "kept in memory";
        EXPECT_EQ(Bytes(path), before);
    }
    JournalStore missing(dir.File("none/j.sqlite"));
    EXPECT_EQ(missing.OpenForReading(), Status::Unreadable);
    std::ofstream(dir.File("empty.sqlite")).close();
    JournalStore empty(dir.File("empty.sqlite"));
    // An empty file holds nothing that could be overwritten, so unlike the foreign files above it
    // is accepted.
    EXPECT_EQ(empty.Open(), Status::Ok) << "an empty file becomes a journal";
}

TEST(JournalStore, AJournalFromACrashedRunOpensWithWhatWasCommitted) {
    TempDir dir;
    const std::string path = dir.File("j.sqlite");
    // Forked before this process opens any SQLite connection, because a connection must not be
    // carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JournalStore store(path);
        store.Open();
        std::vector<LineEvent> events;
        for (int i = 0; i < 5; ++i)
            events.push_back(Ev(kNow + i));
        store.Append(events);
        Other open(path);
        // Leaves a transaction open with one row in it. That row must not be counted after the
        // crash.
        open.Exec(
            "BEGIN IMMEDIATE; INSERT INTO event(time_ms, station, kind, module, stream,"
            " counter, value, delta, duration_ms) VALUES(1, 'x', 'grew', 0, 0, 0, 0, 0, 0);");
        // _exit runs no destructors, so neither connection closes properly. It also keeps the
        // child from returning into the test runner.
        _exit(0);  // no commit, no close
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    JournalStore store(path);
    ASSERT_EQ(store.Open(), Status::Ok);
    // The five events of the finished Append are there, and the sixth row went with its unfinished
    // transaction.
    EXPECT_EQ(store.Count(), 5);
    EXPECT_TRUE(store.Append({Ev(kNow + 9)}));
    EXPECT_EQ(store.Count(), 6);
}

// What a child process of a case holds between its steps.
struct Scene {
    std::string dir;
    std::string path;
    // Keeps a connection, and with it a lock, alive from one step to a later one.
    std::unique_ptr<Other> other;
};
using Step = std::function<void(Scene&)>;

void LimitFileSize(rlim_t bytes) {
    // The current limits are read first so that the hard limit stays as it is. Once lowered, an
    // unprivileged process could not raise it again, and the mending step would fail.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Whatever keeps the file from opening or writing, at start or in the run,
// and then goes: every event of the run ends on disk, but those written
// into a file that was then deleted.
TEST(JournalStore, TheJournalComesBack) {
    const Step nothing = [](Scene&) {};
    const Step unlimited = [](Scene&) { LimitFileSize(RLIM_INFINITY); };
    // before runs ahead of opening the store, during between the first and second batch, and mend
    // between the second and third.
    const struct {
        const char* name;
        Step before, during, mend;
        bool firstLost;       // it went into a file deleted since
        bool restartNoticed;  // the store says it began a new journal
    } cases[] = {
        {"a disk that takes no byte at start", [](Scene&) { LimitFileSize(0); }, nothing, unlimited,
         false, false},
        {"a disk that fills in the run", nothing, [](Scene&) { LimitFileSize(4096); }, unlimited,
         false, false},
        {"a read-only folder at start", [](Scene& s) { ::chmod(s.dir.c_str(), 0500); }, nothing,
         [](Scene& s) { ::chmod(s.dir.c_str(), 0700); }, false, false},
        {"an empty file locked at start",
         [](Scene& s) {
             // The connection lives in the scene, so the lock outlasts this step. The mending step
             // destroys it, which ends the transaction.
             s.other = std::make_unique<Other>(s.path);
             s.other->Exec("BEGIN EXCLUSIVE");
         },
         nothing, [](Scene& s) { s.other.reset(); }, false, false},
        {"a newer journal with a column it does not fill",
         [](Scene& s) {
             // seen_by is NOT NULL and has no default, so an insert that does not name it fails
             // until the mending step drops the column.
             Other o(s.path);
             o.Exec(
                 "CREATE TABLE event(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL,"
                 " station TEXT NOT NULL, kind TEXT NOT NULL, module INTEGER NOT NULL,"
                 " stream INTEGER NOT NULL, counter INTEGER NOT NULL, value INTEGER NOT NULL,"
                 " delta INTEGER NOT NULL, duration_ms INTEGER NOT NULL, seen_by TEXT NOT NULL);"
                 "PRAGMA application_id = 1263290958; PRAGMA user_version = 3;");
         },
         nothing, [](Scene& s) { Other(s.path).Exec("ALTER TABLE event DROP COLUMN seen_by"); },
         false, false},
        {"another program's file, taken away",
         [](Scene& s) { std::ofstream(s.path, std::ios::binary) << "notes\n"; }, nothing,
         [](Scene& s) { std::filesystem::rename(s.path, s.path + ".notes"); }, false, false},
        {"deleted in the run", nothing,
         [](Scene& s) {
             // The log and its index go together with the file. The store's open handles still
             // work on the deleted files, so a write into them can succeed without the events ever
             // being seen at the path.
             for (const char* end : {"", "-wal", "-shm"})
                 std::filesystem::remove(s.path + end);
         },
         nothing, true, true},
    };
    // An ASSERT leaves only the function it stands in. With a lambda per case, a failure ends that
    // case and the loop goes on to the next.
    const auto run = [&](const auto& c) {
        SCOPED_TRACE(c.name);
        // Reachable by the user the case runs as: root is held by no mode.
        TempDir base(TempBaseOthersCanEnter());
        // Others may pass through this folder but not list it, which is enough for the child to
        // reach the data folder after it has changed its user.
        ASSERT_EQ(::chmod(base.path.c_str(), 0711), 0);
        const std::string dir = base.File("data");
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0) {
            // As root, the test hands the folder to the user the child will become. Otherwise the
            // child could not create the journal there.
            ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        }
        const std::string path = dir + "/j.sqlite";
        std::vector<std::vector<LineEvent>> batches(3);
        for (int b = 0; b < 3; ++b) {
            for (int i = 0; i < 300; ++i)
                batches[b].push_back(Ev(kNow + b * 1000 + i, LineEventKind::CounterGrew, i % 64));
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first, because after setuid the process no longer has the
            // right to change it.
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                _exit(3);
            // Writing past the size limit raises SIGXFSZ, which ends a process by default.
            // Ignored, it lets the write fail with an error that the store can handle.
            std::signal(SIGXFSZ, SIG_IGN);
            Scene scene{dir, path, nullptr};
            c.before(scene);
            JournalStore store(path, {}, 50);
            store.Open();
            store.Append(batches[0]);
            c.during(scene);
            store.Append(batches[1]);
            c.mend(scene);
            // This append must also bring out what the earlier ones left waiting, as the parent
            // looks for those events too.
            const bool written = store.Append(batches[2]);
            const bool noticed = static_cast<bool>(store.TakeRestart());
            // The child reports by exit code, since a failed check in it would not reach the
            // parent's test results.
            _exit(!written ? 4 : noticed != c.restartNoticed ? 5 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no other user, 4: not written, 5: restart";
        JournalStore reader(path);
        ASSERT_EQ(reader.OpenForReading(), Status::Ok);
        std::vector<LineEvent> expected;
        // A file deleted during the run took the first batch with it, so 600 events are expected
        // there and 900 in the other cases.
        for (size_t b = c.firstLost ? 1 : 0; b < batches.size(); ++b)
            expected.insert(expected.end(), batches[b].begin(), batches[b].end());
        std::vector<LineEvent> rows;
        ASSERT_TRUE(reader.ReadOldestFirst({}, [&](const LineEvent& e) {
            rows.push_back(e);
            return true;
        }));
        EXPECT_EQ(rows.size(), expected.size());
        EXPECT_TRUE(rows == expected) << "every event of the run, in order";
    };
    for (const auto& c : cases)
        run(c);  // each case to its end, whatever the one before found
}

// A clock far ahead at opening: the age limit counts from the journal's
// newest event, not from the clock, however often the run prunes.
TEST(JournalStore, AClockFarAheadErasesNoHistory) {
    TempDir dir;
    const std::string path = dir.File("j.sqlite");
    const int64_t now = CEventDeriver::SystemClockMs();
    std::vector<LineEvent> week;
    for (int i = 0; i < 7 * 24; ++i)
        week.push_back(Ev(now - 7 * kDay + i * 3600000LL));
    {
        JournalStore store(path);
        ASSERT_EQ(store.Open(), Status::Ok);
        ASSERT_TRUE(store.Append(week));
    }
    const int64_t ahead = now + 182 * kDay;
    JournalStore store(path);
    ASSERT_EQ(store.Open(), Status::Ok);
    EXPECT_EQ(store.Prune(ahead), 0);
    // Each event is a batch of its own. After them the newest row is itself 182 days ahead, and
    // the second Prune must still remove nothing.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(store.Append({Ev(ahead + i)}));
    EXPECT_EQ(store.Prune(ahead + 200), 0);
    EXPECT_EQ(store.Count(), 7 * 24 + 200) << "every old event, and the run's";
}

// A journal whose newest event holds a time at the ends of the range (a
// hostile file, a clock once set absurdly): the age limit still counts
// from a time, and the run's own events stay.
TEST(JournalStore, ANewestTimeAtTheRangesEndsErasesNotTheRunsEvents) {
    for (const int64_t newest :
         {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + kDay,
          std::numeric_limits<int64_t>::max()}) {
        SCOPED_TRACE(newest);
        TempDir dir;
        const std::string path = dir.File("j.sqlite");
        {
            JournalStore store(path);
            ASSERT_EQ(store.Open(), Status::Ok);
            ASSERT_TRUE(store.Append({Ev(newest)}));
        }
        const int64_t now = CEventDeriver::SystemClockMs();
        JournalStore store(path);
        ASSERT_EQ(store.Open(), Status::Ok);
        ASSERT_TRUE(store.Append({Ev(now), Ev(now + 1)}));
        // The number removed is left open, and so is the fate of the extreme event. What matters
        // is that the run's two events survive.
        store.Prune(now + 1);
        std::vector<int64_t> times;
        ASSERT_TRUE(store.ReadOldestFirst({}, [&](const LineEvent& e) {
            times.push_back(e.timeMs);
            return true;
        }));
        EXPECT_NE(std::find(times.begin(), times.end(), now), times.end());
        EXPECT_NE(std::find(times.begin(), times.end(), now + 1), times.end());
    }
}

// 20 000 events written to a journal at path, enough for pages a damage can hit.
void WriteManyEvents(const std::string& path) {
    JournalStore store(path);
    ASSERT_EQ(store.Open(), Status::Ok);
    std::vector<LineEvent> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(Ev(kNow + i, LineEventKind::CounterGrew, i % 64, i % 16 + 1));
    ASSERT_TRUE(store.Append(many));
}

// A damaged journal is not written into: it stays byte for byte beside the
// new journal at its path, under a dated name.
TEST(JournalStore, ADamagedJournalIsMovedAsideAsItWas) {
    TempDir dir;
    const std::string path = dir.File("j.sqlite");
    ASSERT_NO_FATAL_FAILURE(WriteManyEvents(path));
    {
        // Opened for reading and writing together, so the file is not emptied. The 3000 bytes land
        // a third of the way in, far behind the header, so the file still looks like a journal at
        // its start.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        file.seekp(size / 3);
        file << std::string(3000, '\xA5');
    }
    const std::string damaged = Bytes(path);

    JournalStore store(path);
    ASSERT_EQ(store.Open(), Status::Ok) << "a new journal at the path";
    const JournalStore::Restart restart = store.TakeRestart();
    ASSERT_EQ(restart.why, JournalStore::Restart::Why::Damaged);
    EXPECT_FALSE(store.TakeRestart()) << "said once";
    // rfind from position 0 returns 0 exactly when the name begins with this prefix.
    EXPECT_EQ(restart.movedTo.rfind(path + ".damaged-", 0), 0u) << restart.movedTo;
    EXPECT_EQ(Bytes(restart.movedTo), damaged);
    EXPECT_EQ(store.Count(), 0);
    ASSERT_TRUE(store.Append({Ev(kNow)}));
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(Bytes(restart.movedTo), damaged) << "left as it was";
}

// The write-ahead log beside a damaged journal holds its newest events: when
// it cannot go aside with the file (here its dated name is one byte too long
// for the folder), nothing moves and no new journal is begun over it, which
// would let SQLite delete the log; the events wait in memory.
TEST(JournalStore, ADamagedJournalWhoseLogCannotMoveStaysWhole) {
    TempDir dir;
    // The length depends on the dated suffix. With names of up to 255 bytes, a suffix of 22 makes
    // 252, which fits, while the added -wal makes 256, which does not. If the suffix changes its
    // length, 230 has to change with it.
    const std::string path = dir.File(std::string(230, 'j'));
    ASSERT_NO_FATAL_FAILURE(WriteManyEvents(path));
    {
        // The last connection leaves its log as a crashed run would.
        Other last(path);
        // SQLite opens the file on first use, so this query is what makes the connection count as
        // one.
        ASSERT_EQ(last.Exec("SELECT count(*) FROM event"), SQLITE_OK);
        {
            // The store closes while last is still connected. It is therefore not the last to
            // close, and its two events stay in the log.
            JournalStore store(path);
            ASSERT_TRUE(store.Append({Ev(kNow + 30000), Ev(kNow + 30001)}));
        }
        // The last connection to close would normally copy the log into the file and delete it.
        // This setting prevents that.
        sqlite3_db_config(last.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        file.seekp(size / 3);
        file << std::string(3000, '\xA5');
    }
    // Taken after the damage and before the store opens, to prove later that neither file was
    // touched.
    const std::string damaged = Bytes(path), log = Bytes(path + "-wal");

    JournalStore store(path);
    EXPECT_EQ(store.Open(), Status::Unreadable);
    EXPECT_FALSE(store.TakeRestart());
    // This append gives the store another chance to move the file or begin a new one, and it must
    // do neither.
    EXPECT_FALSE(store.Append({Ev(kNow + 40000)}));
    EXPECT_EQ(store.GetStatus(), Status::Unreadable);
    EXPECT_TRUE(Bytes(path) == damaged) << "the file as it was";
    EXPECT_TRUE(Bytes(path + "-wal") == log) << "its log as it was";
    EXPECT_EQ(store.Waiting(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().string();
        // The -shm file is SQLite's index of the log and may be there, but its content is not
        // compared. A name with a dated suffix would mean that part of the journal was moved.
        EXPECT_TRUE(name == path || name == path + "-wal" || name == path + "-shm")
            << "nothing moved: " << name;
    }
}

}  // namespace
}  // namespace kolt::test
