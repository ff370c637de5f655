/*
 * Compares how far the wall clock and the steady clock moved between two readings and reports a
 * difference greater than the slack.
 */
#include "journal/ClockWatch.h"

#include <chrono>

namespace kolt {

int64_t ClockWatch::SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ClockWatch::Seed(int64_t newestMs) {
    seeded = true;
    seedMs = newestMs;
}

int64_t ClockWatch::Read(int64_t wallMs, int64_t steadyMs) {
    int64_t jump = 0;
    if (read) {
        // Wall 100000 at steady 5000, then steady 8000, expects 103000; a wall reading of 203000
        // is a jump of 100000.
        const int64_t expected = lastWallMs + (steadyMs - lastSteadyMs);
        jump = wallMs - expected;
    } else if (seeded && wallMs < seedMs) {
        jump = wallMs - seedMs;
    }
    read = true;
    lastWallMs = wallMs;
    lastSteadyMs = steadyMs;
    return jump > kSlackMs || jump < -kSlackMs ? jump : 0;
}

}  // namespace kolt
