#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kolt {

// The one hex form, number parser, printf form and JSON string form of the
// program and its tools.
class TextCodec {
public:
    // Bytes as lower-case hex digits, two per byte.
    static std::string Hex(const uint8_t* data, size_t length);
    static std::string Hex(const std::vector<uint8_t>& bytes) {
        return Hex(bytes.data(), bytes.size());
    }
    // The value of one hex digit (either case), or -1.
    static int HexDigit(char c);
    // Exactly 2·n hex digits as n bytes; false (out unchanged) otherwise.
    static bool FromHex(const std::string& hex, std::vector<uint8_t>& out);

    // Decimal digits, with a leading '-' only when lo < 0, within lo..hi;
    // nothing else, no blanks. False (out unchanged) otherwise.
    static bool ParseNumber(const std::string& text, long long lo, long long hi, long long& out);
    template <typename T>
    static bool ParseNumber(const std::string& text, long long lo, long long hi, T& out) {
        long long value = 0;
        if (!ParseNumber(text, lo, hi, value))
            return false;
        out = static_cast<T>(value);
        return true;
    }

    // printf's text for format and args, whatever its length.
    template <typename... Args>
    static std::string Format(const char* format, Args... args) {
        const int n = std::snprintf(nullptr, 0, format, args...);
        std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
        std::snprintf(out.data(), out.size() + 1, format, args...);
        return out;
    }

    // text as a quoted JSON string: quotes, backslashes and control
    // characters escaped (LF, CR, tab by their letters). With bytes, text
    // need not be UTF-8: every control character and every byte from 0x7F
    // up is written as \u00XX.
    static std::string JsonString(const std::string& text, bool bytes = false);

    // text as valid UTF-8: every byte of an ill-formed sequence (overlong,
    // surrogate, past U+10FFFF, cut short) becomes U+FFFD; the rest, control
    // characters too, as it is.
    static std::string ValidUtf8(const std::string& text);

    // Appends c's escape when it is a backslash ("\\") or a control character
    // (below 0x20, and 0x7F: "\xHH"); false, nothing appended, otherwise.
    static bool AppendEscape(unsigned char c, std::string& out);
    // text, as a log line shows outside text: every byte AppendEscape escapes
    // escaped, and the bytes of UTF-8's control characters (U+0080..U+009F)
    // and line separators (U+2028, U+2029); other text as it is. One line
    // whatever the text holds.
    static std::string EscapeControls(const std::string& text);

    // Base64 text (the standard alphabet, with its '=' padding) as bytes;
    // false (out unchanged) on anything else.
    static bool FromBase64(const std::string& text, std::string& out);
};

}  // namespace kolt
