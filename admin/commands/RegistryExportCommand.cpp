/*
 * Prints a registry subtree to standard output, as the store's own text or as a registry editor
 * file. Run settles the format and the key, has the whole subtree written into a string, and
 * prints that string only if the export succeeded. The platform decides both defaults, the format
 * and the key.
 */
#include <cstdio>
#include <string>

#include "RegeditFile.h"
#include "RegistryText.h"
#include "commands/CommandList.h"
#include "commands/RegistrySupport.h"
#include "connections/ProfileStore.h"
#include "platform/Console.h"

namespace kolt::admin {

namespace {

// On Windows the registry editor's files are the default.
#ifdef _WIN32
constexpr bool kRegeditByDefault = true;
#else
constexpr bool kRegeditByDefault = false;
#endif

// The key that export gives without one: on Windows the profiles' subtree
// (the whole of HKEY_LOCAL_MACHINE is not ours to walk), else the store.
std::string DefaultExportKey() {
#ifdef _WIN32
    return ProfilesKeyPath;
#else
    return {};
#endif
}

int Run(Invocation& io) {
    std::ostream& out = io.out;
    std::ostream& err = io.err;
    IRegistryBackend& backend = io.registry;
    std::string error;
    bool regedit = kRegeditByDefault;
    if (io.args.Has("--format")) {
        const std::string& format = io.args.Value("--format");
        if (format != "text" && format != "reg")
            return io.Usage("--format is text or reg");
        regedit = format == "reg";
    }
    const auto& keys = io.args.Operands();
    std::string key, text;
    // The default key takes the same path through KeyArgument as a typed one, so both are checked
    // and put in form alike.
    if (!KeyArgument(keys.empty() ? DefaultExportKey() : keys[0], key, error))
        return io.Usage(error);
    const bool exported =
        regedit ? ExportRegedit(backend, key, text, error) : ExportText(backend, key, text, error);
    // Told on err, apart from the exported text, and before the failure check, so that passed-over
    // names are reported in either case.
    ReportSkipped(backend, err);
    if (!exported) {
        err << "kolt-admin: " << error << "\n";
        return 1;
    }
    // Without binary mode Windows would write each line feed as a carriage return and a line feed,
    // changing the bytes of the exported file. It has to be set before the text goes out.
    BinaryMode(out, stdout);
    out << text;
    return 0;
}

}  // namespace

const Command& RegistryExportCommand() {
    static const Command command{
        "registry export",
        "print a subtree (the profiles' on Windows, else the store) as text, or as a registry "
        "editor file (reg, the default on Windows)",
        {{"--format", "text|reg", Need::Optional, false,
          "the store's text, or the registry editor's file"}},
        {{"KEY", true}},
        Run};
    return command;
}

}  // namespace kolt::admin
