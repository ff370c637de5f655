#include <gtest/gtest.h>

#include "platform/Cp1251.h"

namespace kolt {
namespace {

// The UTF-16 forms agree with the UTF-8 ones for every byte, and come back;
// 0x98, which has no character, stands for U+0098 as in Windows' own table.
TEST(Cp1251Utf16, EveryByteAndBack) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::u16string wide = Cp1251ToUtf16(byte);
        ASSERT_EQ(wide.size(), 1u);
        if (b == 0x98)
            EXPECT_EQ(wide[0], u'\u0098');
        else
            EXPECT_EQ(Utf16ToUtf8(wide), Cp1251ToUtf8(byte));
        std::string back;
        ASSERT_TRUE(Utf16ToCp1251(wide, back));
        EXPECT_EQ(back, byte);
    }
}

TEST(Cp1251Utf16, TextsWithoutAForm) {
    const struct {
        std::u16string wide;
        bool ok;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {u"Дежурный 1", true, "\xC4\xE5\xE6\xF3\xF0\xED\xFB\xE9 1", "Дежурный 1"},
        {std::u16string(u"a\0b", 3), true, std::string("a\0b", 3), std::string("a\0b", 3)},
        {u"", true, "", ""},
        {u"日本", false, "", "日本"},
        {u"\U0001D11E", false, "", "\U0001D11E"},  // a surrogate pair
        {u"\xD800"
         u"a",
         false, "",
         "\xEF\xBF\xBD"
         "a"},  // an unpaired surrogate
        {u"\xFFFD", false, "", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out = "kept";
        EXPECT_EQ(Utf16ToCp1251(c.wide, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.bytes : "kept") << "unchanged when refused";
        EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
    }
}

}  // namespace
}  // namespace kolt
