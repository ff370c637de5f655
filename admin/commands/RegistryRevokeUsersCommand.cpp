/*
 * Defines the verb that withdraws the Users group's right to change profiles, the same shared call
 * as permit-users but with false.
 */
#include "commands/CommandList.h"
#include "commands/RegistrySupport.h"

namespace kolt::admin {

const Command& RegistryRevokeUsersCommand() {
    static const Command command{"registry revoke-users",
                                 "take that back: only administrators change them",
                                 {},
                                 {},
                                 [](Invocation& io) { return LetUsersChange(io, false); }};
    return command;
}

}  // namespace kolt::admin
