#pragma once

#include <ostream>

#include "cli/Command.h"
#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// The names the store passed over, which no text holds.
void ReportSkipped(IRegistryBackend& backend, std::ostream& err);

// permit-users and revoke-users: whether the local Users group may change the
// connection profiles (the Windows registry only).
int LetUsersChange(Invocation& io, bool permit);

}  // namespace kolt::admin
