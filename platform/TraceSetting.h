#pragma once

namespace kolt {

// Whether the program traces what it does, a line each on stderr: the
// environment variable KOLT_TRACE set and not empty. Read once.
bool TraceEnabled();

}  // namespace kolt
