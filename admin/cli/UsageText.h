#pragma once

#include <string>
#include <vector>

#include "cli/Command.h"

namespace kolt::admin {

// The name under which the program shows itself.
inline constexpr char kProgramName[] = "kolt-admin";

// "--module N", or the flag's name alone.
std::string OptionSynopsis(const Option& option);
// "FILE", "[KEY]": a verb's operands as the usage text shows them.
std::string OperandsSynopsis(const Command& command);

// Every verb, one entry each in the order given: its synopsis, then its
// summary in a column of its own; the footer closes the text.
std::string UsageText(const std::vector<const Command*>& commands, const std::string& footer);

// One verb's synopsis, summary and options, each with its help.
std::string CommandHelp(const Command& command);

}  // namespace kolt::admin
