#include <gtest/gtest.h>

#include <QStringDecoder>

#include "platform/Cp1251.h"

namespace kolt {
namespace {

// Our table against Qt's own windows-1251 codec, byte by byte.
TEST(Cp1251, EveryByteAsQtDecodesItAndBack) {
    QStringDecoder qt("windows-1251");
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string ours = Cp1251ToUtf8(byte);
        if (b == 0x98) {
            EXPECT_EQ(ours, "\xEF\xBF\xBD") << "no character: U+FFFD";
            EXPECT_EQ(Cp1251ByteToUtf8(0x98), "");
            continue;
        }
        EXPECT_EQ(QString::fromStdString(ours), qt(QByteArray(byte.data(), 1)));
        std::string back;
        ASSERT_TRUE(Utf8ToCp1251(ours, back));
        EXPECT_EQ(back, byte);
    }
}

TEST(Cp1251, TextsWithoutAFormAndBrokenUtf8AreRefused) {
    const struct {
        const char* utf8;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"Пароль", true, "\xCF\xE0\xF0\xEE\xEB\xFC"},
        {"€ № ё", true, "\x88 \xB9 \xB8"},
        {"", true, ""},
        {"日本", false, ""},
        {"\xF0\x9D\x84\x9E", false, ""},  // U+1D11E
        {"\xC3", false, ""},              // cut short
        {"\xC0\x80", false, ""},          // overlong NUL
        {"\xED\xA0\x80", false, ""},      // a surrogate
        {"\xF4\x90\x80\x80", false, ""},  // beyond U+10FFFF
        {"a\x80", false, ""},             // a lone continuation byte
        {"\xC2\x98", false, ""},          // U+0098: the byte 0x98 has no character
    };
    for (const auto& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(Utf8ToCp1251(c.utf8, out), c.ok) << c.utf8;
        EXPECT_EQ(out, c.ok ? c.bytes : "unchanged") << c.utf8;
    }
}

}  // namespace
}  // namespace kolt
