#pragma once

#include <cstdint>
#include <string>

namespace kolt::admin {

// An option's TIME (YYYY-MM-DD[THH:MM[:SS]], local, or UTC with a final Z);
// false with why set when value is none.
bool ParseTimeOption(const std::string& option, const std::string& value, int64_t& ms,
                     std::string& why);

}  // namespace kolt::admin
