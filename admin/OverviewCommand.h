#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kolt::admin {

// kolt-admin journal overview: the journal's map of streams by time as a
// PNG or PDF file. Returns the exit code; on 2 (bad usage) why says what
// was wrong.
// An option's TIME (YYYY-MM-DD[THH:MM[:SS]], local, or UTC with a final Z);
// false with why set when value is none.
bool ParseTimeOption(const std::string& option, const std::string& value, int64_t& ms,
                     std::string& why);

int JournalOverviewCommand(const std::vector<std::string>& args, std::ostream& err,
                           std::string& why);

}  // namespace kolt::admin
