#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "access/PasswordDigest.h"

namespace kolt {

// An empty, stateless helper the cryptographer carries.
class Crc6 {
public:
    virtual ~Crc6() = default;
};

// The operators' password digest: SHA-1 (FIPS 180-1) but for the empty input
// (the initial words, no block), a last part of exactly 56 bytes (one block,
// the 32-bit bit length in bytes 60..63) and the byte form of the result.
class CCryptographer {
public:
    virtual ~CCryptographer() = default;

    // Hashes the bytes before the terminating NUL, as unsigned bytes.
    void HashString(const char* text, PasswordDigest& out) const;
    void HashBytes(const uint8_t* data, size_t length, PasswordDigest& out) const;

    // The FIPS 180-1 compression of one 64-byte block into h.
    static void Compress(uint32_t h[5], const uint8_t block[64]);

private:
    Crc6 crc;
};

// The digest of a password given as single-byte (CP1251) characters.
void ComputePasswordDigest(const std::string& password, PasswordDigest& out);

}  // namespace kolt
