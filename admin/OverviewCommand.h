#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kolt::admin {

// kolt-admin journal overview: the journal's map of streams by time as a
// PNG or PDF file. Returns the exit code; on 2 (bad usage) why says what
// was wrong.
int JournalOverviewCommand(const std::vector<std::string>& args, std::ostream& err,
                           std::string& why);

}  // namespace kolt::admin
