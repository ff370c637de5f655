/*
 * Converts the digest between its five words, its 20-byte form and hex text; the hex functions go
 * through the byte form, so the byte order is fixed in Bytes and FromBytes alone.
 */
#include "access/PasswordDigest.h"

#include "platform/TextCodec.h"

namespace kolt {

std::array<uint8_t, PasswordDigest::kSize> PasswordDigest::Bytes() const {
    std::array<uint8_t, kSize> out{};
    for (int w = 0; w < 5; ++w) {
        // The word 0x67452301 becomes the bytes 01 23 45 67.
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
    const auto bytes = Bytes();
    return TextCodec::Hex(bytes.data(), bytes.size());
}

bool PasswordDigest::FromHex(const std::string& hex, PasswordDigest& out) {
    std::vector<uint8_t> bytes;
    // FromBytes reads 20 bytes unchecked, so the length is tested first; on failure out is
    // untouched.
    if (hex.size() != 2 * kSize || !TextCodec::FromHex(hex, bytes))
        return false;
    out = FromBytes(bytes.data());
    return true;
}

}  // namespace kolt
