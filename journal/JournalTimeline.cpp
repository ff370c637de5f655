/*
 * Turns the journal's SQLite event table into the ordered list of events a timeline is built from.
 * Read first settles how far back to look with Lookback, then collects with ReadLastOfEach the
 * last event of each key in the groups of States, adds what ReadRunningAgain finds, sorts the lot
 * by time and row id, and appends the events of the span itself. NamedBefore walks the same state
 * without building events, so its test of what stands has to agree with Read's. The methods are
 * static and share no state but two lists built once; they need an open store whose status is Ok.
 * False means a failed read, and the output may then be partly filled.
 */
#include "journal/JournalTimeline.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

#include "journal/EventRowReader.h"
#include "journal/JournalStore.h"
#include "platform/SqliteSupport.h"

namespace kolt {

bool JournalTimeline::Read(const JournalStore& store, int64_t fromMs, int64_t toMs,
                           const std::string& stationName, int module,
                           std::vector<LineEvent>& out) {
    out.clear();
    sqlite3* db = store.db;
    if (!db || store.status != JournalStore::Status::Ok)
        return false;
    // One read of the file for all the lookups, not a lock for each.
    struct ReadTransaction {
        const JournalStore& store;
        // SQLite refuses a BEGIN inside a transaction, so one is opened just where the connection
        // is in autocommit mode, and the destructor commits just what was opened here.
        // OverviewSummary calls Read within its own transaction, which must still be open when
        // Read returns.
        bool began;
        explicit ReadTransaction(const JournalStore& s)
            : store(s), began(sqlite3_get_autocommit(s.db) != 0 && s.Exec("BEGIN")) {}
        ~ReadTransaction() {
            if (began)
                store.Exec("COMMIT");
        }
    } transaction(store);
    // A start exactly at fromMs makes lookback equal to fromMs; the range [lookback, fromMs) is
    // then empty and no state is given.
    int64_t lookback = 0;
    if (!Lookback(store, fromMs, stationName, lookback))
        return false;
    // Of each counter, module, link and run its last state before the span,
    // in the file's order: by time, then as written.
    std::vector<LineEvent> state;
    // Runs parallel to state: ids[i] belongs to state[i]. Whatever appends to one must append to
    // the other, or the sorting below pairs events with foreign ids.
    std::vector<int64_t> ids;
    for (const StateKinds& kinds : States()) {
        if (!ReadLastOfEach(store, kinds.opening, kinds.kinds, lookback, fromMs, stationName,
                            module, state, ids))
            return false;
    }
    // Has to follow the loop, since it looks for run records among the events gathered there, and
    // precede the sorting, since it appends its own at the end.
    if (!ReadRunningAgain(store, fromMs, state, ids))
        return false;
    // Positions are sorted instead of the events, so state and ids stay aligned and each event is
    // moved once, at the end.
    std::vector<size_t> order(state.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto byTime = [&](size_t a, size_t b) { return state[a].timeMs < state[b].timeMs; };
    std::stable_sort(order.begin(), order.end(), byTime);
    // Rows of one time in the order written: their ids looked up, few.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        // The first sort has brought equal times together, so comparing neighbours finds every
        // tie. With times 100, 200, 200 the ids of the last two are looked up and the first costs
        // no query.
        if (state[order[i]].timeMs != state[order[i + 1]].timeMs)
            continue;
        for (size_t j : {order[i], order[i + 1]}) {
            if (ids[j] == kIdUnknown && !IdOf(store, state[j], ids[j]))
                return false;
        }
    }
    // Ids still unknown belong to events whose time no other shares, so they never decide the
    // order. In a file of version 1 the ids are all 0 and the stable sort keeps the order of
    // States.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(state[a].timeMs, ids[a]) < std::tie(state[b].timeMs, ids[b]);
    });
    // Everything in state lies before fromMs and the query below starts at fromMs, so appending
    // its rows keeps the whole list in time order.
    for (size_t i : order)
        out.push_back(std::move(state[i]));

    SqliteStatement within(
        db, (std::string("SELECT ") + EventRowReader::kColumns +
             (store.handledColumns ? EventRowReader::kHandledColumns : "") +
             " FROM event INDEXED BY event_time WHERE time_ms >= ?3 AND time_ms <= ?4"
             " AND kind IN (" +
             SpanKindList() +
             ") AND (?1 = '' OR station = ?1) AND (?2 < 0 OR module = ?2 OR module < 0)"
             " ORDER BY time_ms, id")
                .c_str());
    // INDEXED BY makes the preparing fail where the index event_time is absent, instead of falling
    // back to a scan; Read then returns false.
    if (!within)
        return false;
    sqlite3_bind_text(within.Get(), 1, stationName.data(), static_cast<int>(stationName.size()),
                      SQLITE_STATIC);
    within.Bind(2, module).Bind(3, fromMs).Bind(4, toMs);
    // Who acknowledged an alarm, for the cells' tips.
    EventRowReader reader(within, store.handledColumns ? EventRowReader::kColumnCount : -1);
    int rc = SQLITE_ROW;
    while ((rc = within.Step()) == SQLITE_ROW) {
        LineEvent e;
        // Rows the reader does not report as an event are passed over without failing the read.
        if (reader.Read(e) == EventRowReader::Row::Event)
            out.push_back(std::move(e));
    }
    // The loop ends on an error as well as on the last row; SQLITE_DONE alone says the span was
    // read to its end.
    return rc == SQLITE_DONE;
}

// The list is built on the first call and kept for the life of the program. It runs over the
// numbers below kLineEventKinds, so a kind added within that range is read unless it is excluded
// here.
const std::string& JournalTimeline::SpanKindList() {
    static const std::string list = [] {
        std::vector<LineEventKind> kinds;
        for (int k = 0; k < kLineEventKinds; ++k) {
            const auto kind = static_cast<LineEventKind>(k);
            if (kind != LineEventKind::CounterDropped && kind != LineEventKind::CountersReset)
                kinds.push_back(kind);
        }
        return EventRowReader::KindList(kinds);
    }();
    return list;
}

// Picks each station's latest run record out of the state. Where that is a stop, one query fetches
// the first event after it and before the span, and a ClockJumped event with that row's time and
// station is added. A station whose latest record is a start needs nothing.
bool JournalTimeline::ReadRunningAgain(const JournalStore& store, int64_t fromMs,
                                       std::vector<LineEvent>& out, std::vector<int64_t>& ids) {
    // Each station's last record of a run before the span.
    std::map<std::string, const LineEvent*> last;
    // Both maps hold the addresses of elements of out, so out must not grow or be reordered until
    // the loop over the stations is done.
    std::map<const LineEvent*, int64_t> idOf;
    for (size_t i = 0; i < out.size(); ++i) {
        const LineEvent& e = out[i];
        if (e.kind == LineEventKind::MonitorStarted || e.kind == LineEventKind::MonitorStopped) {
            idOf[&e] = ids[i];
            const LineEvent*& at = last[e.station.str()];
            if (!at || std::pair(e.timeMs, ids[i]) > std::pair(at->timeMs, idOf[at]))
                at = &e;
        }
    }
    // Comparing time and id together lets in an event of the stop's own millisecond if it was
    // written later. After a stop at time 500 with id 12, the row (500, 13) counts and (500, 11)
    // does not.
    SqliteStatement after(store.db,
                          (std::string("SELECT time_ms, id FROM event INDEXED BY event_time"
                                       " WHERE time_ms >= ?2 AND time_ms < ?4"
                                       " AND (time_ms, id) > (?2, ?3) AND station = ?1"
                                       " AND kind IN (") +
                           SpanKindList() + ") ORDER BY time_ms, id LIMIT 1")
                              .c_str());
    if (!after)
        return false;
    // Collected apart because inserting into out here could reallocate it and leave the pointers
    // in last dangling.
    std::vector<LineEvent> again;
    std::vector<int64_t> againIds;
    for (const auto& [station, e] : last) {
        if (e->kind != LineEventKind::MonitorStopped)
            continue;
        int64_t& stopId = idOf[e];
        if (stopId == kIdUnknown && !IdOf(store, *e, stopId))
            return false;
        // One statement serves all the stations; SQLite rejects new bindings on a statement that
        // has been stepped and not reset.
        sqlite3_reset(after.Get());
        sqlite3_bind_text(after.Get(), 1, station.data(), static_cast<int>(station.size()),
                          SQLITE_STATIC);
        after.Bind(2, e->timeMs).Bind(3, stopId).Bind(4, fromMs);
        const int rc = after.Step();
        if (rc == SQLITE_ROW) {
            LineEvent& up = again.emplace_back();
            up.timeMs = after.Int(0);
            up.station = e->station;
            up.kind = LineEventKind::ClockJumped;
            // Taken from the row at once: IdOf searches by kind, and the row found may be of
            // another kind than ClockJumped, so a later lookup could miss it.
            againIds.push_back(after.Int(1));
        } else if (rc != SQLITE_DONE) {
            return false;
        }
    }
    out.insert(out.end(), again.begin(), again.end());
    ids.insert(ids.end(), againIds.begin(), againIds.end());
    return true;
}

// In each group the opening kinds decide which keys are walked through the index, and the kinds
// decide which event counts as the last. An alarm raised and then cleared is therefore given as
// cleared, while a LinkConnected with no opening event at its key is not looked up. A kind that
// ends a state must be in its group, or the state would seem to stand on.
const std::vector<JournalTimeline::StateKinds>& JournalTimeline::States() {
    using K = LineEventKind;
    static const std::vector<StateKinds> states = {
        {{K::AlarmRaised}, {K::AlarmRaised, K::AlarmCleared}},
        {{K::ModuleSilent}, {K::ModuleSilent, K::ModuleAnswered}},
        {{K::ModuleAnnounced}, {K::ModuleAnnounced}},
        {{K::LinkLost, K::LinkSearching, K::WrongPassword},
         {K::LinkLost, K::LinkSearching, K::WrongPassword, K::LinkConnected}},
        {{K::MonitorStarted}, {K::MonitorStarted, K::MonitorStopped}},
    };
    return states;
}

bool JournalTimeline::Lookback(const JournalStore& store, int64_t fromMs,
                               const std::string& stationName, int64_t& out) {
    // Back to the last start of a run before the span: what stands at its
    // beginning was raised within that run.
    out = fromMs - kLegacyLookbackMs;
    // GROUP BY yields one row for each station with a start and no row at all where there is none,
    // so the default set above then remains.
    SqliteStatement starts(store.db, (std::string("SELECT max(time_ms) FROM event WHERE kind = '") +
                                      LineEventKindName(LineEventKind::MonitorStarted) +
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
        // The earliest of the stations' last starts serves them all: with last starts at 1000 and
        // 400, out becomes 400, which reaches back far enough for both.
        out = any ? std::min(out, starts.Int(0)) : starts.Int(0);
        any = true;
    }
    return true;
}

// Steps down the keys of each opening kind and asks for each when its kinds last occurred. Entries
// are merged into highest by maximum, and the map is not cleared first, so a caller wanting this
// span alone passes an empty one.
bool JournalTimeline::NamedBefore(const JournalStore& store, int64_t fromMs,
                                  const std::string& stationName, std::map<int, int>& highest) {
    sqlite3* db = store.db;
    if (!db || store.status != JournalStore::Status::Ok || stationName.empty())
        return false;
    int64_t lookback = 0;
    if (!Lookback(store, fromMs, stationName, lookback))
        return false;
    // Module by module from the highest key down: the first key whose
    // state stands names its module's highest stream; the keys below it
    // in that module name no more.
    SqliteStatement before(
        db,
        "SELECT module, stream, counter FROM event WHERE kind = ?1"
        " AND station = ?2 AND (module, stream, counter) < (?3, ?4, ?5)"
        " ORDER BY station DESC, module DESC, stream DESC, counter DESC LIMIT 1");
    if (!before)
        return false;
    sqlite3_bind_text(before.Get(), 2, stationName.data(), static_cast<int>(stationName.size()),
                      SQLITE_STATIC);
    for (const StateKinds& state : States()) {
        std::string lastSql = "SELECT ";
        for (size_t k = 0; k < state.kinds.size(); ++k) {
            lastSql += std::string(k ? ", " : "") +
                       "(SELECT max(time_ms) FROM event WHERE kind = '" +
                       LineEventKindName(state.kinds[k]) +
                       "' AND station = ?1 AND module = ?2 AND stream = ?3 AND counter = ?4"
                       " AND time_ms < ?5)";
        }
        SqliteStatement last(db, lastSql.c_str());
        if (!last)
            return false;
        sqlite3_bind_text(last.Get(), 1, stationName.data(), static_cast<int>(stationName.size()),
                          SQLITE_STATIC);
        last.Bind(5, fromMs);
        for (LineEventKind kind : state.opening) {
            constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
            // The search asks for keys strictly below these three, so it begins above any key an
            // event can have.
            int64_t m = kTop, s = kTop, c = kTop;
            for (;;) {
                sqlite3_reset(before.Get());
                sqlite3_bind_text(before.Get(), 1, LineEventKindName(kind), -1, SQLITE_STATIC);
                before.Bind(3, m).Bind(4, s).Bind(5, c);
                const int rc = before.Step();
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_ROW)
                    return false;
                m = before.Int(0);
                s = before.Int(1);
                c = before.Int(2);
                // Keys come in descending order, so after the first negative module no other kind
                // of module can follow.
                if (m < 0)
                    break;  // the station's own
                constexpr int64_t kLow = std::numeric_limits<int>::min();
                constexpr int64_t kHigh = std::numeric_limits<int>::max();
                // The three already hold this key, so continuing resumes just below it and the
                // walk cannot stall.
                if (m > kHigh || s < kLow || s > kHigh || c < kLow || c > kHigh)
                    continue;  // no event's key
                sqlite3_reset(last.Get());
                last.Bind(2, m).Bind(3, s).Bind(4, c);
                if (last.Step() != SQLITE_ROW)
                    return false;
                bool stands = false;
                for (int k = 0; k < static_cast<int>(state.kinds.size()); ++k) {
                    // Closing kinds count too, as Read gives them as well. With lookback 200, an
                    // alarm raised at 100 and cleared at 300 stands and names its stream.
                    stands = stands || (sqlite3_column_type(last.Get(), k) != SQLITE_NULL &&
                                        last.Int(k) >= lookback);
                }
                if (!stands)
                    continue;
                // A stream below 0 counts as 0, so the module still gets an entry. Setting stream
                // and counter to the lowest value then skips the rest of it: after the key (5, 3,
                // 12) the next one found is of module 4 or lower.
                const int module = static_cast<int>(m);
                const int stream = static_cast<int>(std::max<int64_t>(s, 0));
                int& named = highest[module];
                named = std::max(named, stream);
                // On to the module below.
                s = std::numeric_limits<int64_t>::min();
                c = std::numeric_limits<int64_t>::min();
            }
        }
    }
    return true;
}

// Works in one of two ways, depending on whether the file has the index event_key: a single
// grouped query without it, or a walk from key to key with a few lookups each. Results are
// appended to out and ids, so calls for several groups add up.
bool JournalTimeline::ReadLastOfEach(const JournalStore& store,
                                     const std::vector<LineEventKind>& opening,
                                     const std::vector<LineEventKind>& kinds, int64_t fromMs,
                                     int64_t toMs, const std::string& stationName, int module,
                                     std::vector<LineEvent>& out, std::vector<int64_t>& ids) {
    sqlite3* db = store.db;
    const std::string names = EventRowReader::KindList(kinds);
    // A text that outlives the statement's use of it: the kinds' names and
    // the keys of the set; a key read from a row is copied.
    const auto text = [](SqliteStatement& s, int i, const std::string& t) {
        sqlite3_bind_text(s.Get(), i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    };
    const auto kindText = [](SqliteStatement& s, int i, LineEventKind k) {
        sqlite3_bind_text(s.Get(), i, LineEventKindName(k), -1, SQLITE_STATIC);
    };
    const auto keep = [&](EventRowReader& reader, LineEvent&& e) {
        if (reader.Read(e) == EventRowReader::Row::Event && e.timeMs >= fromMs) {
            out.push_back(std::move(e));
            ids.push_back(0);  // a file of version 1: ties in the kinds' order
        }
    };
    {
        SqliteStatement index(db,
                              "SELECT 1 FROM sqlite_master WHERE type = 'index'"
                              " AND name = 'event_key'");
        if (!index)
            return false;
        // The inner max(time_ms) has a purpose though its value is dropped: SQLite takes the plain
        // columns of a group from the row that holds the maximum, which makes each result the
        // key's last event.
        if (index.Step() != SQLITE_ROW) {
            // A file of version 1, read as it is: one pass over the kinds.
            SqliteStatement all(
                db,
                (std::string("SELECT ") + EventRowReader::kColumns + " FROM (SELECT " +
                 EventRowReader::kColumns + ", max(time_ms) FROM event WHERE kind IN (" + names +
                 ") AND time_ms >= ?3 AND time_ms < ?4 AND (?1 = '' OR station = ?1)"
                 " AND (?2 < 0 OR module = ?2 OR module < 0)"
                 " GROUP BY station, module, stream, counter)")
                    .c_str());
            if (!all)
                return false;
            text(all, 1, stationName);
            all.Bind(2, module).Bind(3, fromMs).Bind(4, toMs);
            EventRowReader reader(all);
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
    // Column k of the result answers for kinds[k], which the loops below rely on. The subqueries
    // share the parameters ?1 to ?5, so one set of bindings serves them all.
    for (size_t k = 0; k < kinds.size(); ++k) {
        lastSql += std::string(k ? ", " : "") + "(SELECT max(time_ms) FROM event WHERE kind = '" +
                   LineEventKindName(kinds[k]) +
                   "' AND station = ?1 AND module = ?2 AND stream = ?3 AND counter = ?4"
                   " AND time_ms < ?5)";
    }
    SqliteStatement last(db, lastSql.c_str());
    if (!next || !last)
        return false;
    // A set, because one key can have several opening kinds, such as LinkLost and LinkSearching,
    // and must give one event. Its order also keeps the keys of a station together.
    std::set<std::tuple<std::string, int64_t, int64_t, int64_t>> keys;
    for (LineEventKind kind : opening) {
        std::tuple<std::string, int64_t, int64_t, int64_t> key{
            stationName, std::numeric_limits<int64_t>::min(), 0, 0};
        for (;;) {
            sqlite3_reset(next.Get());
            kindText(next, 1, kind);
            const std::string& at = std::get<0>(key);
            // Copied by SQLite, because at refers into key, which is overwritten below while the
            // statement still holds the binding.
            sqlite3_bind_text(next.Get(), 2, at.data(), static_cast<int>(at.size()),
                              SQLITE_TRANSIENT);
            // Adding 1 to the counter steps past every event of the key just found: after (A, 2,
            // 1, 7) the search goes on from (A, 2, 1, 8), however many events counter 7 has.
            next.Bind(3, std::get<1>(key)).Bind(4, std::get<2>(key)).Bind(5, std::get<3>(key) + 1);
            const int rc = next.Step();
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                return false;
            key = {next.Text(0), next.Int(1), next.Int(2), next.Int(3)};
            // Stations come in order from the one asked for, so the first other name means its
            // keys are exhausted.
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
        // The latest of the kinds, by time, then as written.
        std::vector<int> latest;
        for (int k = 0; k < static_cast<int>(kinds.size()); ++k) {
            if (sqlite3_column_type(last.Get(), k) == SQLITE_NULL)
                continue;
            // latest holds the columns that share the greatest time. A raise at 400 and a clear at
            // 500 leave the clear alone; both at 500 leave both, and their ids decide below.
            if (!latest.empty() && last.Int(k) > last.Int(latest.front()))
                latest.clear();
            if (latest.empty() || last.Int(k) == last.Int(latest.front()))
                latest.push_back(k);
        }
        // If even the newest event is older than fromMs, the key's state belongs to an earlier run
        // and is left out.
        if (latest.empty() || last.Int(latest.front()) < fromMs)
            continue;
        if (!(shared == station))
            shared = SharedText(station);
        LineEvent e;
        e.timeMs = last.Int(latest.front());
        e.station = shared;
        e.module = static_cast<int>(m);
        e.stream = static_cast<int>(stream);
        e.counter = static_cast<int>(counter);
        LineEventKind kind = kinds[static_cast<size_t>(latest.front())];
        int64_t id = kIdUnknown;
        // Runs just for a tie. IdOf matches on the event's kind, so e takes each tied kind in
        // turn; with a raise of id 41 and a clear of id 42 the clear wins. Without a tie the id
        // stays unknown, and Read looks it up if another event shares the time.
        for (size_t k = 0; latest.size() > 1 && k < latest.size(); ++k) {
            e.kind = kinds[static_cast<size_t>(latest[k])];
            int64_t at = kIdUnknown;
            if (!IdOf(store, e, at))
                return false;
            if (k == 0 || at > id) {
                id = at;
                kind = e.kind;
            }
        }
        e.kind = kind;
        out.push_back(std::move(e));
        ids.push_back(id);
    }
    return true;
}

// Several rows can share kind, key and time; the highest id is the one written last. max() returns
// a row even when nothing matches, with NULL in it, so a missing event gives kIdUnknown and true,
// and false is left for a failed query.
bool JournalTimeline::IdOf(const JournalStore& store, const LineEvent& e, int64_t& id) {
    SqliteStatement s(store.db,
                      "SELECT max(id) FROM event WHERE kind = ?1 AND station = ?2 AND module = ?3"
                      " AND stream = ?4 AND counter = ?5 AND time_ms = ?6");
    const std::string& station = e.station.str();
    sqlite3_bind_text(s.Get(), 1, LineEventKindName(e.kind), -1, SQLITE_STATIC);
    sqlite3_bind_text(s.Get(), 2, station.data(), static_cast<int>(station.size()), SQLITE_STATIC);
    s.Bind(3, e.module).Bind(4, e.stream).Bind(5, e.counter).Bind(6, e.timeMs);
    if (!s || s.Step() != SQLITE_ROW)
        return false;
    id = sqlite3_column_type(s.Get(), 0) == SQLITE_NULL ? kIdUnknown : s.Int(0);
    return true;
}

bool JournalTimeline::Stations(const JournalStore& store, std::vector<std::string>& out) {
    out.clear();
    if (!store.db || store.status != JournalStore::Status::Ok)
        return false;
    SqliteStatement names(store.db, "SELECT DISTINCT station FROM event ORDER BY station");
    if (!names)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = names.Step()) == SQLITE_ROW)
        out.push_back(names.Text(0));
    // On false, out keeps the names read before the failure, so the list may be incomplete.
    return rc == SQLITE_DONE;
}

}  // namespace kolt
