/*
 * Turns bytes, numbers and text into printable forms and parses some of them back. The parsers
 * build their result in a local and assign it to the output only once the whole input has passed,
 * so a failed call leaves the caller's value alone. The log escaping is built from AppendEscape
 * for single bytes and WideControlAt for multi-byte characters, both ending in Hex. There is no
 * shared state.
 */
#include "platform/TextCodec.h"

namespace kolt {

std::string TextCodec::Hex(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        // High half first: 0xA7 gives 'a', then '7'.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

int TextCodec::HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool TextCodec::FromHex(const std::string& hex, std::vector<uint8_t>& out) {
    if (hex.size() % 2 != 0)
        return false;
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigit(hex[2 * i]);
        const int lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // "7f" gives 7 * 16 + 15 = 127.
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    out = std::move(bytes);
    return true;
}

bool TextCodec::ParseNumber(const std::string& text, long long lo, long long hi, long long& out) {
    size_t at = 0;
    // When lo is 0 or more the '-' is not consumed here, so the digit check below refuses it.
    const bool negative = !text.empty() && text[0] == '-' && lo < 0;
    if (negative)
        at = 1;
    // Eighteen digits stay below 10^18 and fit a long long, so the sum below cannot overflow.
    // Leading zeros count towards the 18. An empty text or a lone '-' also ends here.
    if (at == text.size() || text.size() - at > 18)
        return false;
    long long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + (text[at] - '0');
    }
    if (negative)
        value = -value;
    if (value < lo || value > hi)
        return false;
    out = value;
    return true;
}

std::string TextCodec::JsonString(const std::string& text, bool bytes) {
    std::string out = "\"";
    // Read as unsigned, or bytes from 0x80 up could be negative and pass for control characters in
    // the test against 0x20.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (!bytes && c == '\n') {
            out += "\\n";
        } else if (!bytes && c == '\r') {
            out += "\\r";
        } else if (!bytes && c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || (bytes && c >= 0x7F)) {
            // The escape takes six characters and a NUL, which fits in eight.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool TextCodec::AppendEscape(unsigned char c, std::string& out) {
    if (c == '\\') {
        out += "\\\\";
        return true;
    }
    if (c >= 0x20 && c != 0x7F)
        return false;
    out += "\\x" + Hex(&c, 1);
    return true;
}

namespace {

// The length of the UTF-8 control character or line separator at i (U+0080
// to U+009F, U+2028, U+2029), 0 for anything else.
size_t WideControlAt(const std::string& text, size_t i) {
    // Reads past i without a check of its own, so each use comes after a test of left.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const size_t left = text.size() - i;
    if (left >= 2 && at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F)
        return 2;
    if (left >= 3 && at(0) == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9))
        return 3;
    return 0;
}

}  // namespace

std::string TextCodec::ValidUtf8(const std::string& text) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        // The length the lead byte announces. Continuation bytes (0x80 to 0xBF) get 0, as do 0xC0
        // and 0xC1, which could only start overlong forms, and bytes from 0xF5, which would pass
        // U+10FFFF.
        size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        // The lead byte's payload bits, to which each continuation byte adds six: E2 80 A8 goes
        // 0x2, 0x80, 0x2028.
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; len != 0 && k < len; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                len = 0;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms and surrogates show only in the decoded value: E0 80 80 has the right
        // shape but decodes to 0, below 0x800.
        const bool wellFormed = len != 0 &&
                                !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
                                !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!wellFormed) {
            out += kReplacement;
            ++i;  // the next byte may begin a sequence of its own
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

std::string TextCodec::EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Tested before AppendEscape, which sees one byte at a time and would let the lead byte
        // 0xC2 or 0xE2 through as ordinary text.
        if (const size_t wide = WideControlAt(text, i); wide > 0) {
            for (size_t k = 0; k < wide; ++k)
                out += "\\x" + Hex(reinterpret_cast<const unsigned char*>(&text[i + k]), 1);
            // The loop's own ++i steps over the last byte.
            i += wide - 1;
        } else if (!AppendEscape(c, out)) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool TextCodec::FromBase64(const std::string& text, std::string& out) {
    if (text.size() % 4 != 0)
        return false;
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 4) {
        // Padding is accepted in the last group only; elsewhere '=' has no value and fails the
        // text.
        const bool last = i + 4 == text.size();
        // A '=' in third place counts only when the fourth is one too, so "AB=C" is refused.
        const int pad =
            last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            const int v = k >= 4 - pad ? 0 : value(text[i + k]);
            if (v < 0)
                return false;
            group = group << 6 | static_cast<uint32_t>(v);
        }
        // Each '=' drops one byte from the end: "TWE=" has the values 19, 22, 4 and a 0 for the
        // padding, making 0x4D6100, of which 4D and 61 ("Ma") are kept.
        for (int k = 0; k < 3 - pad; ++k)
            bytes += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
    }
    out = std::move(bytes);
    return true;
}

}  // namespace kolt
