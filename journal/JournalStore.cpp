#include "journal/JournalStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string_view>
#include <tuple>

#include "model/CEventDeriver.h"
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

constexpr char kSchema[] =
    "CREATE TABLE event(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL,"
    " station TEXT NOT NULL, kind TEXT NOT NULL, module INTEGER NOT NULL,"
    " stream INTEGER NOT NULL, counter INTEGER NOT NULL, value INTEGER NOT NULL,"
    " delta INTEGER NOT NULL, duration_ms INTEGER NOT NULL);"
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
constexpr int kSchemaVersion = 2;
// Pages kept in memory, in KiB: the index pages a timeline walks stay read.
constexpr char kCacheSize[] = "PRAGMA cache_size = -16384; PRAGMA mmap_size = 268435456";
static_assert(JournalStore::kApplicationId == 1263290958);

// path as an SQLite URI that reads the file as it stands, without the
// shared-memory file beside it.
std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#')
            uri += TextCodec::Format("%%%02X", static_cast<unsigned char>(c));
        else
            uri += c == '\\' ? '/' : c;
    }
    return uri + "?immutable=1";
}

constexpr char kColumns[] =
    "time_ms, station, kind, module, stream, counter, value, delta,"
    " duration_ms";

}  // namespace

JournalStore::JournalStore(std::string path, Limits limits, int busyTimeoutMs)
    : path(std::move(path)), limits(limits), busyTimeoutMs(busyTimeoutMs) {}

JournalStore::~JournalStore() {
    if (db)
        sqlite3_close_v2(db);
}

std::string JournalStore::DefaultPath() {
    if (std::string p = EnvironmentText(kJournalSetting); !p.empty())
        return p;
    return TextOf(PathOf(DefaultDataFolder()) / kFileName);
}

JournalStore::Limits JournalStore::LimitsFromEnvironment() {
    Limits l;
    if (const char* v = std::getenv(kMaxEventsSetting))
        TextCodec::ParseNumber(v, 1, std::numeric_limits<int64_t>::max(), l.maxEvents);
    if (const char* v = std::getenv(kMaxDaysSetting))
        TextCodec::ParseNumber(v, 1, 100000, l.maxAgeDays);
    return l;
}

bool JournalStore::Exec(const char* sql) const {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

JournalStore::Status JournalStore::Classify(int code) const {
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

JournalStore::Status JournalStore::OpenForReading() {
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
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
    folderReadOnly = false;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        db = nullptr;
        return Status::Unreadable;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    Exec(kCacheSize);
    SqliteStatement id(db, "PRAGMA application_id");
    const int rc = id ? id.Step() : sqlite3_extended_errcode(db);
    if (rc == SQLITE_ROW)
        return id.Int(0) == kApplicationId ? Status::Ok : Status::NotOurs;
    const int code = (rc & 0xFF) == SQLITE_ERROR ? sqlite3_extended_errcode(db) : rc;
    // SQLite could not make its shared-memory file beside a write-ahead journal.
    folderReadOnly = code == SQLITE_READONLY_DIRECTORY;
    return Classify(code);
}

JournalStore::Status JournalStore::Open() {
    if (db)
        return status;
    db = OpenPrivately(path, busyTimeoutMs);
    if (!db)
        return status = Status::Unreadable;
    int error = SQLITE_OK;
    switch (ClaimDatabase(db, kApplicationId, kSchema, error)) {
        case SqliteClaim::Ours:
            break;
        case SqliteClaim::Foreign:
            return status = Status::NotOurs;
        case SqliteClaim::Failed:
            return status = Classify(error);
    }
    {
        SqliteStatement version(db, "PRAGMA user_version");
        if (version && version.Step() == SQLITE_ROW && version.Int(0) < kSchemaVersion) {
            // Tried again at the next opening when another writer holds the file.
            if (Exec("BEGIN IMMEDIATE") && !(Exec(kMigrateTo2) && Exec("COMMIT")))
                Exec("ROLLBACK");
        }
    }
    // A crashed run leaves its write-ahead log: SQLite replays it on opening.
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = NORMAL");
    Exec(kCacheSize);
    return status = Status::Ok;
}

void JournalStore::Keep(const std::vector<LineEvent>& events) {
    for (const LineEvent& e : events) {
        if (waiting.size() >= limits.maxWaiting) {
            waiting.pop_front();
            ++dropped;
        }
        waiting.push_back(e);
    }
}

bool JournalStore::Append(const std::vector<LineEvent>& events) {
    Keep(events);
    if (!db || (status != Status::Ok && status != Status::Locked && status != Status::Full))
        return false;
    if (waiting.empty())
        return true;
    if (!Exec("BEGIN IMMEDIATE")) {
        status = Classify(sqlite3_errcode(db));
        return false;
    }
    bool ok = true;
    {
        SqliteStatement insert(db,
                               "INSERT INTO event(time_ms, station, kind, module, stream, counter,"
                               " value, delta, duration_ms) VALUES(?,?,?,?,?,?,?,?,?)");
        ok = static_cast<bool>(insert);
        for (auto it = waiting.begin(); ok && it != waiting.end(); ++it) {
            const LineEvent& e = *it;
            sqlite3_stmt* s = insert.Get();
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, e.timeMs);
            sqlite3_bind_text(s, 2, e.station.str().data(),
                              static_cast<int>(e.station.str().size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 3, LineEventKindName(e.kind), -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 4, e.module);
            sqlite3_bind_int64(s, 5, e.stream);
            sqlite3_bind_int64(s, 6, e.counter);
            sqlite3_bind_int64(s, 7, e.value);
            sqlite3_bind_int64(s, 8, e.delta);
            sqlite3_bind_int64(s, 9, e.durationMs);
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
    }
    // SQLite may have rolled back by itself (a full disk).
    if (ok && sqlite3_get_autocommit(db) == 0 && Exec("COMMIT")) {
        waiting.clear();
        status = Status::Ok;
        if (++appendsSincePrune >= kPruneEvery) {
            appendsSincePrune = 0;
            Prune(CEventDeriver::SystemClockMs());
        }
        return true;
    }
    status = Classify(sqlite3_extended_errcode(db));
    if (sqlite3_get_autocommit(db) == 0)
        Exec("ROLLBACK");
    return false;
}

int64_t JournalStore::Prune(int64_t nowMs) {
    if (!db || status != Status::Ok)
        return 0;
    const int before = sqlite3_total_changes(db);
    SqliteStatement old(db, "DELETE FROM event WHERE time_ms < ?");
    old.Bind(1, nowMs - limits.maxAgeDays * kDayMs);
    old.Step();
    SqliteStatement over(db,
                         "DELETE FROM event WHERE id <= (SELECT id FROM event ORDER BY id DESC"
                         " LIMIT 1 OFFSET ?)");
    over.Bind(1, limits.maxEvents);
    over.Step();
    return sqlite3_total_changes(db) - before;
}

int64_t JournalStore::Count() const {
    if (!db || status != Status::Ok)
        return 0;
    SqliteStatement count(db, "SELECT count(*) FROM event");
    return count && count.Step() == SQLITE_ROW ? count.Int(0) : 0;
}

std::vector<LineEvent> JournalStore::Read(const Query& q) const {
    std::vector<LineEvent> out;
    Read(q, out);
    return out;
}

bool JournalStore::Read(const Query& q, std::vector<LineEvent>& out) const {
    out.clear();
    return Scan(q, false, [&out](const LineEvent& e) {
        out.push_back(e);
        return true;
    });
}

bool JournalStore::ReadOldestFirst(const Query& q, const EventSink& each) const {
    return Scan(q, true, each);
}

bool JournalStore::Scan(const Query& q, bool oldestFirst, const EventSink& each) const {
    if (!db || status != Status::Ok)
        return false;
    std::string sql = std::string("SELECT ") + kColumns +
                      " FROM event WHERE time_ms >= ?1 AND time_ms <= ?2"
                      " AND (?3 < 0 OR module = ?3) AND (?4 < 0 OR stream = ?4)"
                      " AND (?5 = 0 OR kind IN ('" +
                      LineEventKindName(LineEventKind::AlarmRaised) + "', '" +
                      LineEventKindName(LineEventKind::AlarmCleared) +
                      "'))"
                      " AND (?7 = '' OR station = ?7)";
    if ((q.groups & kAllLineEventGroups) != kAllLineEventGroups) {
        std::string kinds;
        for (int k = 0; k < kLineEventKinds; ++k) {
            const auto kind = static_cast<LineEventKind>(k);
            if ((q.groups & GroupBit(GroupOf(kind))) != 0)
                kinds += std::string(kinds.empty() ? "'" : ", '") + LineEventKindName(kind) + "'";
        }
        sql += " AND kind IN (" + kinds + ")";
    }
    sql +=
        oldestFirst ? " ORDER BY time_ms, id LIMIT ?6" : " ORDER BY time_ms DESC, id DESC LIMIT ?6";
    SqliteStatement read(db, sql.c_str());
    if (!read)
        return false;
    read.Bind(1, q.fromMs).Bind(2, q.toMs).Bind(3, q.module).Bind(4, q.stream);
    read.Bind(5, q.alarmsOnly ? 1 : 0).Bind(6, static_cast<int64_t>(q.limit));
    sqlite3_bind_text(read.Get(), 7, q.station.data(), static_cast<int>(q.station.size()),
                      SQLITE_STATIC);
    int rc = SQLITE_ROW;
    while ((rc = read.Step()) == SQLITE_ROW) {
        LineEvent e;
        if (!LineEventKindFromName(read.Text(2), e.kind))
            continue;  // a kind of a later version
        e.timeMs = read.Int(0);
        e.station = read.Text(1);
        e.module = static_cast<int>(read.Int(3));
        e.stream = static_cast<int>(read.Int(4));
        e.counter = static_cast<int>(read.Int(5));
        e.value = read.Int(6);
        e.delta = read.Int(7);
        e.durationMs = read.Int(8);
        if (!each(e))
            return true;
    }
    return rc == SQLITE_DONE;
}

namespace {

// Events read row by row, without a copy of the texts that repeat: the
// station's name shared by its rows, the kind looked up once a change.
class EventReader {
public:
    explicit EventReader(SqliteStatement& s) : s(s) {}
    // The row's event from the columns of kColumns; false for a kind unknown.
    bool Read(LineEvent& e) {
        sqlite3_stmt* row = s.Get();
        const std::string_view kindName = Column(row, 2);
        if (kindName != lastKindName) {
            lastKindName.assign(kindName);
            knownKind = LineEventKindFromName(lastKindName, lastKind);
        }
        if (!knownKind)
            return false;  // a kind of a later version
        e.kind = lastKind;
        const std::string_view name = Column(row, 1);
        if (station.str() != name)
            station = SharedText(std::string(name));
        e.timeMs = s.Int(0);
        e.station = station;
        e.module = static_cast<int>(s.Int(3));
        e.stream = static_cast<int>(s.Int(4));
        e.counter = static_cast<int>(s.Int(5));
        e.value = s.Int(6);
        e.delta = s.Int(7);
        e.durationMs = s.Int(8);
        return true;
    }

private:
    static std::string_view Column(sqlite3_stmt* row, int i) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(row, i));
        return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(row, i)))
                 : std::string_view();
    }
    SqliteStatement& s;
    SharedText station;
    std::string lastKindName = "\x01";  // no kind's
    LineEventKind lastKind = LineEventKind::CountersReset;
    bool knownKind = false;
};

std::string KindList(std::initializer_list<LineEventKind> kinds) {
    std::string out;
    for (LineEventKind k : kinds)
        out += std::string(out.empty() ? "'" : ", '") + LineEventKindName(k) + "'";
    return out;
}

}  // namespace

bool JournalStore::ReadTimeline(int64_t fromMs, int64_t toMs, const std::string& stationName,
                                int module, std::vector<LineEvent>& out) const {
    using K = LineEventKind;
    out.clear();
    if (!db || status != Status::Ok)
        return false;
    // One read of the file for all the lookups, not a lock for each.
    struct ReadTransaction {
        const JournalStore& store;
        bool began;
        explicit ReadTransaction(const JournalStore& s)
            : store(s), began(sqlite3_get_autocommit(s.db) != 0 && s.Exec("BEGIN")) {}
        ~ReadTransaction() {
            if (began)
                store.Exec("COMMIT");
        }
    } transaction(*this);
    // Back to the last start of a run before the span: what stands at its
    // beginning was raised within that run.
    int64_t lookback = fromMs - JournalStore::kLegacyLookbackMs;
    {
        SqliteStatement starts(db, (std::string("SELECT max(time_ms) FROM event WHERE kind = '") +
                                    LineEventKindName(K::MonitorStarted) +
                                    "' AND time_ms <= ?2 AND (?1 = '' OR station = ?1)"
                                    " GROUP BY station")
                                       .c_str());
        if (!starts)
            return false;
        sqlite3_bind_text(starts.Get(), 1, stationName.data(), static_cast<int>(stationName.size()),
                          SQLITE_STATIC);
        starts.Bind(2, fromMs);
        bool any = false;
        while (starts.Step() == SQLITE_ROW) {
            lookback = any ? std::min(lookback, starts.Int(0)) : starts.Int(0);
            any = true;
        }
    }
    // Of each counter, module, link and run its last state before the span.
    const struct {
        std::vector<K> opening, kinds;
    } states[] = {
        {{K::AlarmRaised}, {K::AlarmRaised, K::AlarmCleared}},
        {{K::ModuleSilent}, {K::ModuleSilent, K::ModuleAnswered}},
        {{K::ModuleAnnounced}, {K::ModuleAnnounced}},
        {{K::LinkLost, K::LinkSearching, K::WrongPassword},
         {K::LinkLost, K::LinkSearching, K::WrongPassword, K::LinkConnected}},
        {{K::MonitorStarted}, {K::MonitorStarted, K::MonitorStopped}},
    };
    for (const auto& state : states) {
        if (!ReadLastOfEach(state.opening, state.kinds, lookback, fromMs, stationName, module, out))
            return false;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const LineEvent& a, const LineEvent& b) { return a.timeMs < b.timeMs; });

    SqliteStatement within(
        db, (std::string("SELECT ") + kColumns +
             " FROM event WHERE time_ms >= ?3 AND time_ms <= ?4 AND kind NOT IN (" +
             KindList({K::CounterDropped, K::CountersReset}) +
             ") AND (?1 = '' OR station = ?1) AND (?2 < 0 OR module = ?2 OR module < 0)"
             " ORDER BY time_ms, id")
                .c_str());
    if (!within)
        return false;
    sqlite3_bind_text(within.Get(), 1, stationName.data(), static_cast<int>(stationName.size()),
                      SQLITE_STATIC);
    within.Bind(2, module).Bind(3, fromMs).Bind(4, toMs);
    EventReader reader(within);
    int rc = SQLITE_ROW;
    while ((rc = within.Step()) == SQLITE_ROW) {
        LineEvent e;
        if (reader.Read(e))
            out.push_back(std::move(e));
    }
    return rc == SQLITE_DONE;
}

bool JournalStore::ReadLastOfEach(const std::vector<LineEventKind>& opening,
                                  const std::vector<LineEventKind>& kinds, int64_t fromMs,
                                  int64_t toMs, const std::string& stationName, int module,
                                  std::vector<LineEvent>& out) const {
    std::string names;
    for (LineEventKind k : kinds)
        names += std::string(names.empty() ? "'" : ", '") + LineEventKindName(k) + "'";
    // A text that outlives the statement's use of it: the kinds' names and
    // the keys of the set; a key read from a row is copied.
    const auto text = [](SqliteStatement& s, int i, const std::string& t) {
        sqlite3_bind_text(s.Get(), i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    };
    const auto kindText = [](SqliteStatement& s, int i, LineEventKind k) {
        sqlite3_bind_text(s.Get(), i, LineEventKindName(k), -1, SQLITE_STATIC);
    };
    const auto keep = [&](EventReader& reader, LineEvent&& e) {
        if (reader.Read(e) && e.timeMs >= fromMs)
            out.push_back(std::move(e));
    };
    {
        SqliteStatement index(db,
                              "SELECT 1 FROM sqlite_master WHERE type = 'index'"
                              " AND name = 'event_key'");
        if (!index)
            return false;
        if (index.Step() != SQLITE_ROW) {
            // A file of version 1, read as it is: one pass over the kinds.
            SqliteStatement all(
                db, (std::string("SELECT ") + kColumns + " FROM (SELECT " + kColumns +
                     ", max(time_ms) FROM event WHERE kind IN (" + names +
                     ") AND time_ms >= ?3 AND time_ms < ?4 AND (?1 = '' OR station = ?1)"
                     " AND (?2 < 0 OR module = ?2 OR module < 0)"
                     " GROUP BY station, module, stream, counter)")
                        .c_str());
            if (!all)
                return false;
            text(all, 1, stationName);
            all.Bind(2, module).Bind(3, fromMs).Bind(4, toMs);
            EventReader reader(all);
            int rc = SQLITE_ROW;
            while ((rc = all.Step()) == SQLITE_ROW)
                keep(reader, LineEvent());
            return rc == SQLITE_DONE;
        }
    }
    // Key by key through the index: the next key of an opening kind (from
    // the next counter on, not through the events of this one), then its
    // last event of each kind before toMs; a few lookups a key where reading
    // the whole run would take all of its events.
    SqliteStatement next(db,
                         "SELECT station, module, stream, counter FROM event WHERE kind = ?1"
                         " AND (station, module, stream, counter) >= (?2, ?3, ?4, ?5)"
                         " ORDER BY station, module, stream, counter LIMIT 1");
    // Each kind's last time in one statement; before the span no more of
    // an event counts than its kind and time.
    std::string lastSql = "SELECT ";
    for (size_t k = 0; k < kinds.size(); ++k) {
        lastSql += std::string(k ? ", " : "") + "(SELECT max(time_ms) FROM event WHERE kind = '" +
                   LineEventKindName(kinds[k]) +
                   "' AND station = ?1 AND module = ?2 AND stream = ?3 AND counter = ?4"
                   " AND time_ms < ?5)";
    }
    SqliteStatement last(db, lastSql.c_str());
    if (!next || !last)
        return false;
    std::set<std::tuple<std::string, int64_t, int64_t, int64_t>> keys;
    for (LineEventKind kind : opening) {
        std::tuple<std::string, int64_t, int64_t, int64_t> key{
            stationName, std::numeric_limits<int64_t>::min(), 0, 0};
        for (;;) {
            sqlite3_reset(next.Get());
            kindText(next, 1, kind);
            const std::string& at = std::get<0>(key);
            sqlite3_bind_text(next.Get(), 2, at.data(), static_cast<int>(at.size()),
                              SQLITE_TRANSIENT);
            next.Bind(3, std::get<1>(key)).Bind(4, std::get<2>(key)).Bind(5, std::get<3>(key) + 1);
            const int rc = next.Step();
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                return false;
            key = {next.Text(0), next.Int(1), next.Int(2), next.Int(3)};
            if (!stationName.empty() && std::get<0>(key) != stationName)
                break;
            if (module < 0 || std::get<1>(key) < 0 || std::get<1>(key) == module)
                keys.insert(key);
        }
    }
    SharedText shared;
    for (const auto& [station, m, stream, counter] : keys) {
        sqlite3_reset(last.Get());
        text(last, 1, station);
        last.Bind(2, m).Bind(3, stream).Bind(4, counter).Bind(5, toMs);
        if (last.Step() != SQLITE_ROW)
            return false;
        int latest = -1;
        for (int k = 0; k < static_cast<int>(kinds.size()); ++k) {
            if (sqlite3_column_type(last.Get(), k) != SQLITE_NULL &&
                (latest < 0 || last.Int(k) > last.Int(latest)))
                latest = k;
        }
        if (latest < 0 || last.Int(latest) < fromMs)
            continue;
        if (!(shared == station))
            shared = SharedText(station);
        LineEvent& e = out.emplace_back();
        e.timeMs = last.Int(latest);
        e.station = shared;
        e.kind = kinds[static_cast<size_t>(latest)];
        e.module = static_cast<int>(m);
        e.stream = static_cast<int>(stream);
        e.counter = static_cast<int>(counter);
    }
    return true;
}

}  // namespace kolt
