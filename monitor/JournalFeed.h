#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/ClockWatch.h"
#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "journal/ShiftReport.h"
#include "model/CEventDeriver.h"

namespace kolt {

// The window's line events on their way to the journal: the deriver turns
// what changed into events, a burst of them is written once, after the
// events waiting now; this run's events stay in memory too, for the readers
// while the file cannot give them.
class JournalFeed : public QObject {
public:
    static constexpr size_t kRecentEvents = 20000;  // this run's events kept in memory
    // Told of each batch once it is written (or kept, when the file refused it).
    using Written = std::function<void(const std::vector<LineEvent>&)>;
    // Told once of each new journal begun at the path, when its event is written.
    using Restarted = std::function<void(const JournalStore::Restart&)>;

    // steady: what the clock is checked against for jumps; none: unchecked.
    explicit JournalFeed(QObject* parent = nullptr,
                         CEventDeriver::Clock clock = CEventDeriver::SystemClockMs,
                         CEventDeriver::Clock steady = {});

    // Where the window reports what changed; Changed() after each report.
    CEventDeriver& Deriver() { return deriver; }
    const CEventDeriver& Deriver() const { return deriver; }
    void SetWritten(Written written) { this->written = std::move(written); }
    void SetRestarted(Restarted restarted) { this->restarted = std::move(restarted); }

    // Opens the file (and prunes it when it opened); without a file only
    // this run's events are kept. A file that does not open is tried again
    // with each batch.
    void Open(const std::string& path, JournalLimits limits);
    const JournalStore* Store() const { return store.get(); }
    // The file and its state, for the journal window; empty without a file.
    QString StatusText() const;

    // One write for all the events of a burst: after the events waiting now.
    void Changed();
    // Writes the events derived so far.
    void Flush();
    // Writes events of the window's own (an acknowledgement), after those.
    void Record(const std::vector<LineEvent>& events);

    // The monitor's start, with the gap since the station's last run in the
    // file; its end. Each once.
    void RecordStart();
    void RecordStop();
    bool Started() const { return started; }

    // The newest events that match, from the file when it holds all of this
    // run's, else from memory.
    std::vector<LineEvent> Read(const JournalQuery& query) const;
    // The overview's map, from the file or else from this run's events
    // (marked as showing less than its span).
    JournalOverview Overview(const OverviewRequest& request);
    // The shift report of a period and its map, from the file; false when
    // the file does not hold this run's events or could not be read whole.
    bool Report(const ShiftRequest& request, ShiftReport& report, JournalOverview& map);

private:
    bool Readable() const;
    // Readable and holding every event of this run.
    bool HoldsThisRun() const;

    // The store's restart as a journal event, kept to go with the next batch.
    void NoteRestart();

    CEventDeriver deriver;
    CEventDeriver::Clock clock;
    CEventDeriver::Clock steady;
    ClockWatch clockWatch;
    std::unique_ptr<JournalStore> store;
    JournalStore::Restart restart;  // its event not yet written
    std::deque<LineEvent> recent;   // this run's, oldest first
    std::vector<LineEvent> own;     // the window's, for the next batch
    Written written;
    Restarted restarted;
    bool flushPending = false;
    bool started = false;  // the start is recorded
};

}  // namespace kolt
