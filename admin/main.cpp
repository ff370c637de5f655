// kolt-admin: tools for the people who look after workstations.
#include <iostream>
#include <string>
#include <vector>

#include "AdminCommands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::cerr << kolt::admin::StoreModeWarning(kolt::DefaultRegistryPath());
    return kolt::admin::Run(args, std::cout, std::cerr, kolt::DefaultRegistry());
}
