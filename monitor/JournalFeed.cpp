#include "monitor/JournalFeed.h"

#include <QTimer>

#include "monitor/MonitorTrace.h"
#include "resources/Texts.h"

namespace kolt {

JournalFeed::JournalFeed(QObject* parent, CEventDeriver::Clock clock)
    : QObject(parent), deriver({}, std::move(clock)) {}

void JournalFeed::Open(const std::string& path, JournalLimits limits) {
    store = std::make_unique<JournalStore>(path, limits);
    store->Open();
    MonitorTrace("journal: " + StatusText());
    if (Readable())
        store->Prune(CEventDeriver::SystemClockMs());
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
    if (flushPending || !deriver.HasEvents())
        return;
    flushPending = true;
    QTimer::singleShot(0, this, [this] { Flush(); });
}

void JournalFeed::Flush() {
    flushPending = false;
    const std::vector<LineEvent> events = deriver.Take();
    if (events.empty())
        return;
    if (store) {
        const JournalStore::Status before = store->GetStatus();
        store->Append(events);
        if (store->GetStatus() != before)
            MonitorTrace("journal: " + StatusText());
    }
    for (const LineEvent& e : events) {
        if (recent.size() >= kRecentEvents)
            recent.pop_front();
        recent.push_back(e);
    }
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
    started = false;
    deriver.MonitorStopped();
}

std::vector<LineEvent> JournalFeed::Read(const JournalQuery& query) const {
    if (HoldsThisRun())
        return store->Read(query);
    std::vector<LineEvent> out;
    for (auto it = recent.rbegin(); it != recent.rend() && out.size() < query.limit; ++it) {
        if (query.Matches(*it))
            out.push_back(*it);
    }
    return out;
}

JournalOverview JournalFeed::Overview(const OverviewRequest& request) {
    Flush();
    JournalOverview map;
    if (HoldsThisRun() && JournalOverview::Load(*store, request, map))
        return map;
    return JournalOverview::Compute(request, {recent.begin(), recent.end()});
}

}  // namespace kolt
