/*
 * Turns an environment variable into a flag; changing the variable after the first TraceEnabled
 * call has no effect.
 */
#include "platform/TraceSetting.h"

#include <cstdlib>

namespace kolt {

namespace {
constexpr char kTraceSetting[] = "KOLT_TRACE";
}  // namespace

bool TraceEnabled() {
    static const bool on = [] {
        const char* value = std::getenv(kTraceSetting);
        return value != nullptr && *value != '\0';
    }();
    return on;
}

}  // namespace kolt
