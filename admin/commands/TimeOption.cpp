/*
 * Parses a time option through JournalFormat and words each kind of failure for the user, naming
 * the option at fault.
 */
#include "commands/TimeOption.h"

#include "model/JournalFormat.h"

namespace kolt::admin {

bool ParseTimeOption(const std::string& option, const std::string& value, int64_t& ms,
                     std::string& why) {
    switch (JournalFormat::ParseTime(value, ms)) {
        case JournalFormat::TimeError::None:
            return true;
        case JournalFormat::TimeError::NoDate:
            why = option + ": '" + value + "' is no date and time of day";
            return false;
        // A local time inside the hour skipped in spring names no moment; the same digits with a
        // final Z are UTC, which has no such gap.
        case JournalFormat::TimeError::Skipped:
            why = option + ": " + value +
                  " does not occur in local time (the clocks moved forward over it); give a "
                  "later time or UTC with Z";
            return false;
        default:
            why = option + " wants YYYY-MM-DD[THH:MM[:SS]][Z], not '" + value + "'";
            return false;
    }
}

}  // namespace kolt::admin
