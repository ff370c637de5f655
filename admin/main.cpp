// kolt-admin: tools for the people who look after workstations.
#include <iostream>
#include <string>
#include <vector>

#include "AdminCommands.h"
#include "platform/SystemText.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = kolt::ProgramArguments(argc, argv);
    std::cerr << kolt::admin::StoreModeWarning(kolt::DefaultRegistryPath());
    return kolt::admin::Run(args, std::cout, std::cerr, kolt::DefaultRegistry());
}
