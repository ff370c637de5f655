/*
 * Gathers line events into batches, writes them to the journal file and answers reads from the
 * file or from memory. Changed() schedules a Flush() for a burst, while Record(), Report() and
 * Overview() flush at once. Flush() joins the derived events with the window's own, adds clock
 * jumps and restarts, then passes the batch to the store, to memory and to the listeners. Readers
 * use the file while it is readable with nothing waiting; otherwise Read() and Overview() fall
 * back on memory and Report() returns false.
 */
#include "monitor/JournalFeed.h"

#include <QTimer>
#include <utility>

#include "monitor/MonitorTrace.h"
#include "resources/Texts.h"

namespace kolt {

// The deriver gets a copy of wall before clock moves from it; both then tell the same time.
JournalFeed::JournalFeed(QObject* parent, CEventDeriver::Clock wall, CEventDeriver::Clock steady)
    : QObject(parent),
      deriver({}, wall),
      clock(wall ? std::move(wall) : CEventDeriver::Clock(CEventDeriver::SystemClockMs)),
      steady(std::move(steady)) {}

void JournalFeed::Open(const std::string& path, JournalLimits limits) {
    store = std::make_unique<JournalStore>(path, limits);
    store->Open();
    MonitorTrace("journal: " + StatusText());
    NoteRestart();
    if (int64_t newest = 0; store->NewestTimeMs(newest))
        clockWatch.Seed(newest);
    if (Readable())
        store->Prune(CEventDeriver::SystemClockMs());
}

void JournalFeed::NoteRestart() {
    if (JournalStore::Restart r = store->TakeRestart()) {
        restart = r;
        MonitorTrace(QString::fromStdString(
            "journal: begun anew" +
            (r.movedTo.empty() ? std::string() : ", the damaged file is " + r.movedTo)));
    }
}

QString JournalFeed::StatusText() const {
    if (!store)
        return {};
    const QByteArray file = QString::fromStdString(store->Path()).toUtf8();
    switch (store->GetStatus()) {
        case JournalStore::Status::Ok:
            return QString::asprintf(texts::kJournalOk, file.constData());
        case JournalStore::Status::Locked:
            return QString::asprintf(texts::kJournalLocked, file.constData());
        case JournalStore::Status::NotOurs:
            return QString::asprintf(texts::kJournalNotOurs, file.constData());
        case JournalStore::Status::Full:
            return QString::asprintf(texts::kJournalFull, file.constData());
        default:
            return QString::asprintf(texts::kJournalUnreadable, file.constData());
    }
}

bool JournalFeed::Readable() const {
    return store && store->GetStatus() == JournalStore::Status::Ok;
}

bool JournalFeed::HoldsThisRun() const {
    return Readable() && store->Waiting() == 0;
}

void JournalFeed::Changed() {
    // While a flush is pending, further calls add nothing: ten reports in one burst end in one
    // write.
    if (flushPending || !deriver.HasEvents())
        return;
    flushPending = true;
    QTimer::singleShot(0, this, [this] { Flush(); });
}

void JournalFeed::Record(const std::vector<LineEvent>& events) {
    own.insert(own.end(), events.begin(), events.end());
    Flush();
}

void JournalFeed::Flush() {
    flushPending = false;
    std::vector<LineEvent> events = deriver.Take();
    events.insert(events.end(), own.begin(), own.end());
    own.clear();
    // A waiting restart goes on even with no events, so a new journal is told of without waiting
    // for the next report.
    if (events.empty() && !restart)
        return;
    const auto event = [this](int64_t timeMs, LineEventKind kind) {
        LineEvent e;
        e.timeMs = timeMs;
        e.station = deriver.Station();
        e.kind = kind;
        return e;
    };
    if (steady) {
        if (const int64_t jump = clockWatch.Read(clock(), steady())) {
            // The jump takes the time of the batch's first event and goes in front, so it precedes
            // the events stamped by the changed clock.
            LineEvent e =
                event(events.empty() ? clock() : events.front().timeMs, LineEventKind::ClockJumped);
            e.delta = jump;
            events.insert(events.begin(), e);
        }
    }
    // A new journal's event: the one begun at opening goes with this batch,
    // one that this batch begins right after it.
    JournalStore::Restart told;
    const auto restartEvent = [&] {
        // The exchange clears restart, so a restart found after the append below can only come
        // from that append.
        told = std::exchange(restart, {});
        LineEvent e = event(told.atMs, LineEventKind::JournalRestarted);
        e.value = static_cast<int64_t>(told.why == JournalStore::Restart::Why::Damaged
                                           ? JournalRestartWhy::Damaged
                                           : JournalRestartWhy::FileGone);
        return e;
    };
    if (restart)
        events.push_back(restartEvent());
    if (store) {
        const JournalStore::Status before = store->GetStatus();
        store->Append(events);
        NoteRestart();
        if (restart) {
            events.push_back(restartEvent());
            store->Append({events.back()});
        }
        if (store->GetStatus() != before)
            MonitorTrace("journal: " + StatusText());
    }
    if (told && restarted)
        restarted(told);
    for (const LineEvent& e : events) {
        // At 20000 events the oldest makes room for the next. This happens whatever the file's
        // status, since memory serves the readers when the file cannot.
        if (recent.size() >= kRecentEvents)
            recent.pop_front();
        recent.push_back(e);
    }
    // Called last, so a listener that reads back finds the batch already in the file or in memory.
    if (written)
        written(events);
}

void JournalFeed::RecordStart() {
    if (started)
        return;
    int64_t previousEnd = 0;
    bool unclosed = false;
    if (Readable()) {
        JournalQuery last;
        last.station = deriver.Station();
        // Reads come newest first, so a limit of 1 gives the station's last event and the loop
        // runs at most once. With none, previousEnd stays 0 and unclosed false.
        last.limit = 1;
        for (const LineEvent& e : store->Read(last)) {
            previousEnd = e.timeMs;
            unclosed = e.kind != LineEventKind::MonitorStopped;
        }
    }
    deriver.MonitorStarted(previousEnd, unclosed);
    started = true;
    Changed();
}

void JournalFeed::RecordStop() {
    if (!started)
        return;
    // Schedules no write: the stop event waits in the deriver until the caller flushes.
    started = false;
    deriver.MonitorStopped();
}

std::vector<LineEvent> JournalFeed::Read(const JournalQuery& query) const {
    if (HoldsThisRun())
        return store->Read(query);
    std::vector<LineEvent> out;
    // Walks from the newest event back and stops at the limit, giving the same order as the file.
    for (auto it = recent.rbegin(); it != recent.rend() && out.size() < query.limit; ++it) {
        if (query.Matches(*it))
            out.push_back(*it);
    }
    return out;
}

bool JournalFeed::Report(const ShiftRequest& request, ShiftReport& report, JournalOverview& map) {
    Flush();
    return HoldsThisRun() && ShiftReport::Load(*store, request, report, map);
}

JournalOverview JournalFeed::Overview(const OverviewRequest& request) {
    Flush();
    JournalOverview map;
    if (HoldsThisRun() && JournalOverview::Load(*store, request, map))
        return map;
    map = JournalOverview::Compute(request, {recent.begin(), recent.end()});
    // Memory reaches back only to its oldest event, so the map is marked from there, or from now
    // when there is none.
    map.MarkPartial(recent.empty() ? request.nowMs : recent.front().timeMs);
    return map;
}

}  // namespace kolt
