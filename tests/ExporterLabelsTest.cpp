#include <gtest/gtest.h>

#include "MetricsText.h"
#include "support/Promtool.h"
#include "support/Scrape.h"

namespace kolt::test {
namespace {

// The sample line of one label of that value.
std::string LineOf(std::string_view value) {
    std::string text;
    MetricsText out([&](std::string_view part) {
        text += part;
        return true;
    });
    out.Sample("m", {{"l", value}}, 1);
    out.Finish();
    return text;
}

// Every label value comes out as valid UTF-8 without control characters:
// what is UTF-8 stays, anything else is U+FFFD.
TEST(ExporterLabels, LabelValuesAreValidUtf8WithoutControls) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"узел №5", "узел №5"},
        {"€ ‰ 𝄞", "€ ‰ 𝄞"},        // 3 and 4 bytes
        {"\xC2\xA0", "\xC2\xA0"},  // U+00A0, the first after C1
        {"back\\ \"q\" line\nend", "back\\\\ \\\"q\\\" line\\nend"},
        {"\xF3\xE7\xE5\xEB", r + r + r + r},  // CP1251 bytes
        {"tab\tcr\rnul" + std::string(1, '\0') + "esc\x1B" + "del\x7F",
         "tab" + r + "cr" + r + "nul" + r + "esc" + r + "del" + r},
        {"\xC2\x85", r},                      // U+0085, a C1 control
        {"\xC0\xAF", r + r},                  // an overlong '/'
        {"\xE0\x80\xAF", r + r + r},          // an overlong '/' in 3
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xD1", r},                          // cut short at the end
        {"\xD1x", r + "x"},                   // cut short before ASCII
        {"\xE2\x82", r + r},                  // a 3-byte one cut short
        {"\x80\xBF", r + r},                  // stray continuations
        {"\xFF\xFE", r + r},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineOf(c.value), "m{l=\"" + c.written + "\"} 1\n") << c.value;
    // A line of replacements longer than the buffer still fits its room.
    std::string text;
    MetricsText small(
        [&](std::string_view part) {
            text += part;
            return true;
        },
        16);
    small.Sample("m", {{"l", std::string(40, '\x01')}}, 1);
    small.Finish();
    std::string all;
    for (int i = 0; i < 40; ++i)
        all += r;
    EXPECT_EQ(text, "m{l=\"" + all + "\"} 1\n");
}

}  // namespace
}  // namespace kolt::test
