/*
 * Translates event kinds to their stable names and back through one table indexed by the enum's
 * value.
 */
#include "model/LineEvent.h"

#include <iterator>

namespace kolt {

namespace {
// In the kinds' order; a kind without a name does not compile.
constexpr const char* kNames[] = {
    "raised",    "cleared",   "grew",         "dropped",           "silent",         "answered",
    "announced", "connected", "lost",         "searching",         "wrong_password", "reset",
    "started",   "stopped",   "clock_jumped", "journal_restarted", "acknowledged",   "shelved",
    "restarted",
};
static_assert(std::size(kNames) == kLineEventKinds, "a name for every kind");
}  // namespace

const char* LineEventKindName(LineEventKind kind) {
    const int i = static_cast<int>(kind);
    // The bounds check turns Count, or a number cast from outside the enum, into null.
    return i >= 0 && i < kLineEventKinds ? kNames[i] : nullptr;
}

// Compares exactly, case included; on false, kind keeps the value the caller gave it.
bool LineEventKindFromName(const std::string& name, LineEventKind& kind) {
    for (int i = 0; i < kLineEventKinds; ++i) {
        if (name == kNames[i]) {
            kind = static_cast<LineEventKind>(i);
            return true;
        }
    }
    return false;
}

}  // namespace kolt
