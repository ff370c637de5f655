#pragma once

#include <vector>

#include "cli/Command.h"

// Every verb of kolt-admin, in the order of the usage text. A verb is a file
// of this folder defining `const Command& <Name>Command()` and a line here.
#define KOLT_ADMIN_COMMANDS(VERB) \
    VERB(RegistryExport)          \
    VERB(RegistryImport)          \
    VERB(RegistryDelete)          \
    VERB(RegistryPermitUsers)     \
    VERB(RegistryRevokeUsers)     \
    VERB(RegistryAdopt64BitView)  \
    VERB(Digest)                  \
    VERB(AccessCheck)             \
    VERB(CacheWrite)              \
    VERB(CacheShow)               \
    VERB(CacheDelete)             \
    VERB(JournalExport)           \
    VERB(JournalOverview)         \
    VERB(JournalReport)           \
    VERB(Version)

namespace kolt::admin {

#define KOLT_ADMIN_DECLARE(name) const Command& name##Command();
KOLT_ADMIN_COMMANDS(KOLT_ADMIN_DECLARE)
#undef KOLT_ADMIN_DECLARE

// The verbs above, in that order.
const std::vector<const Command*>& AdminCommandList();

}  // namespace kolt::admin
