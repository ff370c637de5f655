#pragma once

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// Runs one command line (without the program name); returns the exit code:
// 0 success, 1 failure, 2 bad usage. in gives the password of cache write.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        IRegistryBackend& registry, std::istream& in = std::cin);

// A warning when the store at path can be read or written by other users.
std::string StoreModeWarning(const std::string& path);

}  // namespace kolt::admin
