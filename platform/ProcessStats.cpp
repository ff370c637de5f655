/*
 * Gathers the process's own resource figures on Linux. CPU time, memory and start time come from
 * one line of /proc/self/stat, the last also needing the boot time from /proc/stat. The two
 * descriptor figures are read separately, so a failure in one source leaves the others intact. On
 * other systems the figures keep their negative defaults.
 */
#include "platform/ProcessStats.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/TextCodec.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace kolt {

ProcessStats ProcessStats::Read() {
    ProcessStats s;
#ifdef __linux__
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    std::ifstream statFile("/proc/self/stat");
    std::string stat;
    std::getline(statFile, stat);
    // The command name is in parentheses and may hold blanks: the fields
    // are counted from the last ')'; the state is field 3.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && ticks > 0) {
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        long long utime = 0, stime = 0, start = 0, vsize = 0, rss = 0;
        // Fields keep their number in the whole line: the first word after the parenthesis is 3,
        // so user time is 14 and resident pages 24, where the loop can stop.
        for (int n = 3; fields >> field && n <= 24; ++n) {
            long long* into = n == 14   ? &utime
                              : n == 15 ? &stime
                              : n == 22 ? &start
                              : n == 23 ? &vsize
                              : n == 24 ? &rss
                                        : nullptr;
            if (into != nullptr)
                TextCodec::ParseNumber(field, 0, std::numeric_limits<long long>::max(), *into);
        }
        s.cpuSeconds = static_cast<double>(utime + stime) / ticks;
        s.virtualBytes = static_cast<double>(vsize);
        // Resident memory is given in pages, virtual size in bytes, so only this one is scaled.
        s.residentBytes = static_cast<double>(rss) * page;
        std::ifstream system("/proc/stat");
        std::string line;
        while (std::getline(system, line)) {
            long long boot = 0;
            if (line.rfind("btime ", 0) == 0 &&
                TextCodec::ParseNumber(line.substr(6), 0, std::numeric_limits<long long>::max(),
                                       boot)) {
                // The start is counted in ticks since boot: 12345 ticks at 100 a second after a
                // boot time of 1700000000 give 1700000123.45.
                s.startTimeSeconds = static_cast<double>(boot) + static_cast<double>(start) / ticks;
                break;
            }
        }
    }
    std::error_code ec;
    double fds = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++fds;
    }
    if (!ec)
        s.openFds = fds > 0 ? fds - 1 : 0;  // less the one the listing holds open
    struct rlimit limit {};
    // No limit leaves the negative default rather than a huge number.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        s.maxFds = static_cast<double>(limit.rlim_cur);
#endif
    return s;
}

}  // namespace kolt
