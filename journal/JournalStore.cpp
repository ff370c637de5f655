/*
 * Stores batches of line events in an SQLite file and reads them back by time. Append puts the
 * batch in waiting, opens the file if it is not ready, writes the whole queue in one transaction
 * and empties it only after COMMIT, so a failed write is repeated by the next call. Open claims
 * the file, checks it, moves a damaged one aside, brings the schema up to date and only then sets
 * ready. Reads and Prune work only while status is Ok. Failed turns an SQLite error into that
 * status and decides whether the handle stays open.
 */
#include "journal/JournalStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>

#include "journal/ClockWatch.h"
#include "journal/EventRowReader.h"
#include "journal/OverviewSummary.h"
#include "model/CEventDeriver.h"
#include "model/HeldArithmetic.h"
#include "model/JournalFormat.h"
#include "platform/FileMove.h"
#include "platform/IRegistryBackend.h"
#include "platform/SqliteSupport.h"
#include "platform/SystemText.h"
#include "platform/TextCodec.h"

namespace kolt {

namespace {

constexpr char kJournalSetting[] = "KOLT_JOURNAL";
constexpr char kMaxEventsSetting[] = "KOLT_JOURNAL_MAX_EVENTS";
constexpr char kMaxDaysSetting[] = "KOLT_JOURNAL_MAX_DAYS";
constexpr char kFileName[] = "journal.sqlite";
constexpr int64_t kDayMs = 86400000;
constexpr int kPruneEvery = 64;  // appends between prunes
constexpr int kCheckMs = 1500;   // the integrity check at opening at most
constexpr char kDamagedInfix[] = ".damaged-";

constexpr char kSchema[] =
    "CREATE TABLE event(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL,"
    " station TEXT NOT NULL, kind TEXT NOT NULL, module INTEGER NOT NULL,"
    " stream INTEGER NOT NULL, counter INTEGER NOT NULL, value INTEGER NOT NULL,"
    " delta INTEGER NOT NULL, duration_ms INTEGER NOT NULL,"
    " operator TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX event_time ON event(time_ms);"
    "CREATE INDEX event_key ON event(kind, station, module, stream, counter, time_ms);"
    "PRAGMA application_id = 1263290958;"
    "PRAGMA user_version = 2;";
// Version 1 had no index by kind and counter: a run's last start, and each
// counter's last alarm event, before a time were found by reading the file.
constexpr char kMigrateTo2[] =
    "CREATE INDEX IF NOT EXISTS event_key ON event(kind, station, module, stream, counter,"
    " time_ms);"
    "PRAGMA user_version = 2;";
// Must equal the user_version that both kSchema and kMigrateTo2 write, or Open would migrate the
// same file at each opening.
constexpr int kSchemaVersion = 2;
// Who acknowledged or shelved an alarm, and the note: columns a journal of
// this version gains when it lacks them; a journal without them (a newer
// one, or one only read) is read and written without.
constexpr char kAddHandled[] =
    "ALTER TABLE event ADD COLUMN operator TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE event ADD COLUMN note TEXT NOT NULL DEFAULT '';";
// Where a scan's row holds them: after kColumns and the id.
constexpr int kHandledAt = 10;
// Gives 2 only when both columns exist; a table with just one of them counts as having neither.
constexpr char kHasHandled[] =
    "SELECT count(*) FROM pragma_table_info('event') WHERE name IN ('operator', 'note')";
// Pages kept in memory, in KiB: the index pages a timeline walks stay read;
// the file mapped into memory for its lookups.
constexpr char kCacheSize[] = "PRAGMA cache_size = -16384";
// 256 MiB at most; SQLite reads what lies beyond the mapped part in the ordinary way.
constexpr char kMap[] = "PRAGMA mmap_size = 268435456";
// A read of the whole file in order gains nothing by the map, which would
// hold as much of the file as it read.
constexpr char kNoMap[] = "PRAGMA mmap_size = 0";
// kSchema has to spell the id out in decimal, so this ties that number to the constant the code
// compares with: 0x4B4C4A4E is 1263290958.
static_assert(JournalStore::kApplicationId == 1263290958);

// path as an SQLite URI that reads the file as it stands, without the
// shared-memory file beside it.
std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        // In a URI '?' starts the parameters, '#' the fragment and '%' an escape, so a path
        // holding them would be cut short or misread. "a#1.sqlite" becomes
        // "file:a%231.sqlite?immutable=1".
        if (c == '%' || c == '?' || c == '#')
            uri += TextCodec::Format("%%%02X", static_cast<unsigned char>(c));
        else
            uri += c == '\\' ? '/' : c;
    }
    // With immutable set SQLite takes no locks and looks for no changes, so this suits only a file
    // that nobody writes meanwhile.
    return uri + "?immutable=1";
}

}  // namespace

// Touches no file: the first Open, OpenForReading or Append does.
JournalStore::JournalStore(std::string path, Limits limits, int busyTimeoutMs)
    : path(std::move(path)), limits(limits), busyTimeoutMs(busyTimeoutMs) {}

JournalStore::~JournalStore() {
    Close();
}

std::string JournalStore::DefaultPath() {
    // The setting names the file itself, not its folder; an empty value counts as unset.
    if (std::string p = EnvironmentText(kJournalSetting); !p.empty())
        return p;
    return TextOf(PathOf(DefaultDataFolder()) / kFileName);
}

// Starts from the built-in limits and lets each variable replace its own. At 100000 days the age
// is 8.64e12 ms, so the product in Prune stays far inside 64 bits.
JournalStore::Limits JournalStore::LimitsFromEnvironment() {
    Limits l;
    if (const char* v = std::getenv(kMaxEventsSetting))
        TextCodec::ParseNumber(v, 1, std::numeric_limits<int64_t>::max(), l.maxEvents);
    if (const char* v = std::getenv(kMaxDaysSetting))
        TextCodec::ParseNumber(v, 1, 100000, l.maxAgeDays);
    return l;
}

// A text of several statements stops at the first that fails, and the error stays on the handle
// for the caller to fetch.
bool JournalStore::Exec(const char* sql) const {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

JournalStore::Status JournalStore::Classify(int code) const {
    // The low byte is the primary code and the higher bits add detail: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xFF is 5, SQLITE_BUSY. Corruption has no status of its own and comes out as
    // Unreadable, so callers that must tell it apart test the code themselves.
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Status::Locked;
        case SQLITE_FULL:
            return Status::Full;
        case SQLITE_NOTADB:
            return Status::NotOurs;
        default:
            return Status::Unreadable;
    }
}

// Both or none, because the INSERT and SELECT texts name the two columns together.
bool JournalStore::HasHandledColumns() const {
    SqliteStatement count(db, kHasHandled);
    return count && count.Step() == SQLITE_ROW && count.Int(0) == 2;
}

JournalStore::Status JournalStore::OpenForReading() {
    // A handle already open is kept with whatever status it has, one opened by Open included.
    if (db)
        return status;
    bool folderReadOnly = false;
    status = OpenReadOnly(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, folderReadOnly);
    std::error_code ignored;
    if (folderReadOnly && !std::filesystem::exists(PathOf(path + "-wal"), ignored)) {
        // A folder we may not write holds no write-ahead log, so no writer
        // is at work there: the file is read as it stands.
        status = OpenReadOnly(ImmutableUri(path),
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                              folderReadOnly);
    }
    return status;
}

JournalStore::Status JournalStore::OpenReadOnly(const std::string& name, int flags,
                                                bool& folderReadOnly) {
    // The second attempt of OpenForReading comes here with the handle of the first still open.
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
    folderReadOnly = false;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it has to be closed all the
        // same; closing null does nothing.
        sqlite3_close_v2(db);
        db = nullptr;
        return Status::Unreadable;
    }
    // Without extended codes the read-only folder case below would look like any other
    // SQLITE_READONLY.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    Exec(kCacheSize);
    Exec(kMap);
    // sqlite3_open_v2 does not read the file yet. This first read is what brings out a lock, a
    // file that is no database or a folder that cannot be written.
    SqliteStatement id(db, "PRAGMA application_id");
    const int rc = id ? id.Step() : sqlite3_extended_errcode(db);
    if (rc == SQLITE_ROW) {
        handledColumns = HasHandledColumns();
        return id.Int(0) == kApplicationId ? Status::Ok : Status::NotOurs;
    }
    // A bare SQLITE_ERROR says little, so the handle is asked for the more exact code.
    const int code = (rc & 0xFF) == SQLITE_ERROR ? sqlite3_extended_errcode(db) : rc;
    // SQLite could not make its shared-memory file beside a write-ahead journal.
    folderReadOnly = code == SQLITE_READONLY_DIRECTORY;
    return Classify(code);
}

JournalStore::Status JournalStore::Open() {
    // A handle from OpenForReading, or one left by an Open that failed, has ready false: it is
    // closed below and the file opened again for writing.
    if (db && ready)
        return status;
    Close();
    db = OpenPrivately(path, busyTimeoutMs);
    if (!db)
        return status = Status::Unreadable;
    // Remembered so that Append can notice when the path no longer leads to this file.
    heldKnown = FileIdentity::Of(path, held);
    int error = SQLITE_OK;
    // Comes before the check and the schema changes, so that a foreign file is left before either.
    // A claim that fails on corruption is not returned as an error but goes on to LooksWhole,
    // which decides whether the file is moved aside.
    switch (ClaimDatabase(db, kApplicationId, kSchema, error)) {
        case SqliteClaim::Ours:
            break;
        case SqliteClaim::Foreign:
            return status = Status::NotOurs;
        case SqliteClaim::Failed:
            if ((error & 0xFF) != SQLITE_CORRUPT)
                return status = Classify(error);
            break;
    }
    if (!LooksWhole()) {
        Restart moved{Restart::Why::Damaged, CEventDeriver::SystemClockMs(), {}};
        // The handle has to be closed before the move, and without the usual checkpoint, which
        // would write the log into the damaged file.
        Close(true);
        if (!MoveAside(moved.movedTo))
            return status = Status::Unreadable;  // never written into
        // The path is free now, so the second pass creates a new journal there.
        restart = moved;
        return Open();
    }
    {
        SqliteStatement version(db, "PRAGMA user_version");
        // A version that cannot be read counts as 0 and runs the migration, which is harmless to
        // repeat thanks to IF NOT EXISTS. A new file already says 2 and skips it.
        const int64_t at = version && version.Step() == SQLITE_ROW ? version.Int(0) : 0;
        if (at < kSchemaVersion) {
            // Tried again at the next opening when another writer holds the file.
            if (Exec("BEGIN IMMEDIATE") && !(Exec(kMigrateTo2) && Exec("COMMIT")))
                Exec("ROLLBACK");
        }
        // A file of a higher version is never altered. A failed ALTER does not stop the opening
        // either; the journal then works without the two columns.
        if (at <= kSchemaVersion && !HasHandledColumns()) {
            if (Exec("BEGIN IMMEDIATE") && !(Exec(kAddHandled) && Exec("COMMIT")))
                Exec("ROLLBACK");
        }
        // Asked again after the attempt, since this flag picks the INSERT and SELECT texts and
        // must match the table as it is now.
        handledColumns = HasHandledColumns();
    }
    // A crashed run leaves its write-ahead log: SQLite replays it on opening.
    Exec("PRAGMA journal_mode = WAL");
    // With a write-ahead log this syncs at checkpoints rather than at each commit: a power cut may
    // lose the last commits but does not damage the file.
    Exec("PRAGMA synchronous = NORMAL");
    Exec(kCacheSize);
    Exec(kMap);
    // Set before the calls below, because NewestTimeMs answers only while status is Ok.
    status = Status::Ok;
    ready = true;
    // Set once in the life of the store, so reopening does not move the anchor. A file without
    // events leaves it unset, and a later opening may still set it.
    if (int64_t newest = 0; !anchored && NewestTimeMs(newest)) {
        anchored = true;
        anchorMs = newest;
        anchorSteadyMs = ClockWatch::SteadyNowMs();
    }
    // Written by another program since: the overview's quarters caught up.
    if (OverviewSummary::Prepare(*this))
        OverviewSummary::UpdateAll(*this, CEventDeriver::SystemClockMs());
    return status;
}

void JournalStore::Close(bool keepFile) {
    if (db) {
        // The last connection to close normally copies the write-ahead log into the file and
        // deletes the log; this turns that off.
        if (keepFile)
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(db);
    }
    // Only what belongs to the handle is reset. The waiting events, the anchor and the identity of
    // the last file found whole outlive it.
    db = nullptr;
    ready = false;
    heldKnown = false;
    status = Status::Closed;
}

bool JournalStore::LooksWhole() {
    FileIdentity now;
    const bool known = FileIdentity::Of(path, now);
    // Reopening the file that already passed skips the check, which could otherwise cost its full
    // time at each reopening.
    if (known && checkedKnown && now == checked)
        return true;
    // A large file is checked as far as the time allows: damage further on
    // is found when a write or a read meets it.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCheckMs);
    // SQLite calls this about every 1000 steps of its virtual machine; a result other than 0
    // interrupts the statement. It is given the address of a local variable, so it has to be
    // removed before this method returns.
    sqlite3_progress_handler(
        db, 1000,
        [](void* until) { return Clock::now() > *static_cast<Clock::time_point*>(until) ? 1 : 0; },
        const_cast<Clock::time_point*>(&deadline));
    int rc = SQLITE_ERROR;
    std::string verdict;
    {
        // Stops at the first problem. A sound file gives the single row "ok", a damaged one a row
        // describing the damage.
        SqliteStatement check(db, "PRAGMA quick_check(1)");
        rc = check ? check.Step() : sqlite3_extended_errcode(db);
        if (rc == SQLITE_ROW)
            verdict = check.Text(0);
        else if ((rc & 0xFF) == SQLITE_ERROR)
            rc = sqlite3_extended_errcode(db);
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    // Only a check that ran to its end is remembered; one cut off by the deadline runs again at
    // the next opening.
    if (rc == SQLITE_ROW && verdict == "ok") {
        checked = now;
        checkedKnown = known;
    }
    // A row is a verdict, so any text but "ok" means damage. Without a row only the error codes
    // for corruption or for no database count as damage.
    if (rc == SQLITE_ROW)
        return verdict == "ok";
    // Interrupted, locked: not known to be damaged.
    return (rc & 0xFF) != SQLITE_CORRUPT && (rc & 0xFF) != SQLITE_NOTADB;
}

bool JournalStore::MoveAside(std::string& movedTo) {
    namespace fs = std::filesystem;
    std::string stamp;
    // Keeps the digits and puts one dash after the eighth: a text such as "2024-01-31 14:25:30"
    // gives "20240131-142530".
    for (char c : JournalFormat::LocalTime(CEventDeriver::SystemClockMs())) {
        if (c >= '0' && c <= '9')
            stamp += c;
        if (stamp.size() == 8 && c == ' ')
            stamp += '-';
    }
    // exists follows links and reports a dangling one as absent, so links are asked for
    // separately.
    const auto taken = [](const std::string& name) {
        std::error_code ec;
        return fs::exists(PathOf(name), ec) || fs::is_symlink(PathOf(name), ec);
    };
    std::string aside = path + kDamagedInfix + stamp;
    // All three names must be free, because SQLite finds a log only by the name of its database.
    // The second try ends in "-2", the next in "-3".
    for (int n = 2; taken(aside) || taken(aside + "-wal") || taken(aside + "-shm"); ++n)
        aside = path + kDamagedInfix + stamp + "-" + std::to_string(n);
    // The write-ahead log holds the newest events, and SQLite deletes one
    // left beside a new file: the file goes only together with its log.
    std::vector<std::string> moved;
    // Undoes the companions moved so far and returns false, so that a failing step can return its
    // result directly.
    const auto putBack = [&] {
        for (const std::string& companion : moved)
            MoveWithoutReplacing(aside + companion, path + companion);
        return false;
    };
    // The companions go first: while one of them can still fail, the database itself has not left
    // its path.
    for (const char* companion : {"-wal", "-shm"}) {
        if (!taken(path + companion))
            continue;
        if (!MoveWithoutReplacing(path + companion, aside + companion))
            return putBack();
        moved.push_back(companion);
    }
    if (!MoveWithoutReplacing(path, aside))
        return putBack();
    movedTo = aside;
    return true;
}

// With no identity from opening the file is taken to be the same. With one, a path that cannot be
// identified now counts as gone.
bool JournalStore::StillAtPath() const {
    FileIdentity now;
    return !heldKnown || (FileIdentity::Of(path, now) && now == held);
}

JournalStore::Restart JournalStore::TakeRestart() {
    // Reading also resets it, so each restart is reported once.
    return std::exchange(restart, Restart{});
}

void JournalStore::Keep(const std::vector<LineEvent>& events) {
    for (const LineEvent& e : events) {
        // Makes room before adding, so the newest events survive: with a limit of 3, the events 1
        // to 5 leave 3, 4 and 5 waiting and add 2 to dropped. This runs before any write, so it
        // also applies within a single large batch.
        if (waiting.size() >= limits.maxWaiting) {
            waiting.pop_front();
            ++dropped;
        }
        waiting.push_back(e);
    }
}

bool JournalStore::Append(const std::vector<LineEvent>& events) {
    // Queued before anything can fail, so each early return below leaves the events for the next
    // call.
    Keep(events);
    if (ready && !StillAtPath()) {
        // Deleted or replaced: what was written there is out of reach.
        Close();
        restart = {Restart::Why::FileGone, CEventDeriver::SystemClockMs(), {}};
    }
    // This is the retry: while the journal is not ready, each Append tries to open it again.
    if (!ready && Open() != Status::Ok)
        return false;
    if (waiting.empty())
        return true;
    // Takes the write lock at once, so another writer shows up here, after the busy timeout, and
    // not halfway through the rows.
    if (!Exec("BEGIN IMMEDIATE")) {
        Failed(sqlite3_extended_errcode(db));
        return false;
    }
    bool ok = true;
    {
        // Prepared once and used again for each event. Without the two columns the operator and
        // the note are not stored.
        SqliteStatement insert(
            db, handledColumns
                    ? "INSERT INTO event(time_ms, station, kind, module, stream, counter,"
                      " value, delta, duration_ms, operator, note) VALUES(?,?,?,?,?,?,?,?,?,?,?)"
                    : "INSERT INTO event(time_ms, station, kind, module, stream, counter,"
                      " value, delta, duration_ms) VALUES(?,?,?,?,?,?,?,?,?)");
        ok = static_cast<bool>(insert);
        for (auto it = waiting.begin(); ok && it != waiting.end(); ++it) {
            const LineEvent& e = *it;
            sqlite3_stmt* s = insert.Get();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, e.timeMs);
            // SQLITE_STATIC makes SQLite read the text in place, so it must stay unchanged until
            // the step below is done.
            sqlite3_bind_text(s, 2, e.station.str().data(),
                              static_cast<int>(e.station.str().size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, LineEventKindName(e.kind), -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 4, e.module);
            sqlite3_bind_int64(s, 5, e.stream);
            sqlite3_bind_int64(s, 6, e.counter);
            sqlite3_bind_int64(s, 7, e.value);
            sqlite3_bind_int64(s, 8, e.delta);
            sqlite3_bind_int64(s, 9, e.durationMs);
            // Parameters 10 and 11 exist only in the longer INSERT.
            if (handledColumns) {
                sqlite3_bind_text(s, 10, e.operatorName.str().data(),
                                  static_cast<int>(e.operatorName.str().size()), SQLITE_STATIC);
                sqlite3_bind_text(s, 11, e.note.str().data(), static_cast<int>(e.note.str().size()),
                                  SQLITE_STATIC);
            }
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
    }
    // SQLite may have rolled back by itself (a full disk).
    if (ok && sqlite3_get_autocommit(db) == 0 && Exec("COMMIT")) {
        // Collected before waiting is cleared. Only neighbours are merged: events of stations A,
        // A, B, A give A, B, A.
        std::vector<std::string> stations;
        for (const LineEvent& e : waiting) {
            if (stations.empty() || stations.back() != e.station.str())
                stations.push_back(e.station.str());
        }
        waiting.clear();
        status = Status::Ok;
        OverviewSummary::Update(*this, stations, CEventDeriver::SystemClockMs());
        // Counts committed batches only; failed calls and calls with nothing to write do not bring
        // the next prune closer.
        if (++appendsSincePrune >= kPruneEvery) {
            appendsSincePrune = 0;
            Prune(CEventDeriver::SystemClockMs());
        }
        return true;
    }
    // Fetched before the ROLLBACK, which would replace the error with its own result.
    const int code = sqlite3_extended_errcode(db);
    // 0 means the transaction is still open; if SQLite has already ended it, there is nothing to
    // roll back.
    if (sqlite3_get_autocommit(db) == 0)
        Exec("ROLLBACK");
    Failed(code);
    return false;
}

void JournalStore::Failed(int code) {
    const Status found = Classify(code);
    // When locked or full, the handle and ready stay as they are, so the next Append goes straight
    // to BEGIN.
    if (found != Status::Locked && found != Status::Full) {
        // Opened anew with the next batch; a damaged file moved aside first.
        Restart moved{Restart::Why::Damaged, CEventDeriver::SystemClockMs(), {}};
        const bool damaged = (code & 0xFF) == SQLITE_CORRUPT;
        Close(damaged);
        // If the move fails, restart stays unchanged and the file remains at its path for the next
        // Open to judge.
        if (damaged && MoveAside(moved.movedTo))
            restart = moved;
    }
    // Replaces the Closed that Close may have set. Until a commit or a new opening sets Ok again,
    // reads find nothing, even with the handle still open.
    status = found;  // the state as it was found, until the next batch
}

bool JournalStore::NewestTimeMs(int64_t& ms) const {
    if (!db || status != Status::Ok)
        return false;
    SqliteStatement newest(db, "SELECT max(time_ms) FROM event");
    // max over an empty table still gives one row, holding NULL; without the type test it would
    // pass for time 0.
    if (!newest || newest.Step() != SQLITE_ROW ||
        sqlite3_column_type(newest.Get(), 0) == SQLITE_NULL)
        return false;
    ms = newest.Int(0);
    return true;
}

int64_t JournalStore::Prune(int64_t nowMs) {
    if (!db || status != Status::Ok)
        return 0;
    // Say the newest event at opening was on day 100, one day has passed since and the clock says
    // day 500: min(500, 101) is 101, so 90 days keep everything from day 11 on. Counting from day
    // 500 would delete all before day 410.
    const int64_t from =
        anchored ? std::min(nowMs, HeldSum(anchorMs, ClockWatch::SteadyNowMs() - anchorSteadyMs))
                 : nowMs;
    // SQLite counts changes over the life of the connection, so the deletions are found as a
    // difference.
    const int before = sqlite3_total_changes(db);
    const int64_t cutoff = HeldSum(from, -limits.maxAgeDays * kDayMs);
    SqliteStatement old(db, "DELETE FROM event WHERE time_ms < ?");
    old.Bind(1, cutoff);
    old.Step();
    const int64_t byAge = sqlite3_total_changes(db) - before;
    // The newest of the oldest rows past the count, before they go.
    constexpr char kPastCount[] = "(SELECT id FROM event ORDER BY id DESC LIMIT 1 OFFSET ?1)";
    // The latest time at which rows may have gone, for OverviewSummary. Deleting by age removes
    // times below cutoff, so at most cutoff - 1.
    int64_t through = byAge > 0 ? cutoff - 1 : std::numeric_limits<int64_t>::min();
    // With ids 1 to 10 and maxEvents 7, the offset skips 10 down to 4 and yields 3, so ids 1 to 3
    // are past the count. With 7 rows or fewer it yields NULL, and nothing matches. The count goes
    // by id, the order of writing, not by time.
    SqliteStatement newest(
        db, (std::string("SELECT max(time_ms) FROM event NOT INDEXED WHERE id <= ") + kPastCount)
                .c_str());
    newest.Bind(1, limits.maxEvents);
    if (newest.Step() == SQLITE_ROW && sqlite3_column_type(newest.Get(), 0) == SQLITE_INTEGER)
        through = std::max(through, newest.Int(0));
    SqliteStatement over(db, (std::string("DELETE FROM event WHERE id <= ") + kPastCount).c_str());
    over.Bind(1, limits.maxEvents);
    over.Step();
    const int64_t deleted = sqlite3_total_changes(db) - before;
    if (deleted > 0)
        OverviewSummary::Pruned(*this, through);
    return deleted;
}

// 0 stands for an empty journal as well as for one that cannot be read.
int64_t JournalStore::Count() const {
    if (!db || status != Status::Ok)
        return 0;
    SqliteStatement count(db, "SELECT count(*) FROM event");
    return count && count.Step() == SQLITE_ROW ? count.Int(0) : 0;
}

std::vector<LineEvent> JournalStore::Read(const Query& q) const {
    std::vector<LineEvent> out;
    // Drops the result, so a caller of this form cannot tell a partial read from a full one.
    Read(q, out);
    return out;
}

bool JournalStore::Read(const Query& q, std::vector<LineEvent>& out) const {
    out.clear();
    return Scan(
        q, false,
        [&out](const LineEvent& e) {
            out.push_back(e);
            return true;
        },
        nullptr);
}

bool JournalStore::ReadOldestFirst(const Query& q, const EventSink& each,
                                   uint64_t* malformed) const {
    if (!db)
        return false;
    // The setting belongs to the connection, so it is switched back after the scan, whether or not
    // that succeeded.
    Exec(kNoMap);
    const bool whole = Scan(q, true, each, malformed);
    Exec(kMap);
    return whole;
}

bool JournalStore::Scan(const Query& q, bool oldestFirst, const EventSink& each,
                        uint64_t* malformed) const {
    if (!db || status != Status::Ok)
        return false;
    using K = LineEventKind;
    // A negative module or stream and an empty station switch their own condition off, so one text
    // serves these filters. The id follows the nine columns 0 to 8 as column 9, which the loop
    // below relies on.
    std::string sql = std::string("SELECT ") + EventRowReader::kColumns + ", id" +
                      (handledColumns ? EventRowReader::kHandledColumns : "") +
                      " FROM event WHERE time_ms >= ?1 AND time_ms <= ?2"
                      " AND (?3 < 0 OR module = ?3) AND (?4 < 0 OR stream = ?4)"
                      " AND (?5 = 0 OR kind IN (" +
                      EventRowReader::KindList({K::AlarmRaised, K::AlarmCleared}) +
                      "))"
                      " AND (?7 = '' OR station = ?7)";
    // The list of kinds varies in length, so it is written into the text instead of bound. With
    // all groups wanted the condition is left out.
    if ((q.groups & kAllLineEventGroups) != kAllLineEventGroups) {
        std::vector<LineEventKind> kinds;
        for (int k = 0; k < kLineEventKinds; ++k) {
            const auto kind = static_cast<LineEventKind>(k);
            if ((q.groups & GroupBit(GroupOf(kind))) != 0)
                kinds.push_back(kind);
        }
        sql += " AND kind IN (" + EventRowReader::KindList(kinds) + ")";
    }
    // The id settles ties between equal times. The search past damage below continues from a time
    // and id pair and depends on this same order.
    sql +=
        oldestFirst ? " ORDER BY time_ms, id LIMIT ?6" : " ORDER BY time_ms DESC, id DESC LIMIT ?6";
    SqliteStatement read(db, sql.c_str());
    if (!read)
        return false;
    read.Bind(1, q.fromMs).Bind(2, q.toMs).Bind(3, q.module).Bind(4, q.stream);
    read.Bind(5, q.alarmsOnly ? 1 : 0).Bind(6, static_cast<int64_t>(q.limit));
    sqlite3_bind_text(read.Get(), 7, q.station.data(), static_cast<int>(q.station.size()),
                      SQLITE_STATIC);
    EventRowReader reader(read, handledColumns ? kHandledAt : -1);
    const auto take = [&](EventRowReader& from, LineEvent& e) {
        const EventRowReader::Row row = from.Read(e);
        if (row == EventRowReader::Row::Malformed && malformed)
            ++*malformed;
        // Not a kind of a later version, nor numbers no event holds.
        return row == EventRowReader::Row::Event;
    };
    int rc = SQLITE_ROW;
    // The lowest values, so that if not even the first row can be read, the search past the damage
    // starts at the beginning of the range.
    int64_t lastTime = std::numeric_limits<int64_t>::min();
    int64_t lastId = std::numeric_limits<int64_t>::min();
    size_t given = 0;
    while ((rc = read.Step()) == SQLITE_ROW) {
        // Noted before the row is decoded, so a row that take rejects is not visited again past
        // the damage.
        lastTime = read.Int(0);
        lastId = read.Int(9);
        LineEvent e;
        if (!take(reader, e))
            continue;
        ++given;
        // The receiver has had enough, which is not a failed read.
        if (!each(e))
            return true;
    }
    if (rc == SQLITE_DONE)
        return true;
    // Only an oldest-first read goes on past damage; a newest-first one, or any other error, ends
    // here with what was given so far.
    if (!oldestFirst || (rc & 0xFF) != SQLITE_CORRUPT)
        return false;
    // Past the damage: each row the time index still names, looked up on
    // its own, the damaged ones left out. Still no whole read.
    SqliteStatement keys(db,
                         "SELECT id FROM event INDEXED BY event_time WHERE time_ms >= ?1"
                         " AND time_ms <= ?2 AND (time_ms, id) > (?3, ?4) ORDER BY time_ms, id");
    // keys needs only the time index, which holds both time and id, while this statement fetches
    // one row from the table. A damaged row then fails alone and the walk goes on.
    SqliteStatement one(
        db, (std::string("SELECT ") + EventRowReader::kColumns +
             (handledColumns ? EventRowReader::kHandledColumns : "") + " FROM event WHERE id = ?1")
                .c_str());
    if (!keys || !one)
        return false;
    // Continues strictly after the last row read: after time 500 and id 12, the pairs (500, 13)
    // and (501, 3) qualify, (500, 12) does not.
    keys.Bind(1, q.fromMs).Bind(2, q.toMs).Bind(3, lastTime).Bind(4, lastId);
    // This SELECT has no id column, so the operator and note sit one place earlier, at 9 and 10.
    EventRowReader single(one, handledColumns ? kHandledAt - 1 : -1);
    while (given < q.limit && keys.Step() == SQLITE_ROW) {
        sqlite3_reset(one.Get());
        one.Bind(1, keys.Int(0));
        LineEvent e;
        // keys filters by time alone, so Matches applies the module, stream, station, alarm and
        // group conditions here.
        if (one.Step() != SQLITE_ROW || !take(single, e) || !q.Matches(e))
            continue;
        ++given;
        if (!each(e))
            break;
    }
    return false;
}

}  // namespace kolt
