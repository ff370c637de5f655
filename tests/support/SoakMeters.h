// What the soak tests measure: resident memory, open handles, active timers.
#pragma once

#include <unistd.h>

#include <QDir>
#include <QObject>
#include <QTimer>
#include <fstream>

namespace kolt::test {

// AddressSanitizer keeps freed memory in quarantine, so resident memory grows
// there by design; its leak checker watches instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryMeasurable = false;
#else
constexpr bool kResidentMemoryMeasurable = true;
#endif

inline long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline int OpenHandles() {
    return static_cast<int>(
        QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

inline int ActiveTimers(const QObject& window) {
    int n = 0;
    for (const QTimer* t : window.findChildren<QTimer*>())
        n += t->isActive() ? 1 : 0;
    return n;
}

}  // namespace kolt::test
