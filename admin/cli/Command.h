#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// How often an option may or must be given.
enum class Need {
    Optional,
    Required,  // given, with a value that is not empty
    OneOf,     // consecutive OneOf options form a group: exactly one of them is given
};

// An option of a verb, as the usage text shows it and the parser reads it.
struct Option {
    std::string name;   // "--module"
    std::string value;  // the value's placeholder ("N"); empty for a flag
    Need need = Need::Optional;
    bool repeatable = false;  // else given twice is bad usage
    std::string help;         // a line for the verb's own help
    bool notEmpty = false;    // a value given must not be empty
};

// A word after the options: a file, a key.
struct Operand {
    std::string name;  // "FILE"
    bool optional = false;
};

// What a verb is run with: its words parsed, the streams, the store.
struct Invocation {
    const Arguments& args;
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    IRegistryBackend& registry;
    std::string why;  // what was wrong, when the verb returns 2

    // Bad usage: the program says why and shows the usage text.
    int Usage(const std::string& reason) {
        why = reason;
        return 2;
    }
};

// A verb of kolt-admin: its words ("journal overview"), a summary for the
// usage text, its options and operands, and its code, which returns the
// exit code (0 done, 1 failed, 2 bad usage).
struct Command {
    std::string name;
    std::string summary;
    std::vector<Option> options;
    std::vector<Operand> operands;
    int (*run)(Invocation& io);
};

}  // namespace kolt::admin
