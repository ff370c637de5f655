#include "KoltVersion.h"
#include "commands/CommandList.h"

namespace kolt::admin {

const Command& VersionCommand() {
    static const Command command{"--version", "print the version", {}, {}, [](Invocation& io) {
                                     io.out << "kolt-admin " KOLT_VERSION "\n";
                                     return 0;
                                 }};
    return command;
}

}  // namespace kolt::admin
