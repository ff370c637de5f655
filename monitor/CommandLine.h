#pragma once

#include <string>
#include <vector>

namespace kolt {

// Options /O (operator) and /P (password) of one command-line string:
// blank-separated tokens, a token opened by a double quote running to the
// next one; "/" or "\" then a capital O or P, at least three characters; a
// later occurrence wins. Other tokens, lower case among them, are ignored.
void ParseCommandLine(const std::string& commandLine, std::string& optionO, std::string& optionP);

// The same options of a UTF-8 command line in CP1251, as the profiles hold
// them: an operator name without a CP1251 form gets one that no profile
// key can hold; a password without one is kept as given.
void ParseProfileOptions(const std::string& commandLine, std::string& optionO,
                         std::string& optionP);

// One command-line string from separate arguments: an argument holding a
// blank is quoted, so that it stays one token.
std::string JoinArguments(const std::vector<std::string>& args);

}  // namespace kolt
