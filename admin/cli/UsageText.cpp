#include "cli/UsageText.h"

#include <algorithm>

namespace kolt::admin {

namespace {

constexpr size_t kWidth = 90;
// Where a verb's summary starts, and the continued lines of its synopsis.
constexpr size_t kSummaryColumn = 37;
constexpr size_t kSynopsisContinued = 25;
// Where an option's help starts in a verb's own help.
constexpr size_t kHelpColumn = 25;

std::vector<std::string> WordsOf(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The pieces appended to line, a space between them; a piece that would pass
// the width starts a new line at indent. fresh: line ends where a piece goes.
void Flow(std::string& text, std::string& line, bool fresh, const std::vector<std::string>& pieces,
          size_t indent) {
    for (const std::string& piece : pieces) {
        if (!fresh && line.size() + 1 + piece.size() > kWidth) {
            text += line + "\n";
            line.assign(indent, ' ');
            fresh = true;
        }
        if (!fresh)
            line += ' ';
        line += piece;
        fresh = false;
    }
}

// Line padded to column, or ended and a new line begun there when it has
// reached it (two spaces at least between the columns).
void Tab(std::string& text, std::string& line, size_t column) {
    if (line.size() + 2 > column) {
        text += line + "\n";
        line.clear();
    }
    line.resize(column, ' ');
}

// The synopsis's pieces: each option, each group of alternatives, each operand.
std::vector<std::string> SynopsisPieces(const Command& command) {
    std::vector<std::string> pieces;
    const auto& options = command.options;
    for (size_t i = 0; i < options.size(); ++i) {
        std::string piece;
        if (options[i].need == Need::OneOf) {
            for (; i < options.size() && options[i].need == Need::OneOf; ++i)
                piece += (piece.empty() ? "(" : " | ") + OptionSynopsis(options[i]);
            --i;
            piece += ")";
        } else {
            piece = OptionSynopsis(options[i]);
            if (options[i].need == Need::Optional)
                piece = "[" + piece + "]";
            if (options[i].repeatable)
                piece += "...";
        }
        pieces.push_back(piece);
    }
    for (const Operand& operand : command.operands)
        pieces.push_back(operand.optional ? "[" + operand.name + "]" : operand.name);
    return pieces;
}

std::string Synopsis(const Command& command, std::string line, std::string& text) {
    line += kProgramName + (" " + command.name);
    Flow(text, line, false, SynopsisPieces(command), kSynopsisContinued);
    return line;
}

}  // namespace

std::string OptionSynopsis(const Option& option) {
    return option.value.empty() ? option.name : option.name + " " + option.value;
}

std::string OperandsSynopsis(const Command& command) {
    std::string text;
    for (const Operand& operand : command.operands) {
        text += text.empty() ? "" : " ";
        text += operand.optional ? "[" + operand.name + "]" : operand.name;
    }
    return text;
}

std::string UsageText(const std::vector<const Command*>& commands, const std::string& footer) {
    std::string text = "usage:\n";
    for (const Command* command : commands) {
        std::string line = Synopsis(*command, "  ", text);
        Tab(text, line, kSummaryColumn);
        Flow(text, line, true, WordsOf(command->summary), kSummaryColumn);
        text += line + "\n";
    }
    return text + footer;
}

std::string CommandHelp(const Command& command) {
    std::string text;
    std::string line = Synopsis(command, "usage: ", text);
    text += line + "\n";
    line.clear();
    Flow(text, line, true, WordsOf(command.summary), 0);
    text += line + "\n";
    for (const Option& option : command.options) {
        line = "  " + OptionSynopsis(option);
        Tab(text, line, kHelpColumn);
        Flow(text, line, true, WordsOf(option.help), kHelpColumn);
        text += line + "\n";
    }
    return text;
}

}  // namespace kolt::admin
