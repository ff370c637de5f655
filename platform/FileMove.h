#pragma once

#include <string>

namespace kolt {

// Renames a file (names in UTF-8) to a name that must be free: true when it
// moved; false, nothing changed, when something is at `to` already (even one
// that appeared a moment before) or the system refuses.
bool MoveWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace kolt
