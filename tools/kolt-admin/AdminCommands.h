#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// Runs one command line (without the program name); returns the exit code:
// 0 success, 1 failure, 2 bad usage.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        IRegistryBackend& registry);

}  // namespace kolt::admin
