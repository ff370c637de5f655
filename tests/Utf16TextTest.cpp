/*
 * Checks the conversions between CP1251, UTF-8 and UTF-16 in both directions. Going to CP1251 can
 * fail, and then reports false; going between the Unicode forms puts U+FFFD in place of what is
 * broken. The tables therefore pair each text with the result of both kinds.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/Cp1251.h"

namespace kolt {
namespace {

// Every byte through UTF-16 and back: the same byte, and the character Qt's
// windows-1251 decoder gives (0x98, which has none, as U+0098).
TEST(Utf16Text, EveryCp1251ByteAndBack) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::u16string wide = Cp1251ToUtf16(byte);
        ASSERT_EQ(wide.size(), 1u);
        if (b == 0x98)
            EXPECT_EQ(wide[0], u'\u0098');
        else
            EXPECT_EQ(QString::fromStdU16String(wide), QString::fromStdString(Cp1251ToUtf8(byte)));
        std::string back = "unchanged";
        ASSERT_TRUE(Utf16ToCp1251(wide, back));
        EXPECT_EQ(back, byte);
    }
}

TEST(Utf16Text, CharactersWithoutAByteAndBrokenUtf16) {
    const struct {
        std::u16string text;
        bool ok;
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {u"Дежурный", true, "\xC4\xE5\xE6\xF3\xF0\xED\xFB\xE9", "Дежурный"},
        {u"€№", true, "\x88\xB9", "€№"},
        {u"", true, "", ""},
        {u"Ä", false, "", "Ä"},
        {u"\U0001D11E", false, "", "\xF0\x9D\x84\x9E"},          // a surrogate pair
        {std::u16string(1, 0xD834), false, "", "\xEF\xBF\xBD"},  // high alone
        {std::u16string{0xDD1E, u'a'}, false, "",
         "\xEF\xBF\xBD"
         "a"},  // low alone
    };
    for (const auto& c : cases) {
        // The starting text shows whether the output was touched: a failed conversion must leave
        // it as it was, while the empty text succeeds and must replace it with nothing.
        std::string out = "unchanged";
        EXPECT_EQ(Utf16ToCp1251(c.text, out), c.ok) << c.utf8;
        EXPECT_EQ(out, c.ok ? c.bytes : "unchanged") << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.text), c.utf8);
    }
}

// The number of replacements matters: the sequence cut short gives one U+FFFD, but the overlong
// pair gives two and the encoded surrogate three, one for each byte.
TEST(Utf16Text, Utf8ToUtf16ReplacesWhatIsBroken) {
    EXPECT_EQ(Utf8ToUtf16("Кириллица \xF0\x9D\x84\x9E"), u"Кириллица \U0001D11E");
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD") << "cut short";
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80z"), u"\uFFFD\uFFFDz") << "overlong";
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD") << "a surrogate";
}

}  // namespace
}  // namespace kolt
