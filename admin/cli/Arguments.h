#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kolt::admin {

struct Command;

// A verb's words after its name, read against its declared options: each
// option known, a value after each option that takes one, an option given
// once unless repeatable, no empty value where one is refused, the
// required ones given, the operands counted.
// A verb without options takes every word as an operand; else "--" ends
// the options.
class Arguments {
public:
    // False with why set (worded for the user) when the words do not fit.
    static bool Parse(const Command& command, const std::vector<std::string>& words,
                      Arguments& parsed, std::string& why);

    bool Has(const std::string& option) const;
    // The value given (a repeatable option's last); empty when none was.
    const std::string& Value(const std::string& option) const;
    // Every value given, in the order given.
    std::vector<std::string> Values(const std::string& option) const;
    const std::vector<std::string>& Operands() const { return operands_; }

private:
    std::vector<std::pair<std::string, std::string>> given_;  // option, value
    std::vector<std::string> operands_;
};

}  // namespace kolt::admin
