#pragma once

#include <cstdint>

namespace kolt {

// What the system knows of this process, as the standard process_* metrics
// report it. A figure the system did not give is negative.
struct ProcessStats {
    double cpuSeconds = -1;  // user and system
    double residentBytes = -1;
    double virtualBytes = -1;
    double openFds = -1;
    double maxFds = -1;
    double startTimeSeconds = -1;  // since the epoch

    static ProcessStats Read();
};

}  // namespace kolt
