#pragma once

class QString;

namespace kolt {

// A line on stderr when KOLT_TRACE is set.
void MonitorTrace(const QString& line);

}  // namespace kolt
