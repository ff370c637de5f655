#include "AdminCommands.h"

#include "cli/CommandSet.h"
#include "commands/CommandList.h"
#include "platform/PrivateFile.h"

namespace kolt::admin {

namespace {

constexpr char kUsageFooter[] =
    "kolt-admin help COMMAND describes one command and each of its options.\n"
    "The store is the file of KOLT_REGISTRY, else ~/.local/share/kolt-linewise/registry.sqlite;\n"
    "the journal that of KOLT_JOURNAL, else journal.sqlite beside the store.\n";

}  // namespace

std::string StoreModeWarning(const std::string& path) {
    if (!OthersCanAccess(path))
        return {};
    return "kolt-admin: warning: other users can read " + path +
           ": it holds password digests; chmod 600 it\n";
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        IRegistryBackend& registry, std::istream& in) {
    static const CommandSet commands(AdminCommandList(), kUsageFooter);
    const int code = commands.Run(args, out, err, in, registry);
    // What was printed must have reached its file: a full disk or a closed
    // pipe is a failure, not a success with nothing written.
    out.flush();
    if (!out) {
        err << "kolt-admin: the output could not be written\n";
        return code == 0 ? 1 : code;
    }
    return code;
}

}  // namespace kolt::admin
