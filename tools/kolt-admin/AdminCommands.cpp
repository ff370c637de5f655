/*
 * Turns the words of a command line into one operation on a registry backend. Run chooses by the
 * first word and Registry by the second; KeyArgument checks a key before the backend sees it, and
 * ExportText and ImportText convert between the store and text. Word counts and keys are checked
 * before the backend is called, so exit code 2 means that nothing was changed. Data goes to out
 * and messages to err, so redirected export text has no messages mixed in.
 */
#include "AdminCommands.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "RegistryText.h"
#include "platform/IRegistryBackend.h"

namespace kolt::admin {

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  kolt-admin registry export [KEY]   print the store or a subtree as text\n"
    "  kolt-admin registry import FILE    read such text back (- for standard input)\n"
    "  kolt-admin registry delete KEY     delete a key with everything under it\n"
    "The store is the file of KOLT_REGISTRY, else ~/.local/share/kolt-linewise/registry.sqlite.\n";

int Usage(std::ostream& err, const std::string& why) {
    err << "kolt-admin: " << why << "\n" << kUsage;
    return 2;
}

int Registry(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             IRegistryBackend& backend) {
    if (args.size() < 2)
        return Usage(err, "registry needs export, import or delete");
    const std::string& verb = args[1];
    std::string error;
    if (verb == "export") {
        if (args.size() > 3)
            return Usage(err, "export takes at most one KEY");
        std::string key, text;
        // A key that KeyArgument rejects counts as bad usage (2), while an export that fails below
        // returns 1.
        if (!KeyArgument(args.size() == 3 ? args[2] : "", key, error))
            return Usage(err, error);
        // The text is collected whole before it is printed, so a failed export writes nothing to
        // out.
        if (!ExportText(backend, key, text, error)) {
            err << "kolt-admin: " << error << "\n";
            return 1;
        }
        out << text;
        return 0;
    }
    if (verb == "import") {
        if (args.size() != 3)
            return Usage(err, "import takes one FILE");
        std::string text;
        if (args[2] == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), {});
        } else {
            // Binary mode hands ImportText the file's bytes without any line-end translation.
            std::ifstream in(args[2], std::ios::binary);
            if (!in) {
                err << "kolt-admin: cannot read " << args[2] << "\n";
                return 1;
            }
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (!ImportText(backend, text, error)) {
            err << "kolt-admin: " << args[2] << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (verb == "delete") {
        if (args.size() != 3)
            return Usage(err, "delete takes one KEY");
        std::string key;
        if (!KeyArgument(args[2], key, error))
            return Usage(err, error);
        // Tests the key as KeyArgument returned it, not as typed. Without a backslash it is a root
        // by itself: A is refused, A\B goes on.
        if (key.find('\\') == std::string::npos)
            return Usage(err, "the root key cannot be deleted");
        // Asked first so that a missing key gets its own message instead of the general failure to
        // delete.
        if (!backend.KeyExists(key)) {
            err << "kolt-admin: no such key: " << args[2] << "\n";
            return 1;
        }
        if (!backend.DeleteTree(key)) {
            err << "kolt-admin: cannot delete " << args[2] << "\n";
            return 1;
        }
        return 0;
    }
    return Usage(err, "unknown registry command '" + verb + "'");
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        IRegistryBackend& registry) {
    if (args.empty())
        return Usage(err, "no command");
    if (args[0] == "registry")
        return Registry(args, out, err, registry);
    if (args[0] == "--help" || args[0] == "help") {
        out << kUsage;
        return 0;
    }
    return Usage(err, "unknown command '" + args[0] + "'");
}

}  // namespace kolt::admin
