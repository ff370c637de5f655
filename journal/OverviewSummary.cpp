#include "journal/OverviewSummary.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "journal/EventRowReader.h"
#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "journal/JournalTimeline.h"
#include "model/HeldArithmetic.h"
#include "platform/SqliteSupport.h"

namespace kolt {

namespace {

constexpr int64_t kQ = OverviewSummary::kQuarterMs;
// The most quarters one step sums: memory for its cells stays bounded.
constexpr int64_t kStepMs = 6 * 3600000LL;
// The events one write sums at most, in steps, and how many of those
// written since it adds twice over.
constexpr size_t kEventsPerUpdate = 10000;
constexpr int64_t kMostWrittenSince = 50000;
// A module no station has: its row in a step's map holds what the station
// as a whole leaves (the monitor not running, the link down).
constexpr int kStationLevel = std::numeric_limits<int>::max();
constexpr int kStationEntry = -1;  // the module of a station's own entry
// The module of a quarter's mark that it cannot be drawn from the quarters:
// a module's own alarms or counts (no stream), shown or not by the rows of
// the whole span.
constexpr int kNotKept = -2;
constexpr int64_t kNever = std::numeric_limits<int64_t>::min();
// The most raises and error growth a quarter's entry is believed to hold:
// sums of a week's stay far within their types.
constexpr int64_t kMostAlarms = int64_t{1} << 20;
constexpr int64_t kMostGrowth = int64_t{1} << 52;
// Times within which quarters are kept: their sums never overflow.
constexpr int64_t kEarliestMs = -kQ * (int64_t{1} << 32);
constexpr int64_t kLatestMs = kQ * (int64_t{1} << 32);
// Events this far past the clock are summed once it reaches them.
constexpr int64_t kAheadMs = 3600000;

// The quarter t lies in; times past the range kept within it.
int64_t FloorQ(int64_t t) {
    t = std::clamp(t, kEarliestMs - kQ, kLatestMs + kQ);
    return (t / kQ - ((t % kQ != 0 && t < 0) ? 1 : 0)) * kQ;
}

constexpr char kTables[] =
    "CREATE TABLE IF NOT EXISTS overview_quarter(station TEXT NOT NULL,"
    " quarter_ms INTEGER NOT NULL, module INTEGER NOT NULL, named INTEGER NOT NULL,"
    " cells BLOB NOT NULL,"
    " PRIMARY KEY(station, quarter_ms, module)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS overview_kept(station TEXT PRIMARY KEY,"
    " from_ms INTEGER NOT NULL, to_ms INTEGER NOT NULL, head_ms INTEGER,"
    " last_id INTEGER NOT NULL, last_ms INTEGER NOT NULL);";

void BindText(SqliteStatement& s, int i, const std::string& t) {
    sqlite3_bind_text(s.Get(), i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
}

// What is kept of a station: its quarters from fromMs to toMs, the file's
// rows up to lastId seen when it was, its events up to lastMs summed.
// headMs: no event lies before fromMs, and the monitor was not running from
// headMs to it; absent: events may lie before.
struct Kept {
    int64_t fromMs = 0;
    int64_t toMs = 0;
    std::optional<int64_t> headMs;
    int64_t lastId = 0;
    int64_t lastMs = 0;
};

// Numbers as zig-zag varints.
void Put(std::string& out, int64_t v) {
    uint64_t u = (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
    while (u >= 0x80) {
        out.push_back(static_cast<char>((u & 0x7F) | 0x80));
        u >>= 7;
    }
    out.push_back(static_cast<char>(u));
}

class Unpack {
public:
    Unpack(const void* data, int size)
        : p(static_cast<const uint8_t*>(data)), end(p + (data ? size : 0)) {}
    int64_t Get() {
        uint64_t u = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p == end) {
                ok = false;
                return 0;
            }
            const uint8_t b = *p++;
            u |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
        }
        ok = false;
        return 0;
    }
    // A count or a key within an int, never below low.
    int GetInt(int low) {
        const int64_t v = Get();
        if (v < low || v > std::numeric_limits<int>::max())
            ok = false;
        return ok ? static_cast<int>(v) : low;
    }
    // A number within [low, high].
    int64_t GetIn(int64_t low, int64_t high) {
        const int64_t v = Get();
        if (v < low || v > high)
            ok = false;
        return ok ? v : low;
    }
    bool Done() const { return ok && p == end; }
    bool Ok() const { return ok; }

private:
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
};

struct StreamPart {
    int stream = -1;
    int64_t alarmMs = 0;
    std::vector<OverviewCounterCount> counters;
};

// A module's quarter: its no-data time, the highest stream its events of
// the quarter name (0: the module only, -1: none; a column of its own), its
// streams' flags and counts.
struct ModulePart {
    int64_t noDataMs = 0;
    int named = -1;
    std::vector<StreamPart> streams;
};

std::string Encode(const ModulePart& m) {
    std::string out;
    Put(out, m.noDataMs);
    Put(out, static_cast<int64_t>(m.streams.size()));
    for (const StreamPart& s : m.streams) {
        Put(out, s.stream);
        Put(out, s.alarmMs);
        Put(out, static_cast<int64_t>(s.counters.size()));
        for (const OverviewCounterCount& c : s.counters) {
            Put(out, c.counter);
            Put(out, c.alarms);
            Put(out, c.growth);
            Put(out, c.alarmMs);
        }
    }
    return out;
}

class Summary {
public:
    explicit Summary(const JournalStore& store, sqlite3* db) : store(store), db(db) {}

    bool ReadKept(const std::string& station, Kept& k, bool& found) {
        SqliteStatement s(db,
                          "SELECT from_ms, to_ms, head_ms, last_id, last_ms FROM overview_kept"
                          " WHERE station = ?1");
        if (!s)
            return false;
        BindText(s, 1, station);
        const int rc = s.Step();
        found = rc == SQLITE_ROW;
        if (found) {
            k.fromMs = s.Int(0);
            k.toMs = s.Int(1);
            k.headMs.reset();
            if (sqlite3_column_type(s.Get(), 2) == SQLITE_INTEGER)
                k.headMs = s.Int(2);
            k.lastId = s.Int(3);
            k.lastMs = s.Int(4);
            // A hostile file's numbers are not trusted.
            found = k.fromMs % kQ == 0 && k.toMs % kQ == 0 && k.fromMs <= k.toMs &&
                    (!k.headMs || *k.headMs <= k.fromMs) && k.lastId >= 0;
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    bool WriteKept(const std::string& station, const Kept& k) {
        SqliteStatement s(db,
                          "INSERT OR REPLACE INTO overview_kept(station, from_ms, to_ms, head_ms,"
                          " last_id, last_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        BindText(s, 1, station);
        s.Bind(2, k.fromMs).Bind(3, k.toMs).Bind(5, k.lastId).Bind(6, k.lastMs);
        if (k.headMs)
            s.Bind(4, *k.headMs);
        return s.Step() == SQLITE_DONE;
    }

    // The station's quarters from fromMs on, and with every one its keeping.
    bool Drop(const std::string& station, int64_t fromMs, bool all) {
        SqliteStatement quarters(db,
                                 "DELETE FROM overview_quarter WHERE station = ?1"
                                 " AND quarter_ms >= ?2");
        BindText(quarters, 1, station);
        quarters.Bind(2, all ? kNever : fromMs);
        if (quarters.Step() != SQLITE_DONE)
            return false;
        if (!all)
            return true;
        SqliteStatement kept(db, "DELETE FROM overview_kept WHERE station = ?1");
        BindText(kept, 1, station);
        return kept.Step() == SQLITE_DONE;
    }

    // A time from a statement's first column; none for no row or NULL.
    static bool TimeOf(SqliteStatement& s, std::optional<int64_t>& out) {
        out.reset();
        const int rc = s.Step();
        if (rc == SQLITE_ROW && sqlite3_column_type(s.Get(), 0) != SQLITE_NULL)
            out = s.Int(0);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // The station's newest event at atMost or before, of the kinds a map
    // reads: only those close a quarter.
    bool Newest(const std::string& station, int64_t atMost, std::optional<int64_t>& out) {
        SqliteStatement s(db, (std::string("SELECT time_ms FROM event INDEXED BY event_time"
                                           " WHERE time_ms <= ?2 AND station = ?1 AND kind IN (") +
                               JournalTimeline::SpanKindList() + ") ORDER BY time_ms DESC LIMIT 1")
                                  .c_str());
        BindText(s, 1, station);
        s.Bind(2, atMost);
        return s && TimeOf(s, out);
    }

    // The station's newest event before ms.
    bool Before(const std::string& station, int64_t ms, std::optional<int64_t>& out) {
        return ms != kNever ? Newest(station, ms - 1, out) : (out.reset(), true);
    }

    bool Oldest(const std::string& station, std::optional<int64_t>& out) {
        SqliteStatement s(db,
                          "SELECT time_ms FROM event INDEXED BY event_time WHERE station = ?1"
                          " ORDER BY time_ms LIMIT 1");
        BindText(s, 1, station);
        return s && TimeOf(s, out);
    }

    bool LastId(int64_t& out) {
        SqliteStatement s(db, "SELECT max(id) FROM event");
        std::optional<int64_t> id;
        if (!s || !TimeOf(s, id))
            return false;
        out = id.value_or(0);
        return true;
    }

    // Where a clear among the station's events chosen by the condition
    // says its alarm began, at the earliest.
    bool ClearsReach(const std::string& station, const char* condition, int64_t bound,
                     std::optional<int64_t>& out) {
        SqliteStatement s(
            db, (std::string("SELECT min(time_ms - duration_ms) FROM event ") + condition +
                 " AND kind = '" + LineEventKindName(LineEventKind::AlarmCleared) +
                 "' AND station = ?2")
                    .c_str());
        s.Bind(1, bound);
        BindText(s, 2, station);
        return s && TimeOf(s, out);
    }

    // Where the station's kept quarters stop being right: an event written
    // since, earlier than the newest then, changes the quarters from the
    // one before it (a start after it ends the run at the event before); a
    // clear since, from where it says its alarm began.
    bool ValidTo(const std::string& station, const Kept& k, int64_t& validTo) {
        validTo = k.toMs;
        SqliteStatement s(db,
                          "SELECT min(time_ms) FROM event NOT INDEXED WHERE id > ?1"
                          " AND station = ?2");
        s.Bind(1, k.lastId);
        BindText(s, 2, station);
        std::optional<int64_t> since;
        std::optional<int64_t> reach;
        if (!s || !TimeOf(s, since) ||
            !ClearsReach(station, "NOT INDEXED WHERE id > ?1", k.lastId, reach))
            return false;
        if (reach)
            validTo = std::min(validTo, FloorQ(*reach));
        if (!since || *since >= k.lastMs)
            return true;
        std::optional<int64_t> before;
        if (!Before(station, *since, before))
            return false;
        validTo = std::min(validTo, FloorQ(std::min(*since, before.value_or(*since))));
        return true;
    }

    // Events later than atMost (a clock far ahead) are left for later.
    bool UpdateOne(const std::string& station, int64_t atMost, bool again = false) {
        Kept k;
        bool found = false;
        int64_t lastId = 0;
        std::optional<int64_t> newest;
        if (!ReadKept(station, k, found) || !LastId(lastId) || !Newest(station, atMost, newest))
            return false;
        if (!newest || *newest < kEarliestMs || *newest > kLatestMs)
            return !found || Drop(station, 0, true);
        if (found) {
            int64_t validTo = 0;
            if (!ValidTo(station, k, validTo))
                return false;
            if (validTo <= k.fromMs) {
                if (!Drop(station, 0, true))
                    return false;
                found = false;
            } else if (validTo < k.toMs) {
                if (!Drop(station, validTo, false))
                    return false;
                k.toMs = validTo;
            }
        }
        bool first = false;
        const bool made = !found;
        if (made) {
            std::optional<int64_t> oldest;
            if (!Oldest(station, oldest) || !oldest)
                return false;
            const int64_t start =
                FloorQ(std::max(*oldest, HeldSum(*newest, -OverviewSummary::kFirstSpanMs)));
            // From the first event on: one quarter more, before it, for
            // where the time before the first run began.
            const bool whole = *oldest >= start;
            k = Kept{};
            k.fromMs = k.toMs = k.lastMs = whole ? start - kQ : start;
            first = whole;
        }
        // Steps up to a number of events, and twice those written since: a
        // station far behind catches up over the next writes, never holding
        // one long.
        const size_t budget =
            kEventsPerUpdate + (made ? 0
                                     : 2 * static_cast<size_t>(std::clamp<int64_t>(
                                               lastId - k.lastId, 0, kMostWrittenSince)));
        k.lastId = lastId;
        for (size_t read = 0; FloorQ(*newest) > k.toMs && read < budget; first = false) {
            int64_t end = 0;
            bool stuck = false;
            if (!StepEnd(station, k.toMs, end, stuck))
                return false;
            if (stuck) {
                // A gap too long to sum: kept from its far side on.
                return again ? WriteKept(station, k)
                             : Drop(station, 0, true) && UpdateOne(station, atMost, true);
            }
            const int64_t before = k.toMs;
            if (!Sum(station, k, end, first, read))
                return false;
            if (k.toMs <= before)
                break;
        }
        return WriteKept(station, k);
    }

    // Where a step from fromMs ends: at the last event within kStepMs, or
    // at the first one past a quiet time; stuck when that is too far.
    bool StepEnd(const std::string& station, int64_t fromMs, int64_t& end, bool& stuck) {
        std::optional<int64_t> last;
        if (!Newest(station, HeldSum(fromMs, kStepMs), last))
            return false;
        if (last && FloorQ(*last) > fromMs) {
            end = *last;
            return true;
        }
        SqliteStatement next(db,
                             (std::string("SELECT time_ms FROM event INDEXED BY event_time"
                                          " WHERE time_ms > ?2 AND station = ?1 AND kind IN (") +
                              JournalTimeline::SpanKindList() + ") ORDER BY time_ms LIMIT 1")
                                 .c_str());
        BindText(next, 1, station);
        next.Bind(2, HeldSum(fromMs, kStepMs));
        std::optional<int64_t> after;
        if (!next || !TimeOf(next, after) || !after)
            return false;
        end = *after;
        stuck = *after - fromMs > OverviewSummary::kFirstSpanMs + kStepMs;
        return true;
    }

    // The quarters from k.toMs to the one endMs (an event's time) lies in,
    // kept, unless the events cannot be summed. A clear whose
    // raise is not read says how long its alarm stood: where one later than
    // the events summed before (k.lastMs) reaches back into the quarters
    // kept, they are summed again with these.
    bool Sum(const std::string& station, Kept& k, int64_t endMs, bool first, size_t& read) {
        int64_t from = k.toMs;
        std::vector<LineEvent> events;
        OverviewRequest r;
        r.nowMs = endMs;
        r.station = station;
        r.liveStreams[kStationLevel] = 0;
        JournalOverview map;
        for (;;) {
            if (!JournalTimeline::Read(store, from, endMs, station, -1, events))
                return false;
            read += events.size();
            for (const LineEvent& e : events) {
                if (e.module == kStationLevel)
                    return true;
            }
            const int cells = static_cast<int>((endMs - from) / kQ + 1);
            map = JournalOverview::Compute(r, {from, kQ, cells, from}, events);
            int64_t reach = std::numeric_limits<int64_t>::max();
            for (const auto& [clearedMs, raisedMs] : map.UnreadRaises()) {
                if (clearedMs > k.lastMs)
                    reach = std::min(reach, raisedMs);
            }
            if (reach >= from || from == k.fromMs)
                break;
            from = std::max(FloorQ(reach), k.fromMs);
        }
        bool before = false;  // an alarm from before the first event
        for (const auto& unread : map.UnreadRaises())
            before = before || unread.second < k.fromMs;
        if (before)
            k.headMs.reset();
        if (from < k.toMs && !Drop(station, from, false))
            return false;
        const int keep = static_cast<int>((FloorQ(endMs) - from) / kQ);

        std::map<int, std::vector<int>> named;  // by module, by quarter
        for (const LineEvent& e : events) {
            if (e.module < 0 || e.timeMs < from || e.timeMs >= from + keep * kQ)
                continue;
            auto& byQuarter = named[e.module];
            byQuarter.resize(static_cast<size_t>(keep), -1);
            int& n = byQuarter[static_cast<size_t>((e.timeMs - from) / kQ)];
            n = std::max({n, e.stream, 0});
        }
        const OverviewRow* station_ = nullptr;
        std::map<int, std::vector<const OverviewRow*>> modules;
        for (const OverviewRow& row : map.Rows()) {
            if (row.module == kStationLevel)
                station_ = &row;
            else
                modules[row.module].push_back(&row);
        }
        if (!station_)
            return true;
        SqliteStatement insert(
            db,
            "INSERT OR REPLACE INTO overview_quarter(station, quarter_ms, module,"
            " named, cells) VALUES(?1, ?2, ?3, ?4, ?5)");
        if (!insert)
            return false;
        const auto write = [&](int64_t quarter, int module, int named, const std::string& cells) {
            sqlite3_reset(insert.Get());
            BindText(insert, 1, station);
            insert.Bind(2, quarter).Bind(3, module).Bind(4, named).BindBlob(5, cells);
            return insert.Step() == SQLITE_DONE;
        };
        const bool notKept = std::any_of(events.begin(), events.end(), [](const LineEvent& e) {
            return e.module >= 0 && e.stream < 1 &&
                   (e.kind == LineEventKind::AlarmRaised || e.kind == LineEventKind::AlarmCleared ||
                    e.kind == LineEventKind::CounterGrew);
        });
        for (int q = 0; q < keep; ++q) {
            const auto i = static_cast<size_t>(q);
            const int64_t quarter = from + q * kQ;
            if (notKept && !write(quarter, kNotKept, -1, {}))
                return false;
            const OverviewCell& whole = station_->cells[i];
            if (whole.notRunningMs != 0 || whole.noDataMs != 0) {
                std::string cells;
                Put(cells, whole.notRunningMs);
                Put(cells, whole.noDataMs);
                if (!write(quarter, kStationEntry, -1, cells))
                    return false;
            }
            for (const auto& [module, rows] : modules) {
                ModulePart part;
                part.noDataMs = rows.front()->cells[i].noDataMs;
                if (const auto n = named.find(module); n != named.end())
                    part.named = n->second[i];
                for (const OverviewRow* row : rows) {
                    const OverviewCell& c = row->cells[i];
                    if (c.alarmMs != 0 || !c.counters.empty())
                        part.streams.push_back({row->stream, c.alarmMs, c.counters});
                }
                if ((part.noDataMs != whole.noDataMs || part.named >= 0 || !part.streams.empty()) &&
                    !write(quarter, module, part.named, Encode(part)))
                    return false;
            }
        }
        if (first && !before)
            k.headMs = std::min(map.NotRunningFromMs(), k.fromMs);
        k.toMs = from + keep * kQ;
        k.lastMs = endMs;
        return true;
    }

    const JournalStore& store;
    sqlite3* db;
};

}  // namespace

bool OverviewSummary::Prepare(const JournalStore& store) {
    return store.db && store.Exec(kTables);
}

bool OverviewSummary::Update(const JournalStore& store, const std::vector<std::string>& stations,
                             int64_t nowMs) {
    if (!store.db || store.status != JournalStore::Status::Ok || stations.empty())
        return false;
    if (!store.Exec("BEGIN IMMEDIATE"))
        return false;
    Summary summary(store, store.db);
    bool ok = true;
    for (const std::string& station : std::set<std::string>(stations.begin(), stations.end()))
        ok = ok && summary.UpdateOne(station, HeldSum(nowMs, kAheadMs));
    if (ok && store.Exec("COMMIT"))
        return true;
    if (sqlite3_get_autocommit(store.db) == 0)
        store.Exec("ROLLBACK");
    return false;
}

bool OverviewSummary::UpdateAll(const JournalStore& store, int64_t nowMs) {
    if (!store.db || store.status != JournalStore::Status::Ok)
        return false;
    std::vector<std::string> stations;
    {
        SqliteStatement s(store.db, "SELECT station FROM overview_kept");
        if (!s)
            return false;
        while (s.Step() == SQLITE_ROW)
            stations.push_back(s.Text(0));
    }
    return stations.empty() || Update(store, stations, nowMs);
}

bool OverviewSummary::Pruned(const JournalStore& store, int64_t throughMs) {
    if (!store.db)
        return false;
    // The quarters up to the deleted events' go; a station kept from the
    // beginning is so no more.
    const int64_t from = FloorQ(throughMs) + kQ;
    SqliteStatement quarters(store.db, "DELETE FROM overview_quarter WHERE quarter_ms < ?1");
    // The ids after the newest left are given again: rows written from
    // now on are new to the keeping.
    SqliteStatement kept(store.db,
                         "UPDATE overview_kept SET head_ms = NULL, from_ms = max(from_ms, ?1),"
                         " to_ms = max(to_ms, ?1),"
                         " last_id = min(last_id, (SELECT coalesce(max(id), 0) FROM event))");
    quarters.Bind(1, from);
    kept.Bind(1, from);
    return quarters.Step() == SQLITE_DONE && kept.Step() == SQLITE_DONE;
}

bool OverviewSummary::Load(const JournalStore& store, const OverviewRequest& request,
                           JournalOverview& out, bool& read) {
    sqlite3* db = store.db;
    if (request.station.empty() || request.module >= 0 || !db ||
        store.status != JournalStore::Status::Ok)
        return false;
    OverviewRequest r = request;
    if (!JournalOverview::ValidHours(r.hours))
        r.hours = 24;
    if (r.nowMs < kEarliestMs + kFirstSpanMs || r.nowMs > kLatestMs ||
        std::abs(r.utcOffsetMs) > kFirstSpanMs)
        return false;
    const OverviewLayout layout = JournalOverview::LayoutOf(r);
    const int64_t spanFrom = layout.fromMs;
    if (layout.cellMs % kQ != 0 || FloorQ(spanFrom) != spanFrom)
        return false;
    // One reading of the file for all of it.
    const bool began = sqlite3_get_autocommit(db) != 0 && store.Exec("BEGIN");
    struct End {
        const JournalStore& store;
        bool began;
        ~End() {
            if (began)
                store.Exec("COMMIT");
        }
    } end{store, began};

    Summary summary(store, db);
    Kept k;
    bool found = false;
    int64_t validTo = 0;
    std::optional<int64_t> last;
    if (!summary.ReadKept(r.station, k, found) || !found ||
        !summary.ValidTo(r.station, k, validTo) || !summary.Newest(r.station, r.nowMs, last) ||
        !last)
        return false;
    // Quarters the events up to now close, but for an alarm a later clear
    // says stood in them.
    std::optional<int64_t> reach;
    if (!summary.ClearsReach(r.station, "INDEXED BY event_time WHERE time_ms > ?1",
                             std::min(r.nowMs, k.lastMs), reach))
        return false;
    const int64_t keptTo = std::min({validTo, FloorQ(*last), reach ? FloorQ(*reach) : validTo});
    if (keptTo <= spanFrom || keptTo < k.fromMs)
        return false;
    if (k.fromMs <= spanFrom) {
        // The map's events begin at the last start of a run before the
        // span, as the quarters' do.
        SqliteStatement start(
            db, (std::string("SELECT max(time_ms) FROM event INDEXED BY event_key WHERE kind = '") +
                 LineEventKindName(LineEventKind::MonitorStarted) +
                 "' AND station = ?1 AND time_ms <= ?2")
                    .c_str());
        BindText(start, 1, r.station);
        start.Bind(2, spanFrom);
        std::optional<int64_t> run;
        if (!start || !Summary::TimeOf(start, run) || !run)
            return false;
    } else if (!k.headMs) {
        return false;
    }
    const int64_t keptFrom = std::max(spanFrom, k.fromMs);

    // The quarters' entries, in order; the rows they name.
    struct Entry {
        int64_t quarter;
        int module;
        std::string cells;
    };
    std::vector<Entry> entries;
    OverviewRequest tail = r;
    const auto name = [&tail](int module, int stream) {
        int& streams = tail.liveStreams[module];
        streams = std::max({streams, stream, 0});
    };
    {
        SqliteStatement s(db,
                          "SELECT quarter_ms, module, named, cells FROM overview_quarter"
                          " WHERE station = ?1 AND quarter_ms >= ?2 AND quarter_ms < ?3"
                          " ORDER BY quarter_ms, module");
        if (!s)
            return false;
        BindText(s, 1, r.station);
        s.Bind(2, keptFrom).Bind(3, keptTo);
        int rc = SQLITE_ROW;
        while ((rc = s.Step()) == SQLITE_ROW) {
            const int64_t module = s.Int(1);
            const int64_t named = s.Int(2);
            if (s.Int(0) % kQ != 0 || module < kStationEntry || module >= kStationLevel ||
                named > std::numeric_limits<int>::max())
                return false;
            if (module >= 0 && named >= 0)
                name(static_cast<int>(module), static_cast<int>(named));
            entries.push_back({s.Int(0), static_cast<int>(module), s.Text(3)});
        }
        if (rc != SQLITE_DONE)
            return false;
    }
    // Rows the state before the span names.
    if (k.fromMs <= spanFrom) {
        std::map<int, int> named;
        if (!JournalTimeline::NamedBefore(store, spanFrom, r.station, named))
            return false;
        for (const auto& [module, stream] : named)
            name(module, stream);
    }
    std::vector<LineEvent> events;
    // The rest from the events since the last quarter kept.
    read = JournalTimeline::Read(store, keptTo, r.nowMs, r.station, -1, events);
    JournalOverview map =
        JournalOverview::Compute(tail, {spanFrom, layout.cellMs, layout.cellCount, keptTo}, events);
    map.request = r;

    // Each module's rows, by stream (-1 first).
    struct Module {
        std::vector<OverviewRow*> rows;
        std::vector<OverviewRow*> byStream;
        std::vector<int64_t> noDataMs;  // by cell
    };
    const auto cells = static_cast<size_t>(map.cellCount);
    std::map<int, Module> modules;
    for (OverviewRow& row : map.rows) {
        Module& m = modules[row.module];
        m.rows.push_back(&row);
        const auto at = static_cast<size_t>(row.stream + 1);
        if (m.byStream.size() <= at)
            m.byStream.resize(at + 1, nullptr);
        m.byStream[at] = &row;
        m.noDataMs.resize(cells, 0);
    }
    std::vector<int64_t> notRunningMs(cells, 0);
    // Each quarter's entries, module by module; a module without an entry
    // has the station's.
    size_t next = 0;
    const auto at = [&](int64_t quarter, int module) {
        return next < entries.size() && entries[next].quarter == quarter &&
               entries[next].module == module;
    };
    for (int64_t quarter = keptFrom; quarter < keptTo; quarter += kQ) {
        const auto i = static_cast<size_t>((quarter - spanFrom) / layout.cellMs);
        int64_t linkDown = 0;
        if (at(quarter, kStationEntry)) {
            Unpack in(entries[next].cells.data(), static_cast<int>(entries[next].cells.size()));
            notRunningMs[i] += in.GetIn(0, kQ);
            linkDown = in.GetIn(0, kQ);
            if (!in.Done())
                return false;
            ++next;
        }
        for (auto& [module, m] : modules) {
            if (!at(quarter, module)) {
                m.noDataMs[i] += linkDown;
                continue;
            }
            const std::string& blob = entries[next++].cells;
            Unpack in(blob.data(), static_cast<int>(blob.size()));
            m.noDataMs[i] += in.GetIn(0, kQ);
            // Streams and counters in their order, each once, as written;
            // numbers a quarter can hold.
            const int streams = in.GetInt(0);
            size_t previous = 0;
            for (int n = 0; in.Ok() && n < streams; ++n) {
                const auto stream = static_cast<size_t>(in.GetInt(-1) + 1);
                if (!in.Ok() || stream >= m.byStream.size() || !m.byStream[stream] ||
                    (n > 0 && stream <= previous))
                    return false;
                previous = stream;
                OverviewCell& cell = m.byStream[stream]->cells[i];
                cell.alarmMs += in.GetIn(0, kQ);
                const int counters = in.GetInt(0);
                auto c = cell.counters.begin();
                int64_t below = std::numeric_limits<int64_t>::min();
                for (int n = 0; in.Ok() && n < counters; ++n) {
                    const int counter = in.GetInt(std::numeric_limits<int>::min());
                    if (counter <= below)
                        return false;
                    below = counter;
                    c = std::lower_bound(
                        c, cell.counters.end(), counter,
                        [](const OverviewCounterCount& x, int v) { return x.counter < v; });
                    if (c == cell.counters.end() || c->counter != counter)
                        c = cell.counters.insert(c, OverviewCounterCount{counter, 0, 0, 0});
                    const auto alarms = static_cast<int>(in.GetIn(0, kMostAlarms));
                    const int64_t growth = in.GetIn(0, kMostGrowth);
                    c->alarms += alarms;
                    c->growth += growth;
                    c->alarmMs += in.GetIn(0, kQ);
                    cell.alarms += alarms;
                    cell.errors += growth;
                }
            }
            if (!in.Done())
                return false;
        }
        // An entry of no row's module, or out of order: not this program's.
        if (next < entries.size() && entries[next].quarter == quarter)
            return false;
    }
    if (next != entries.size())
        return false;
    for (auto& [module, m] : modules) {
        for (OverviewRow* row : m.rows) {
            for (size_t i = 0; i < cells; ++i) {
                row->cells[i].notRunningMs += notRunningMs[i];
                row->cells[i].noDataMs += m.noDataMs[i];
            }
        }
    }
    // Before the first event kept from the beginning: the monitor not running.
    if (k.fromMs > spanFrom && *k.headMs < k.fromMs) {
        for (int i = 0; i < map.cellCount && map.CellStart(i) < k.fromMs; ++i) {
            const int64_t overlap = std::min(map.CellEnd(i), k.fromMs) -
                                    std::max({map.CellStart(i), *k.headMs, spanFrom});
            if (overlap <= 0)
                continue;
            for (OverviewRow& row : map.rows)
                row.cells[static_cast<size_t>(i)].notRunningMs += overlap;
        }
    }
    // The acknowledgements of the quarters, before the later ones.
    {
        SqliteStatement acks(
            db,
            (std::string("SELECT ") + EventRowReader::kColumns +
             (store.handledColumns ? EventRowReader::kHandledColumns : "") +
             " FROM event WHERE kind = '" + LineEventKindName(LineEventKind::AlarmAcknowledged) +
             "' AND station = ?1 AND time_ms >= ?2 AND time_ms < ?3 ORDER BY time_ms, id")
                .c_str());
        if (!acks)
            return false;
        BindText(acks, 1, r.station);
        acks.Bind(2, spanFrom).Bind(3, keptTo);
        EventRowReader reader(acks, store.handledColumns ? EventRowReader::kColumnCount : -1);
        std::map<std::pair<OverviewRow*, int>, std::vector<OverviewAcknowledgement>> earlier;
        int rc = SQLITE_ROW;
        while ((rc = acks.Step()) == SQLITE_ROW) {
            LineEvent e;
            if (reader.Read(e) != EventRowReader::Row::Event || e.stream <= 0 ||
                !(e.station == r.station))
                continue;
            const auto m = modules.find(e.module);
            if (m == modules.end() ||
                static_cast<size_t>(e.stream) + 1 >= m->second.byStream.size())
                continue;
            OverviewRow* row = m->second.byStream[static_cast<size_t>(e.stream) + 1];
            if (row && map.CellAt(e.timeMs) >= 0)
                earlier[{row, map.CellAt(e.timeMs)}].push_back(
                    {e.counter, e.operatorName.str(), e.timeMs});
        }
        read = read && rc == SQLITE_DONE;
        for (auto& [at, list] : earlier) {
            auto& cell = at.first->cells[static_cast<size_t>(at.second)].acknowledged;
            cell.insert(cell.begin(), list.begin(), list.end());
        }
    }
    for (OverviewRow& row : map.rows) {
        for (OverviewCell& c : row.cells)
            c.state = JournalOverview::StateOf(c);
    }
    out = std::move(map);
    return true;
}

}  // namespace kolt
