/*
 * Turns a command line into one verb's run and its exit code. Run looks for a leading help word
 * first, then lets Find pick the verb, hands the words after its name to Arguments::Parse and
 * calls the verb's function with the result. Bad usage found on the way ends in BadUsage, which
 * writes the reason and the usage text to err and gives 2.
 */
#include "cli/CommandSet.h"

#include <algorithm>
#include <utility>

#include "cli/Arguments.h"
#include "cli/UsageText.h"

namespace kolt::admin {

namespace {

std::vector<std::string> NameWords(const Command& command) {
    // Starts with one empty word for the characters to go to; each space opens the next.
    std::vector<std::string> words(1);
    for (char c : command.name) {
        if (c == ' ')
            words.emplace_back();
        else
            words.back() += c;
    }
    return words;
}

bool IsHelp(const std::string& word) {
    return word == "help" || word == "--help";
}

}  // namespace

CommandSet::CommandSet(std::vector<const Command*> commands, std::string footer)
    : commands_(std::move(commands)), footer_(std::move(footer)) {}

std::string CommandSet::Usage() const {
    return UsageText(commands_, footer_);
}

const Command* CommandSet::Find(const std::vector<std::string>& args, size_t& words) const {
    const Command* found = nullptr;
    words = 0;
    for (const Command* command : commands_) {
        const auto name = NameWords(*command);
        // The longest name wins: for "journal overview" a verb of both words beats one named
        // "journal", whatever their order in the list. The size check against args has to come
        // before std::equal, which would otherwise read past their end.
        if (name.size() > words && name.size() <= args.size() &&
            std::equal(name.begin(), name.end(), args.begin())) {
            found = command;
            words = name.size();
        }
    }
    return found;
}

std::string CommandSet::WhyNoCommand(const std::vector<std::string>& args) const {
    if (args.empty())
        return "no command";
    // The verbs that begin with the words given: the next word is one of theirs.
    for (size_t given = args.size(); given > 0; --given) {
        std::vector<std::string> next;
        for (const Command* command : commands_) {
            const auto name = NameWords(*command);
            // A name longer than given has a word at name[given], and the comparison stays within
            // it.
            if (name.size() > given &&
                std::equal(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(given),
                           name.begin()) &&
                std::find(next.begin(), next.end(), name[given]) == next.end())
                next.push_back(name[given]);
        }
        if (next.empty())
            continue;
        std::string prefix = args[0];
        for (size_t i = 1; i < given; ++i)
            prefix += " " + args[i];
        // The longest beginning that some verb shares was found, but a word follows it that fits
        // none: "registry foo" gives "unknown registry command 'foo'".
        if (given < args.size())
            return "unknown " + prefix + " command '" + args[given] + "'";
        std::string choices;
        for (size_t i = 0; i < next.size(); ++i)
            choices += (i == 0 ? "" : i + 1 == next.size() ? " or " : ", ") + next[i];
        return prefix + " needs " + choices;
    }
    return "unknown command '" + args[0] + "'";
}

int CommandSet::BadUsage(std::ostream& err, const std::string& why) const {
    err << kProgramName << ": " << why << "\n" << Usage();
    return 2;
}

int CommandSet::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    std::istream& in, IRegistryBackend& registry) const {
    size_t words = 0;
    // Help is recognised only as the first word; after a verb, "--help" goes to that verb's parser
    // like any other word.
    if (!args.empty() && IsHelp(args[0])) {
        const std::vector<std::string> verb(args.begin() + 1, args.end());
        if (verb.empty()) {
            out << Usage();
            return 0;
        }
        const Command* command = Find(verb, words);
        if (!command)
            return BadUsage(err, WhyNoCommand(verb));
        // Find matches only the beginning, so words can be left over; verb[words] is the first of
        // them.
        if (words != verb.size())
            return BadUsage(err, "unknown " + command->name + " command '" + verb[words] + "'");
        out << CommandHelp(*command);
        return 0;
    }
    const Command* command = Find(args, words);
    if (!command)
        return BadUsage(err, WhyNoCommand(args));
    Arguments parsed;
    std::string why;
    if (!Arguments::Parse(*command, {args.begin() + static_cast<std::ptrdiff_t>(words), args.end()},
                          parsed, why)) {
        return BadUsage(err, why);
    }
    Invocation io{parsed, out, err, in, registry, {}};
    const int code = command->run(io);
    // A verb returns 2 through Invocation::Usage, which sets io.why; a bare 2 would print an empty
    // reason. Other codes pass unchanged.
    return code == 2 ? BadUsage(err, io.why) : code;
}

}  // namespace kolt::admin
