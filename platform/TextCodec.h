#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kolt {

// The one hex form and the one number parser of the program and its tools.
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
};

}  // namespace kolt
