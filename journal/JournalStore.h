#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/LineEvent.h"
#include "platform/FileIdentity.h"

struct sqlite3;

namespace kolt {

struct JournalLimits {
    int64_t maxEvents = 1000000;
    int64_t maxAgeDays = 90;
    size_t maxWaiting = 100000;  // events held in memory while unwritable
};
struct JournalQuery {
    int64_t fromMs = std::numeric_limits<int64_t>::min();
    int64_t toMs = std::numeric_limits<int64_t>::max();
    int module = -1;  // -1: any
    int stream = -1;  // -1: any
    bool alarmsOnly = false;
    unsigned groups = kAllLineEventGroups;  // GroupBit of each kind's group wanted
    std::string station;                    // empty: any
    size_t limit = 100000;

    bool Matches(const LineEvent& e) const {
        return e.timeMs >= fromMs && e.timeMs <= toMs && (module < 0 || e.module == module) &&
               (stream < 0 || e.stream == stream) && (!alarmsOnly || IsAlarmEvent(e.kind)) &&
               (groups & GroupBit(GroupOf(e.kind))) != 0 &&
               (station.empty() || e.station == station);
    }
};

// The event journal on disk: a SQLite file of its own, owner-only, written
// in one transaction per batch and kept within a count and an age. A file
// that is not a journal is never written to; while the file cannot be
// opened or written (locked, full, read-only, a schema it cannot write
// into), appended events wait in memory, bounded, and each batch tries
// again. A file that fails its integrity check, or is deleted or replaced
// while held, is left as it is and a new journal started at the path.
class JournalStore {
public:
    enum class Status { Closed, Ok, Locked, NotOurs, Unreadable, Full };
    // A new journal started at the path while the store held one.
    struct Restart {
        enum class Why { None, FileGone, Damaged };
        Why why = Why::None;
        int64_t atMs = 0;
        std::string movedTo;  // Damaged: where the old file now is
        explicit operator bool() const { return why != Why::None; }
    };
    using Limits = JournalLimits;
    using Query = JournalQuery;
    static constexpr int kApplicationId = 0x4B4C4A4E;  // "KLJN"

    explicit JournalStore(std::string path, Limits limits = {}, int busyTimeoutMs = 200);
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    // KOLT_JOURNAL, else journal.sqlite in DefaultDataFolder().
    static std::string DefaultPath();
    // The limits from KOLT_JOURNAL_MAX_EVENTS and KOLT_JOURNAL_MAX_DAYS, else ours.
    static Limits LimitsFromEnvironment();

    // Opens (creating an absent or empty file); the status it leaves. A
    // journal that fails its integrity check (bounded in time) is moved
    // aside under a dated name beside it and a new one made.
    Status Open();
    // The last restart since the last asking, once; none when there was none.
    Restart TakeRestart();
    // Opens an existing journal for reading only.
    Status OpenForReading();
    Status GetStatus() const { return status; }
    const std::string& Path() const { return path; }

    // Writes the events waiting and these in one transaction; true when all
    // are on disk. Otherwise they wait (the oldest dropped past maxWaiting).
    // A journal not open, or no longer the file at the path, is opened
    // first.
    bool Append(const std::vector<LineEvent>& events);
    size_t Waiting() const { return waiting.size(); }
    uint64_t Dropped() const { return dropped; }

    // The time of the newest event on disk; false when there is none.
    bool NewestTimeMs(int64_t& ms) const;
    // Newest first.
    std::vector<LineEvent> Read(const Query& query) const;
    // The same into out; false when the read stopped before the last match
    // (a damaged file), out holding the newest matches that could be read.
    bool Read(const Query& query, std::vector<LineEvent>& out) const;
    // Each match to each, oldest first, as it is read: the journal is never
    // held whole, nor mapped into memory. False when the file is damaged:
    // the rows past the damage that can still be read are given all the
    // same. Each returning false ends it early, and is no damage.
    using EventSink = std::function<bool(const LineEvent&)>;
    // Rows whose numbers are out of range or not numbers (a hostile file)
    // are skipped and counted in malformed.
    bool ReadOldestFirst(const Query& query, const EventSink& each,
                         uint64_t* malformed = nullptr) const;
    int64_t Count() const;
    // Deletes past the limits; the number deleted. The age is counted back
    // from nowMs, or, when the file held events at opening, from the older
    // of nowMs and the newest of them moved on by the time since: a clock
    // far ahead removes nothing a right one would keep.
    int64_t Prune(int64_t nowMs);

private:
    friend class JournalTimeline;  // reads the file for the overview
    friend class OverviewSummary;  // keeps the overview's quarters in it

    // Opens name with flags and checks it is a journal; folderReadOnly: it
    // failed only because no shared-memory file could be made beside it.
    Status OpenReadOnly(const std::string& name, int flags, bool& folderReadOnly);
    // The matches to each, newest or oldest first; as ReadOldestFirst.
    bool Scan(const Query& query, bool oldestFirst, const EventSink& each,
              uint64_t* malformed) const;
    // Closes the file; with keepFile SQLite writes nothing more into it.
    void Close(bool keepFile = false);
    // False when the integrity check finds damage within its time.
    bool LooksWhole();
    // The damaged file and its write-ahead files moved to a dated name.
    bool MoveAside(std::string& movedTo);
    // Whether the file held is still the one at the path.
    bool StillAtPath() const;
    bool Exec(const char* sql) const;
    Status Classify(int code) const;
    // A write failed with code: the state, and, unless the file is only
    // locked or full, the file closed to be opened anew with the next batch
    // (moved aside when damaged).
    void Failed(int code);
    void Keep(const std::vector<LineEvent>& events);
    bool HasHandledColumns() const;

    std::string path;
    Limits limits;
    int busyTimeoutMs;
    sqlite3* db = nullptr;
    Status status = Status::Closed;
    bool ready = false;           // opened whole: a failing write is tried again as it is
    bool handledColumns = false;  // the file keeps who handled an alarm, and the note
    FileIdentity held;            // the file opened
    bool heldKnown = false;
    FileIdentity checked;  // the last file found whole
    bool checkedKnown = false;
    Restart restart;
    // The newest event at opening and the steady clock then, in ms.
    bool anchored = false;
    int64_t anchorMs = 0;
    int64_t anchorSteadyMs = 0;
    std::deque<LineEvent> waiting;
    uint64_t dropped = 0;
    int appendsSincePrune = 0;
};

}  // namespace kolt
