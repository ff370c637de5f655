#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "platform/qt/QtLinkEventPoster.h"

namespace kolt::test {

// A timer of the given period that records the longest gap between two of
// its ticks (how long the event loop stalled) and the largest backlog of
// posted link events seen at a tick or a Sample.
class StallMeter {
public:
    explicit StallMeter(int periodMs) {
        clock.start();
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worstMs = std::max(worstMs, now - last);
            last = now;
            Sample();
        });
        tick.start(periodMs);
    }
    void Sample() { backlog = std::max(backlog, LinkQEvent::Pending()); }
    qint64 WorstStallMs() const { return worstMs; }
    int LargestBacklog() const { return backlog; }

private:
    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0;
    qint64 worstMs = 0;
    int backlog = 0;
};

}  // namespace kolt::test
