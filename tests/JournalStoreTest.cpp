#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "journal/JournalStore.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using Status = JournalStore::Status;
constexpr int64_t kDay = 86400000;
constexpr int64_t kNow = 1797585330250;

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
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "created owner-only";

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
    q.module = 5;
    q.alarmsOnly = true;
    q.fromMs = kNow + 100;
    q.toMs = kNow + 900;
    q.limit = 5;
    std::vector<LineEvent> expected;
    for (auto it = burst.rbegin(); it != burst.rend() && expected.size() < 5; ++it) {
        if (q.Matches(*it))
            expected.push_back(*it);
    }
    EXPECT_EQ(store.Read(q), expected) << "the file and memory filter alike";
    q.station = "other";
    EXPECT_TRUE(store.Read(q).empty());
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
        ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        EXPECT_FALSE(store.Append({Ev(kNow + 1), Ev(kNow + 2)}));
        EXPECT_EQ(store.GetStatus(), Status::Locked);
        EXPECT_EQ(store.Waiting(), 2u);
        std::vector<LineEvent> more;
        for (int i = 3; i < 15; ++i)
            more.push_back(Ev(kNow + i));
        EXPECT_FALSE(store.Append(more));
        EXPECT_EQ(store.Waiting(), 10u) << "bounded in memory";
        EXPECT_EQ(store.Dropped(), 4u) << "the oldest go first";
        other.Exec("ROLLBACK");
    }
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
        EXPECT_FALSE(store.Append({Ev(kNow)}));
        EXPECT_EQ(store.Waiting(), 1u) << "kept in memory";
        EXPECT_EQ(Bytes(path), before);
    }
    JournalStore missing(dir.File("none/j.sqlite"));
    EXPECT_EQ(missing.OpenForReading(), Status::Unreadable);
    std::ofstream(dir.File("empty.sqlite")).close();
    JournalStore empty(dir.File("empty.sqlite"));
    EXPECT_EQ(empty.Open(), Status::Ok) << "an empty file becomes a journal";
}

TEST(JournalStore, AJournalFromACrashedRunOpensWithWhatWasCommitted) {
    TempDir dir;
    const std::string path = dir.File("j.sqlite");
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
        open.Exec(
            "BEGIN IMMEDIATE; INSERT INTO event(time_ms, station, kind, module, stream,"
            " counter, value, delta, duration_ms) VALUES(1, 'x', 'grew', 0, 0, 0, 0, 0, 0);");
        _exit(0);  // no commit, no close
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    JournalStore store(path);
    ASSERT_EQ(store.Open(), Status::Ok);
    EXPECT_EQ(store.Count(), 5);
    EXPECT_TRUE(store.Append({Ev(kNow + 9)}));
    EXPECT_EQ(store.Count(), 6);
}

}  // namespace
}  // namespace kolt::test
