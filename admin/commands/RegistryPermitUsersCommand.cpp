/*
 * Defines the verb that grants the local Users group the right to change profiles, by calling the
 * shared LetUsersChange with true.
 */
#include "commands/CommandList.h"
#include "commands/RegistrySupport.h"

namespace kolt::admin {

const Command& RegistryPermitUsersCommand() {
    static const Command command{
        "registry permit-users",
        "let the local Users group change the connection profiles (Windows, as an "
        "administrator; the installer offers the same)",
        {},
        {},
        [](Invocation& io) { return LetUsersChange(io, true); }};
    return command;
}

}  // namespace kolt::admin
