/*
 * Sorts the words after a verb's name into option and value pairs and operands, and judges them
 * against what the verb declares. Parse goes through the words once, then has the operands counted
 * and the options' needs checked; the first thing that does not fit ends it with a reason worded
 * for the user. Has, Value and Values search the pairs collected so far, so the checks within
 * Parse use the same lookups as a verb does later.
 */
#include "cli/Arguments.h"

#include "cli/Command.h"
#include "cli/UsageText.h"

namespace kolt::admin {

namespace {

// The pointer returned points into command.options and is good only as long as the command is
// unchanged.
const Option* Declared(const Command& command, const std::string& name) {
    for (const Option& option : command.options) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// "a", "a or b", "a, b or c".
std::string Listed(const std::vector<std::string>& items, const std::string& last) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

// The verb's last word: "export" of "registry export".
std::string LastWord(const Command& command) {
    const std::string& name = command.name;
    // Without a space rfind gives npos, and npos + 1 wraps to 0, so a one-word name comes back
    // whole.
    return name.substr(name.rfind(' ') + 1);
}

bool OperandsFit(const Command& command, const std::vector<std::string>& operands,
                 std::string& why) {
    size_t least = 0;
    for (const Operand& operand : command.operands)
        least += operand.optional ? 0 : 1;
    const size_t most = command.operands.size();
    if (operands.size() >= least && operands.size() <= most)
        return true;
    // With most at 0 a misfit means at least one operand was given, so operands[0] exists. A verb
    // that has options but no operands calls a stray word an unknown option.
    if (most == 0 && !command.options.empty())
        why = "unknown option '" + operands[0] + "'";
    else if (most == 0)
        why = LastWord(command) + " takes nothing more";
    else if (most == 1)
        why = LastWord(command) + (least == 1 ? " takes one " : " takes at most one ") +
              command.operands[0].name;
    else
        why = LastWord(command) + " takes " + OperandsSynopsis(command);
    return false;
}

bool NeedsMet(const Command& command, const Arguments& parsed, std::string& why) {
    std::vector<std::string> required;
    bool missing = false;
    for (const Option& option : command.options) {
        if (option.need != Need::Required)
            continue;
        required.push_back(OptionSynopsis(option));
        // Value is empty both for an option not given and for one given as "--host=", so both
        // count as missing. The message then lists every required option, not just the missing
        // ones.
        missing = missing || parsed.Value(option.name).empty();
    }
    if (missing) {
        why = command.name + " needs " + Listed(required, " and ");
        return false;
    }
    const auto& options = command.options;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].need != Need::OneOf)
            continue;
        std::vector<std::string> group;
        size_t given = 0;
        // Moves the outer loop's own index through the group. It stops one past the group, and the
        // outer ++i then skips that option, which is not OneOf and needs no look here.
        for (; i < options.size() && options[i].need == Need::OneOf; ++i) {
            group.push_back(options[i].name);
            given += parsed.Has(options[i].name) ? 1 : 0;
        }
        if (given != 1) {
            why = "give either " + Listed(group, " or ");
            return false;
        }
    }
    return true;
}

}  // namespace

bool Arguments::Parse(const Command& command, const std::vector<std::string>& words,
                      Arguments& parsed, std::string& why) {
    parsed = Arguments();
    bool optionsEnded = command.options.empty();
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Only the start of the word is tested: "-x" is an operand, and an operand does not end
        // the options.
        if (optionsEnded || word.rfind("--", 0) != 0) {
            parsed.operands_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value: the value after the first '='.
        const size_t eq = word.find('=');
        // Without '=' eq is npos and the whole word is the name. "--password=a=b" gives the name
        // "--password" and, below, the value "a=b".
        const std::string name = word.substr(0, eq);
        const Option* option = Declared(command, name);
        if (!option) {
            why = "unknown option '" + name + "'";
            return false;
        }
        if (!option->repeatable && parsed.Has(name)) {
            why = "'" + name + "' is given twice";
            return false;
        }
        std::string value;
        // A flag followed by a bare '=' is refused too, although the value would be empty.
        if (option->value.empty() && eq != std::string::npos) {
            why = "'" + name + "' takes no value";
            return false;
        }
        if (eq != std::string::npos) {
            value = word.substr(eq + 1);
        } else if (!option->value.empty()) {
            if (i + 1 >= words.size()) {
                why = "'" + name + "' needs a value";
                return false;
            }
            // The next word is the value whatever it looks like, even "--"; ++i keeps it from
            // being read again as a word of its own.
            value = words[++i];
        }
        if (option->notEmpty && value.empty()) {
            why = "'" + name + "' must not be empty";
            return false;
        }
        // A flag is stored with an empty value, which is enough for Has to find it.
        parsed.given_.emplace_back(name, value);
    }
    // The needs are checked only once the operands fit, so a wrong operand count is the reason
    // reported first.
    return OperandsFit(command, parsed.operands_, why) && NeedsMet(command, parsed, why);
}

bool Arguments::Has(const std::string& option) const {
    for (const auto& [name, value] : given_) {
        if (name == option)
            return true;
    }
    return false;
}

const std::string& Arguments::Value(const std::string& option) const {
    // Returned by reference, so the empty string has to outlive the call.
    static const std::string none;
    for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
        if (it->first == option)
            return it->second;
    }
    return none;
}

std::vector<std::string> Arguments::Values(const std::string& option) const {
    std::vector<std::string> values;
    for (const auto& [name, value] : given_) {
        if (name == option)
            values.push_back(value);
    }
    return values;
}

}  // namespace kolt::admin
