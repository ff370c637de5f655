/*
 * Prints the program's name and version, joined into one string literal when compiled, so
 * KOLT_VERSION has to be a literal itself.
 */
#include "KoltVersion.h"
#include "commands/CommandList.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    io.out << "kolt-admin " KOLT_VERSION "\n";
    return 0;
}

}  // namespace

const Command& VersionCommand() {
    static const Command command{"--version", "print the version", {}, {}, Run};
    return command;
}

}  // namespace kolt::admin
