/*
 * Splits a command line into tokens and picks the operator and the password out of them, then
 * converts both to CP1251 for the profiles. JoinArguments goes the other way and makes one line of
 * separate arguments, quoted so that the split finds them again.
 */
#include "monitor/CommandLine.h"

#include "platform/Cp1251.h"

namespace kolt {

namespace {
constexpr char kQuote = '"';
constexpr size_t kMinOptionToken = 3;
// Profile keys cannot hold a backslash: no profile has such an operator.
constexpr char kUnmatchableOperator[] = "\\";

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        if (line[i] == kQuote) {
            const size_t close = line.find(kQuote, i + 1);
            // A quote left open takes the rest of the line; the index then ends past the size,
            // which stops the loop.
            const size_t end = close == std::string::npos ? line.size() : close;
            tokens.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A quote counts only at a token's start: /O"A B" gives the tokens /O"A and B".
        const size_t end = line.find(' ', i);
        tokens.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        i = end == std::string::npos ? line.size() : end;
    }
    return tokens;
}
}  // namespace

// An option that is not found leaves its string as the caller set it.
void ParseCommandLine(const std::string& commandLine, std::string& optionO, std::string& optionP) {
    for (const std::string& token : Tokens(commandLine)) {
        if (token.size() < kMinOptionToken || (token[0] != '/' && token[0] != '\\'))
            continue;
        if (token[1] == 'O')
            optionO = token.substr(2);
        else if (token[1] == 'P')
            optionP = token.substr(2);
    }
}

std::string JoinArguments(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        // An empty argument becomes a pair of quotes, so that it remains a token.
        if (arg.find(' ') != std::string::npos || arg.empty())
            line += kQuote + arg + kQuote;
        else
            line += arg;
    }
    return line;
}

void ParseProfileOptions(const std::string& commandLine, std::string& optionO,
                         std::string& optionP) {
    std::string o, p;
    ParseCommandLine(commandLine, o, p);
    if (!Utf8ToCp1251(o, optionO))
        optionO = kUnmatchableOperator + o;
    if (!Utf8ToCp1251(p, optionP))
        optionP = p;
}

}  // namespace kolt
