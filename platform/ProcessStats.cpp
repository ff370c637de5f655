#include "platform/ProcessStats.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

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
        double utime = 0, stime = 0, start = 0, vsize = 0, rss = 0;
        for (int n = 3; fields >> field && n <= 24; ++n) {
            if (n == 14)
                utime = std::stod(field);
            else if (n == 15)
                stime = std::stod(field);
            else if (n == 22)
                start = std::stod(field);
            else if (n == 23)
                vsize = std::stod(field);
            else if (n == 24)
                rss = std::stod(field);
        }
        s.cpuSeconds = (utime + stime) / ticks;
        s.virtualBytes = vsize;
        s.residentBytes = rss * page;
        std::ifstream system("/proc/stat");
        std::string line;
        while (std::getline(system, line)) {
            if (line.rfind("btime ", 0) == 0) {
                s.startTimeSeconds = std::stod(line.substr(6)) + start / ticks;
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
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        s.maxFds = static_cast<double>(limit.rlim_cur);
#endif
    return s;
}

}  // namespace kolt
