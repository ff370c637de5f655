/*
 * Raises the process's own open-file limit as far as it may go, then counts by subtraction how
 * many leading stations that limit can carry.
 */
#include "FileLimit.h"

#include <sys/resource.h>

namespace kolt {

uint64_t FileLimit::Raise() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
}

size_t FileLimit::StationsThatFit(const std::vector<StationEntry>& stations, uint64_t limit,
                                  uint64_t httpFiles) {
    if (limit <= kProcessFiles + httpFiles)
        return 0;
    // The check above keeps this unsigned subtraction from wrapping; a limit of 100 with 30 HTTP
    // files leaves 6, enough for three secured stations.
    uint64_t left = limit - kProcessFiles - httpFiles;
    size_t fit = 0;
    for (const StationEntry& s : stations) {
        const uint64_t files = s.secured ? 2 : 1;
        if (files > left)
            break;
        left -= files;
        ++fit;
    }
    return fit;
}

}  // namespace kolt
