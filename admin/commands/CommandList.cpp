/*
 * Expands the verb macro into the table of commands, calling each verb's function once.
 */
#include "commands/CommandList.h"

namespace kolt::admin {

const std::vector<const Command*>& AdminCommandList() {
#define KOLT_ADMIN_ENTRY(name) &name##Command(),
    static const std::vector<const Command*> list{KOLT_ADMIN_COMMANDS(KOLT_ADMIN_ENTRY)};
#undef KOLT_ADMIN_ENTRY
    return list;
}

}  // namespace kolt::admin
