/*
 * Deletes a registry key with its whole subtree, without asking for confirmation. Messages quote
 * the key as it was typed, while the work uses the form KeyArgument made of it.
 */
#include <string>

#include "RegistryText.h"
#include "commands/CommandList.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    std::ostream& err = io.err;
    IRegistryBackend& backend = io.registry;
    const std::string& typed = io.args.Operands()[0];
    std::string error;
    std::string key;
    if (!KeyArgument(typed, key, error))
        return io.Usage(error);
    // A path with no backslash is a root by itself: HKEY_LOCAL_MACHINE is refused, a key below it
    // is not.
    if (key.find('\\') == std::string::npos)
        return io.Usage("the root key cannot be deleted");
    // Checked first so that a mistyped name gets its own message.
    if (!backend.KeyExists(key)) {
        err << "kolt-admin: no such key: " << typed << "\n";
        return 1;
    }
    if (!backend.DeleteTree(key)) {
        err << "kolt-admin: cannot delete " << typed << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

const Command& RegistryDeleteCommand() {
    static const Command command{
        "registry delete", "delete a key with everything under it", {}, {{"KEY"}}, Run};
    return command;
}

}  // namespace kolt::admin
