/*
 * Checks how a command line is split into tokens, how /O and /P values are taken from them, and
 * that JoinArguments quotes arguments so that parsing restores them.
 */
#include <gtest/gtest.h>

#include "monitor/CommandLine.h"

namespace kolt {
namespace {

TEST(CommandLine, OptionsOAndP) {
    // Either slash starts an option, a hyphen does not, and the letters are case-sensitive. The
    // last value given wins, and an unclosed quote runs to the end of the line.
    const struct {
        const char* line;
        const char* o;
        const char* p;
    } cases[] = {
        {"/ODuty1 /P12345678", "Duty1", "12345678"},
        {"\\ODuty1 \\P12345678", "Duty1", "12345678"},
        {"/O /P12345678", "", "12345678"},  // a token of just /O is ignored
        {"\"/ONight shift\" /Pabc", "Night shift", "abc"},
        {"/oDuty1 /pabc", "", ""},
        {"/OFirst /OSecond", "Second", ""},
        {"   /OA    /PB   ", "A", "B"},
        {"kolt /Xabc /O", "", ""},
        {"\"/Ounterminated", "unterminated", ""},
        {"\"\" /Ox", "x", ""},
        {"", "", ""},
        {"-ODuty /P-", "", "-"},
    };
    for (const auto& c : cases) {
        std::string o, p;
        ParseCommandLine(c.line, o, p);
        EXPECT_EQ(o, c.o) << c.line;
        EXPECT_EQ(p, c.p) << c.line;
    }
}

TEST(CommandLine, ArgumentsWithBlanksStayOneToken) {
    const std::vector<std::string> args{"/ONight shift", "/Pab cd", "plain"};
    EXPECT_EQ(JoinArguments(args), "\"/ONight shift\" \"/Pab cd\" plain");
    std::string o, p;
    ParseCommandLine(JoinArguments(args), o, p);
    EXPECT_EQ(o, "Night shift");
    EXPECT_EQ(p, "ab cd");
}

}  // namespace
}  // namespace kolt
