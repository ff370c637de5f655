/*
 * Converts text between CP1251, UTF-8 and UTF-16, one code point at a time. Each conversion pairs
 * a reader (CodePoint, NextCodePoint, NextUtf16) with a writer (ByteOf, AppendUtf8, AppendUtf16),
 * so the rules of each encoding sit in one place. Conversions to CP1251 fail on the first
 * character they cannot map, while the others replace bad input and carry on. The byte 0x98 has no
 * entry in the table, and each caller settles its meaning for itself.
 */
#include "platform/Cp1251.h"

#include <cstddef>

namespace kolt {

namespace {

// Code points of the bytes 0x80..0xBF; 0 where the code page has no
// character (0x98). 0xC0..0xFF are U+0410..U+044F in order.
constexpr char32_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};
constexpr char32_t kCyrillicA = 0x0410;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kSoftHyphen = 0x00AD;

// Returns 0 both for byte 0 and for 0x98, so callers must look at the byte to tell them apart.
// Byte 0xE0 gives 0x0410 + 0x20 = U+0430.
char32_t CodePoint(uint8_t byte) {
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return kCyrillicA + (byte - 0xC0);
    return kUpperHalf[byte - 0x80];
}

// The byte of a code point, or -1.
int ByteOf(char32_t c) {
    if (c < 0x80)
        return static_cast<int>(c);
    if (c >= kCyrillicA && c < kCyrillicA + 64)
        return static_cast<int>(0xC0 + (c - kCyrillicA));
    // The reverse search through the table: U+2116 is found at index 0x39 and gives byte 0xB9.
    for (int i = 0; i < 64; ++i) {
        if (kUpperHalf[i] == c && c != 0)
            return 0x80 + i;
    }
    return -1;
}

// Each further byte carries six bits. U+0416 takes two: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 =
// 0x96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next code point of well-formed UTF-8 at i (advanced), or false.
bool NextCodePoint(const std::string& s, size_t& i, char32_t& c) {
    // i must be below s.size() on entry. It moves only on success, so after a failure the caller
    // decides how far to step.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    size_t extra;
    char32_t min;
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    }
    if ((b0 & 0xE0) == 0xC0) {
        c = b0 & 0x1F, extra = 1, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        c = b0 & 0x0F, extra = 2, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        c = b0 & 0x07, extra = 3, min = 0x10000;
    } else {
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        // The bound is checked first, so a sequence cut off by the end of the text fails without
        // reading past it.
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // min refuses characters written longer than needed: C0 80 decodes to 0, below 0x80.
    // Surrogates and values above U+10FFFF are no valid UTF-8 either.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    i += extra + 1;
    return true;
}

}  // namespace

bool Utf8ToCp1251(const std::string& utf8, std::string& out) {
    // Built apart from out, which keeps its old content when the conversion fails.
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        if (!NextCodePoint(utf8, i, c))
            return false;
        const int b = ByteOf(c);
        if (b < 0)
            return false;
        bytes += static_cast<char>(b);
    }
    out = std::move(bytes);
    return true;
}

std::string Cp1251ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        const char32_t c = CodePoint(b);
        // The test on the byte keeps a real NUL as U+0000; only 0x98 becomes the replacement.
        AppendUtf8(out, b >= 0x80 && c == 0 ? kReplacement : c);
    }
    return out;
}

std::string Cp1251ByteToUtf8(uint8_t byte) {
    if (byte < 0x80)
        return std::string(1, static_cast<char>(byte));
    const char32_t c = CodePoint(byte);
    if (c == 0 || c == kSoftHyphen)  // no character, or none that shows
        return {};
    std::string out;
    AppendUtf8(out, c);
    return out;
}

// UTF-16 conversions.

namespace {

constexpr uint8_t kUnassigned = 0x98;

// The next code point of UTF-16 at i (advanced); false for an unpaired
// surrogate (i advanced past it).
bool NextUtf16(const std::u16string& s, size_t& i, char32_t& c) {
    const char16_t u = s[i++];
    if (u < 0xD800 || u > 0xDFFF) {
        c = u;
        return true;
    }
    if (u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i++] - 0xDC00);
        return true;
    }
    return false;
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

bool Utf16ToCp1251(const std::u16string& text, std::string& out) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        if (!NextUtf16(text, i, c))
            return false;
        // ByteOf finds no byte for U+0098, so the pair is matched here before asking it.
        const int b = c == kUnassigned ? kUnassigned : ByteOf(c);
        if (b < 0)
            return false;
        bytes += static_cast<char>(b);
    }
    out = std::move(bytes);
    return true;
}

std::u16string Cp1251ToUtf16(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // Without the exception 0x98 would come out as U+0000 and be lost among real NULs on the way
    // back.
    for (unsigned char b : bytes)
        out += static_cast<char16_t>(b == kUnassigned ? kUnassigned : CodePoint(b));
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        // NextUtf16 moves i even when it fails, so the loop always ends.
        AppendUtf8(out, NextUtf16(text, i, c) ? c : kReplacement);
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        if (!NextCodePoint(utf8, i, c)) {
            c = kReplacement;
            // Steps a single byte, so E2 82 41 becomes two replacements followed by "A".
            ++i;
        }
        AppendUtf16(out, c);
    }
    return out;
}

}  // namespace kolt
