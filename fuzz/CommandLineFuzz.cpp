// Any command-line string: no crash, options no longer than the line; and
// arguments joined into one line come apart as the rule reads each of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "monitor/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string o, p;
    kolt::ParseCommandLine(line, o, p);
    if (o.size() > line.size() || p.size() > line.size())
        std::abort();

    // The same bytes as separate arguments (split at NUL), without quotes.
    std::vector<std::string> args;
    std::string expectedO, expectedP;
    size_t start = 0;
    while (start <= size) {
        size_t end = line.find('\0', start);
        if (end == std::string::npos)
            end = size;
        std::string arg = line.substr(start, end - start);
        for (char& c : arg) {
            if (c == '"')
                c = '\'';
        }
        if (!arg.empty()) {
            args.push_back(arg);
            if (arg.size() >= 3 && (arg[0] == '/' || arg[0] == '\\')) {
                if (arg[1] == 'O')
                    expectedO = arg.substr(2);
                if (arg[1] == 'P')
                    expectedP = arg.substr(2);
            }
        }
        start = end + 1;
    }
    std::string joinedO, joinedP;
    kolt::ParseCommandLine(kolt::JoinArguments(args), joinedO, joinedP);
    if (joinedO != expectedO || joinedP != expectedP)
        std::abort();
    return 0;
}
