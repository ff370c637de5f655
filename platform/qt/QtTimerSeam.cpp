/*
 * Keeps one QTimer per id, made on first naming or start, and turns its timeouts into onTick
 * calls; stopping or querying an unknown id makes none.
 */
#include "platform/qt/QtTimerSeam.h"

namespace kolt {

QtTimerSeam::QtTimerSeam(QObject* parent, std::function<void(int)> onTick)
    : parent(parent), onTick(std::move(onTick)) {}

QTimer* QtTimerSeam::TimerOf(int id) {
    // A new id gets a null entry, and the reference writes the new timer straight into the map.
    QTimer*& timer = timers[id];
    if (timer == nullptr) {
        timer = new QTimer(parent);
        // With parent as context the connection ends with parent; this object must outlast the
        // ticks.
        QObject::connect(timer, &QTimer::timeout, parent, [this, id] { onTick(id); });
    }
    return timer;
}

void QtTimerSeam::Name(int id, const QString& name) {
    TimerOf(id)->setObjectName(name);
}

void QtTimerSeam::Start(int id, int periodMs) {
    TimerOf(id)->start(periodMs);
}

void QtTimerSeam::Stop(int id) {
    auto it = timers.find(id);
    if (it != timers.end())
        it->second->stop();
}

bool QtTimerSeam::Running(int id) const {
    auto it = timers.find(id);
    return it != timers.end() && it->second->isActive();
}

int QtTimerSeam::Interval(int id) const {
    auto it = timers.find(id);
    return it != timers.end() ? it->second->interval() : 0;
}

}  // namespace kolt
