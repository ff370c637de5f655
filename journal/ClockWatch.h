#pragma once

#include <cstdint>

namespace kolt {

// Jumps of the wall clock: between two readings it moves as the steady
// clock does, and a first reading is not before the newest time known.
class ClockWatch {
public:
    // Drift and the system's small corrections within this are no jump.
    static constexpr int64_t kSlackMs = 60000;
    // The steady clock, in ms.
    static int64_t SteadyNowMs();

    // The newest time written before (the journal's newest event): a first
    // reading before it went back. A later one may be any time away.
    void Seed(int64_t newestMs);
    // The jump since the last reading beyond what the steady clock
    // explains, below 0 when the clock went back; 0 when none.
    int64_t Read(int64_t wallMs, int64_t steadyMs);

private:
    bool seeded = false;
    int64_t seedMs = 0;
    bool read = false;
    int64_t lastWallMs = 0;
    int64_t lastSteadyMs = 0;
};

}  // namespace kolt
