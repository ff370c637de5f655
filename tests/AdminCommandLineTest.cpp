/*
 * Tests how kolt-admin reads its command line, from the words given to the usage text shown. Small
 * made-up verbs are declared as Command values; Arguments::Parse checks words against such a
 * declaration, UsageText and CommandHelp lay the same declaration out as text, and CommandSet
 * picks the verb, parses the rest and runs it. The expected messages and columns are compared
 * whole, so a change of wording or layout has to be made here too. One test walks the real command
 * list instead, which brings newly listed verbs under the same rules.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/Arguments.h"
#include "cli/CommandSet.h"
#include "cli/UsageText.h"
#include "commands/CommandList.h"
#include "support/MemoryRegistry.h"

namespace kolt::test {
namespace {

using admin::Arguments;
using admin::Command;
using admin::CommandSet;
using admin::Invocation;
using admin::Need;

// A verb with every kind of option: a flag, a value, a required one, a group
// of alternatives, a repeatable one; and an optional operand.
const Command kSend{"mail send",
                    "send a letter",
                    {
                        {"--to", "NAME", Need::Required, false, "the addressee"},
                        {"--text", "TEXT", Need::OneOf, false, "what it says"},
                        {"--file", "FILE", Need::OneOf, false, "or a file of it"},
                        {"--cc", "NAME", Need::Optional, true, "a copy to NAME"},
                        {"--urgent", "", Need::Optional, false, "sent first"},
                    },
                    {{"SUBJECT", true}},
                    [](Invocation& io) {
                        // Echoes a parsed value, so the CommandSet test can tell that the verb ran
                        // and received its arguments.
                        io.out << "sent to " << io.args.Value("--to") << "\n";
                        return 0;
                    }};
// A verb without options takes every word as an operand, "--x" too.
const Command kHash{"hash", "print a hash", {}, {{"WORD"}}, [](Invocation& io) {
                        io.out << "hash of " << io.args.Operands()[0] << "\n";
                        return 0;
                    }};
// A verb whose own check of a value fails.
const Command kRead{"mail read",
                    "read the letters",
                    {{"--since", "TIME", Need::Optional, false, "from TIME on"}},
                    {},
                    [](Invocation& io) { return io.Usage("--since wants a time"); }};

// A verb whose value, when given, must not be empty: an empty one is no
// "any".
const Command kFind{"mail find",
                    "find letters",
                    {{"--sender", "NAME", Need::Optional, false, "the letters of NAME", true}},
                    {},
                    nullptr};

TEST(AdminOptionParser, ReadsTheDeclaredOptionsAndRefusesWhatDoesNotFit) {
    const struct {
        const char* name;
        // Refers to the declarations above instead of copying them; they outlive the table.
        const Command& command;
        std::vector<std::string> words;
        // Also decides the expected result of Parse: an empty text means success, any other means
        // failure with exactly this message.
        std::string why;  // empty: parsed
    } cases[] = {
        {"all kinds",
         kSend,
         {"--urgent", "--to", "anna", "--cc", "b", "--text", "hi", "--cc", "c", "Hello"},
         ""},
        {"the operand first", kSend, {"Hello", "--to", "anna", "--file", "f"}, ""},
        {"a value may begin with dashes", kSend, {"--to", "--urgent", "--text", "-"}, ""},
        {"-- ends the options", kSend, {"--to", "anna", "--text", "t", "--", "--urgent"}, ""},
        {"unknown", kSend, {"--to", "anna", "--text", "t", "--bcc", "x"}, "unknown option '--bcc'"},
        {"unknown at the end",
         kSend,
         {"--to", "anna", "--text", "t", "--bcc"},
         "unknown option '--bcc'"},
        {"no value", kSend, {"--text", "t", "--to"}, "'--to' needs a value"},
        {"given twice", kSend, {"--to", "a", "--to", "b", "--text", "t"}, "'--to' is given twice"},
        {"a flag twice",
         kSend,
         {"--to", "a", "--text", "t", "--urgent", "--urgent"},
         "'--urgent' is given twice"},
        {"required missing", kSend, {"--text", "t"}, "mail send needs --to NAME"},
        {"required empty", kSend, {"--to", "", "--text", "t"}, "mail send needs --to NAME"},
        {"neither of a group", kSend, {"--to", "a"}, "give either --text or --file"},
        {"both of a group",
         kSend,
         {"--to", "a", "--text", "t", "--file", "f"},
         "give either --text or --file"},
        {"too many operands",
         kSend,
         {"--to", "a", "--text", "t", "S", "T"},
         "send takes at most one SUBJECT"},
        {"dashes as an operand", kHash, {"--x"}, ""},
        {"no operand", kHash, {}, "hash takes one WORD"},
        {"two operands", kHash, {"a", "b"}, "hash takes one WORD"},
        {"a word where options go", kRead, {"x"}, "unknown option 'x'"},
        // --option=value as the collector takes it; the value after the first '='.
        {"inline values", kSend, {"--to=anna", "--text=a=b", "--cc=", "--urgent"}, ""},
        {"inline, then given twice",
         kSend,
         {"--to=a", "--to", "b", "--text", "t"},
         "'--to' is given twice"},
        {"inline, unknown",
         kSend,
         {"--to", "a", "--text", "t", "--bcc=x"},
         "unknown option '--bcc'"},
        {"a flag with a value",
         kSend,
         {"--to", "a", "--text", "t", "--urgent=yes"},
         "'--urgent' takes no value"},
        {"inline, empty and required",
         kSend,
         {"--to=", "--text", "t"},
         "mail send needs --to NAME"},
        {"not empty, given", kFind, {"--sender", "anna"}, ""},
        {"not empty, left out", kFind, {}, ""},
        {"not empty, but empty", kFind, {"--sender", ""}, "'--sender' must not be empty"},
        {"not empty, but empty inline", kFind, {"--sender="}, "'--sender' must not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Arguments parsed;
        std::string why;
        // Both variables are new for each row, so a message left by one row cannot satisfy the
        // next. On success why must still be empty.
        EXPECT_EQ(Arguments::Parse(c.command, c.words, parsed, why), c.why.empty()) << why;
        EXPECT_EQ(why, c.why);
    }
}

TEST(AdminOptionParser, GivesTheValuesAsGiven) {
    Arguments parsed;
    std::string why;
    // Options and the operand are mixed on purpose: "Hi" stands between two options and must still
    // come out as the operand. The empty --file satisfies the choice between --text and --file,
    // whereas an empty value for the required --to is refused in the table above.
    ASSERT_TRUE(Arguments::Parse(
        kSend, {"--cc", "b", "Hi", "--to", "anna", "--urgent", "--file", "", "--cc", "c"}, parsed,
        why))
        << why;
    EXPECT_EQ(parsed.Value("--to"), "anna");
    EXPECT_TRUE(parsed.Has("--urgent"));
    // A flag has no value to give, so Has is the way to ask for it.
    EXPECT_EQ(parsed.Value("--urgent"), "");
    EXPECT_TRUE(parsed.Has("--file")) << "given, if empty";
    EXPECT_FALSE(parsed.Has("--text"));
    EXPECT_EQ(parsed.Values("--cc"), (std::vector<std::string>{"b", "c"}));
    // For a repeated option Value gives the last one, c, while Values keeps both in the order
    // given.
    EXPECT_EQ(parsed.Value("--cc"), "c");
    EXPECT_EQ(parsed.Operands(), std::vector<std::string>{"Hi"});
    // Split at the first '=' only: "--to=anna=b" gives the value "anna=b". The same Arguments
    // object is used again, so the one "x" in --cc also shows that b and c are gone.
    ASSERT_TRUE(Arguments::Parse(kSend, {"--to=anna=b", "--file=", "--cc=x"}, parsed, why)) << why;
    EXPECT_EQ(parsed.Value("--to"), "anna=b");
    EXPECT_TRUE(parsed.Has("--file"));
    EXPECT_EQ(parsed.Values("--cc"), std::vector<std::string>{"x"});
    // A second parse starts afresh.
    ASSERT_TRUE(Arguments::Parse(kHash, {"w"}, parsed, why));
    // The verb hash declares no --to, so a true here could only come from the parse before.
    EXPECT_FALSE(parsed.Has("--to"));
    EXPECT_EQ(parsed.Operands(), std::vector<std::string>{"w"});
}

TEST(AdminUsageText, ColumnsAndWrapsFromTheDeclarations) {
    // No function to run is needed: the usage text comes from the declaration alone.
    const Command shortVerb{"a",
                            "a summary that is long enough to go past the width of ninety "
                            "columns, and so wraps",
                            {{"--x", "N", Need::Optional, false, ""}},
                            {{"FILE"}},
                            nullptr};
    // Long enough to break twice. The first line is 45 columns, and the group with its space would
    // add 47, giving 92, past the 90 allowed. The second is 71 and would reach 92 with the
    // repeatable flag.
    const Command longVerb{"b long-name",
                           "short",
                           {{"--first-option", "VALUE", Need::Required, false, ""},
                            {"--second-option", "VALUE", Need::OneOf, false, ""},
                            {"--third-option", "VALUE", Need::OneOf, false, ""},
                            {"--fourth-option", "", Need::Optional, true, ""}},
                           {{"KEY", true}},
                           nullptr};
    // The summary starts at column 37. The first 53 characters of the long one fill the line to
    // exactly 90, so "ninety" moves down. A verb whose own line runs past that column gets its
    // summary on a line below.
    EXPECT_EQ(admin::UsageText({&shortVerb, &longVerb}, "footer\n"),
              "usage:\n"
              "  kolt-admin a [--x N] FILE          a summary that is long enough to go past the "
              "width of\n"
              "                                     ninety columns, and so wraps\n"
              "  kolt-admin b long-name --first-option VALUE\n"
              "                         (--second-option VALUE | --third-option VALUE)\n"
              "                         [--fourth-option]... [KEY]\n"
              "                                     short\n"
              "footer\n");
    // The usage line here is 80 columns after [--cc NAME]...; " [--urgent]" would make it 91, so
    // it moves to the next line.
    EXPECT_EQ(admin::CommandHelp(kSend),
              "usage: kolt-admin mail send --to NAME (--text TEXT | --file FILE) [--cc NAME]...\n"
              "                         [--urgent] [SUBJECT]\n"
              "send a letter\n"
              "  --to NAME              the addressee\n"
              "  --text TEXT            what it says\n"
              "  --file FILE            or a file of it\n"
              "  --cc NAME              a copy to NAME\n"
              "  --urgent               sent first\n");
}

// kolt-admin's own verbs: each reachable by its name and shown in the usage
// text within the width, each option with its help.
TEST(AdminUsageText, EveryVerbOfTheListIsShownAndReachable) {
    // The list kolt-admin itself uses, with an empty footer, so the width check covers only text
    // made from the declarations.
    const auto& list = admin::AdminCommandList();
    const CommandSet commands(list, "");
    const std::string usage = commands.Usage();
    std::istringstream lines(usage);
    // The size is in bytes, so a letter outside ASCII in a summary would count as more than one
    // column.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 90u) << line;
    std::set<std::string> names;
    for (const Command* command : list) {
        SCOPED_TRACE(command->name);
        EXPECT_TRUE(names.insert(command->name).second) << "declared twice";
        // The leading line end ties the match to the start of an entry, so a verb mentioned inside
        // some summary is not taken for its own entry.
        const size_t entry = usage.find("\n  kolt-admin " + command->name);
        ASSERT_NE(entry, std::string::npos);
        // 14 is the length of the searched prefix: the line end, two spaces, the ten letters of
        // kolt-admin and a space. The character after the name must end the word, or a verb "a"
        // would pass by finding the entry of "ab".
        const char after = usage[entry + 14 + command->name.size()];
        EXPECT_TRUE(after == ' ' || after == '\n') << after;
        for (const auto& option : command->options)
            EXPECT_FALSE(option.help.empty()) << option.name;

        // Splits a name such as "mail send" into separate words, as a shell would hand them over,
        // and asks for its help. This shows that the verb can be found without running what it
        // does.
        std::vector<std::string> args{"help"};
        std::istringstream words(command->name);
        for (std::string word; words >> word;)
            args.push_back(word);
        std::ostringstream out, err;
        MemoryRegistry registry;
        std::istringstream in;
        EXPECT_EQ(commands.Run(args, out, err, in, registry), 0) << err.str();
        EXPECT_EQ(out.str(), admin::CommandHelp(*command));
    }
}

TEST(AdminCommandSet, FindsTheVerbOrSaysWhyNot) {
    // The set is given the addresses of the declarations at the top. Their order shows in the
    // messages: send comes before read in "mail needs send or read".
    const CommandSet commands({&kSend, &kRead, &kHash}, "footer\n");
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;  // whole
        // The same form serves three sources of error: the search for the verb, the parser, and
        // the verb itself, as with "--since wants a time", which the function of kRead returns
        // through Usage.
        std::string why;  // the first line of the error, without the program's name
    } cases[] = {
        {{"mail", "send", "--to", "anna", "--text", "t"}, 0, "sent to anna\n", ""},
        {{"hash", "--x"}, 0, "hash of --x\n", ""},
        {{}, 2, "", "no command"},
        {{"post"}, 2, "", "unknown command 'post'"},
        {{"mail"}, 2, "", "mail needs send or read"},
        {{"mail", "delete"}, 2, "", "unknown mail command 'delete'"},
        {{"mail", "send"}, 2, "", "mail send needs --to NAME"},
        {{"mail", "read"}, 2, "", "--since wants a time"},
        {{"help"}, 0, commands.Usage(), ""},
        {{"--help"}, 0, commands.Usage(), ""},
        {{"help", "mail", "read"}, 0, admin::CommandHelp(kRead), ""},
        {{"help", "mail"}, 2, "", "mail needs send or read"},
        {{"help", "mail", "read", "more"}, 2, "", "unknown mail read command 'more'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "nothing" : c.args[0] + " ...");
        std::ostringstream out, err;
        // A registry and an input stream are required by Run, though none of these verbs reads
        // them; new ones per row keep the rows apart.
        MemoryRegistry registry;
        std::istringstream in;
        EXPECT_EQ(commands.Run(c.args, out, err, in, registry), c.code);
        EXPECT_EQ(out.str(), c.out);
        // Bad usage: why, then the usage text.
        EXPECT_EQ(err.str(), c.why.empty() ? "" : "kolt-admin: " + c.why + "\n" + commands.Usage());
    }
}

}  // namespace
}  // namespace kolt::test
