#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

#include "platform/ITimerSeam.h"

namespace kolt {

// ITimerSeam over QTimers, children of the given parent; a tick calls onTick.
class QtTimerSeam : public ITimerSeam {
public:
    QtTimerSeam(QObject* parent, std::function<void(int id)> onTick);
    // Makes timer id now, stopped, under an object name that finds it.
    void Name(int id, const QString& name);
    void Start(int id, int periodMs) override;
    void Stop(int id) override;
    bool Running(int id) const override;
    int Interval(int id) const override;

private:
    QTimer* TimerOf(int id);
    QObject* parent;
    std::function<void(int)> onTick;
    std::map<int, QTimer*> timers;
};

}  // namespace kolt
