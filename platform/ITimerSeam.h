#pragma once

namespace kolt {

// A set of numbered periodic timers. A started timer calls its owner's tick
// handler with its id every period until stopped; starting a running timer
// restarts it with the new period.
class ITimerSeam {
public:
    virtual ~ITimerSeam() = default;
    virtual void Start(int id, int periodMs) = 0;
    virtual void Stop(int id) = 0;
    virtual bool Running(int id) const = 0;
    virtual int Interval(int id) const = 0;  // 0 for a timer never started
};

}  // namespace kolt
