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
    void Start(int id, int periodMs) override;
    void Stop(int id) override;
    bool Running(int id) const override;
    int Interval(int id) const override;

private:
    QObject* parent;
    std::function<void(int)> onTick;
    std::map<int, QTimer*> timers;
};

}  // namespace kolt
