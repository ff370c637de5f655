#include "access/PasswordDigest.h"

namespace kolt {

std::array<uint8_t, 20> PasswordDigest::Bytes() const {
    std::array<uint8_t, 20> out{};
    for (int w = 0; w < 5; ++w) {
        for (int b = 0; b < 4; ++b)
            out[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    return out;
}

PasswordDigest PasswordDigest::FromBytes(const uint8_t* bytes) {
    PasswordDigest d;
    for (int w = 0; w < 5; ++w) {
        d.words[w] = 0;
        for (int b = 0; b < 4; ++b)
            d.words[w] |= static_cast<uint32_t>(bytes[4 * w + b]) << (8 * b);
    }
    return d;
}

std::string PasswordDigest::ToHex() const {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : Bytes()) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool PasswordDigest::FromHex(const std::string& hex, PasswordDigest& out) {
    if (hex.size() != 40) {
        return false;
    }
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) {
        const int hi = digit(hex[2 * i]);
        const int lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    out = FromBytes(bytes);
    return true;
}

}  // namespace kolt
