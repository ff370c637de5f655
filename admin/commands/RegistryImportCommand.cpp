/*
 * Reads an exported file, or standard input, and writes its keys and values into the registry. The
 * input is read whole into memory first, because its content decides which of the two importers
 * gets it.
 */
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "RegeditFile.h"
#include "RegistryText.h"
#include "commands/CommandList.h"
#include "commands/RegistrySupport.h"
#include "platform/Console.h"
#include "platform/SystemText.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    std::ostream& err = io.err;
    IRegistryBackend& backend = io.registry;
    const std::string& file = io.args.Operands()[0];
    std::string error;
    std::string text;
    if (file == "-") {
        // Binary mode is set before the first read: in text mode Windows would drop carriage
        // returns and take a Ctrl-Z byte for the end of the input.
        BinaryMode(io.in, stdin);
        text.assign(std::istreambuf_iterator<char>(io.in), {});
    } else {
        std::ifstream in(PathOf(file), std::ios::binary);
        if (!in) {
            err << "kolt-admin: cannot read " << file << "\n";
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The format is told from the text, not from the file's name, so it works the same for
    // standard input, which has no extension.
    if (!(IsRegeditFile(text) ? ImportRegedit(backend, text, error)
                              : ImportText(backend, text, error))) {
        err << "kolt-admin: " << file << ": " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

const Command& RegistryImportCommand() {
    static const Command command{
        "registry import",
        "read either back (- for standard input); also the registry editor's REGEDIT4 files",
        {},
        {{"FILE"}},
        Run};
    return command;
}

}  // namespace kolt::admin
