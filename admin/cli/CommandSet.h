#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// The verbs of a program and what runs them: a command line is matched to
// the verb whose words it starts with, parsed against that verb's options
// and run. "help" (or "--help") prints the usage text, "help VERB" the
// verb's own help. Bad usage says why, then shows the usage text.
class CommandSet {
public:
    CommandSet(std::vector<const Command*> commands, std::string footer);

    std::string Usage() const;
    // The exit code: 0 done, 1 failed, 2 bad usage.
    int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            std::istream& in, IRegistryBackend& registry) const;

private:
    // The verb args start with, and how many of args its name takes.
    const Command* Find(const std::vector<std::string>& args, size_t& words) const;
    // Why args name no verb: a word unknown, or one that needs a further one.
    std::string WhyNoCommand(const std::vector<std::string>& args) const;
    int BadUsage(std::ostream& err, const std::string& why) const;

    std::vector<const Command*> commands_;
    std::string footer_;
};

}  // namespace kolt::admin
