/*
 * Prints a line to stderr as UTF-8 and flushes it at once, only while TraceEnabled holds.
 */
#include "monitor/MonitorTrace.h"

#include <QString>
#include <cstdio>

#include "platform/TraceSetting.h"

namespace kolt {

void MonitorTrace(const QString& line) {
    if (TraceEnabled()) {
        std::fprintf(stderr, "kolt-linewise: %s\n", line.toUtf8().constData());
        std::fflush(stderr);
    }
}

}  // namespace kolt
