#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kolt {

// Five 32-bit words H0..H4. The byte form (what the access manager and the
// password cache take) is H0 first, each word least significant byte first.
struct PasswordDigest {
    static constexpr size_t kSize = 20;  // bytes of the byte form
    uint32_t words[5] = {};

    std::array<uint8_t, kSize> Bytes() const;
    static PasswordDigest FromBytes(const uint8_t* bytes);  // kSize bytes
    // The byte form as 40 hex digits, and back (false unless 40 hex digits).
    std::string ToHex() const;
    static bool FromHex(const std::string& hex, PasswordDigest& out);
    bool operator==(const PasswordDigest&) const = default;
};

}  // namespace kolt
