/*
 * Computes the five-word password digest. HashString measures the text and passes it to HashBytes,
 * which runs Compress over the full blocks and then over a padded copy of the last part, carrying
 * the state in h from block to block. No state is kept between calls.
 */
#include "access/CCryptographer.h"

#include <cstring>

namespace kolt {

namespace {

constexpr uint32_t kInitial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

uint32_t Rotl(uint32_t x, int n) {
    // n must be 1..31, since a shift by 32 is undefined; the callers here use 1, 5 and 30.
    return (x << n) | (x >> (32 - n));
}

void PutBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

}  // namespace

void CCryptographer::Compress(uint32_t h[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = (static_cast<uint32_t>(block[4 * t]) << 24) |
               (static_cast<uint32_t>(block[4 * t + 1]) << 16) |
               (static_cast<uint32_t>(block[4 * t + 2]) << 8) | block[4 * t + 3];
    }
    for (int t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    // The block's result is added to the state it started from, so blocks must be compressed in
    // order.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void CCryptographer::HashBytes(const uint8_t* data, size_t length, PasswordDigest& out) const {
    uint32_t h[5];
    std::memcpy(h, kInitial, sizeof h);
    // Empty input never touches data, so a null pointer with length 0 is allowed.
    if (length > 0) {
        // Rounded up, and the last part is never empty: 64 bytes are one block with rest 64, 65
        // bytes are two with rest 1.
        const size_t blocks = (length + 63) / 64;
        for (size_t i = 0; i + 1 < blocks; ++i)
            Compress(h, data + 64 * i);
        const size_t rest = length - 64 * (blocks - 1);  // 1..64
        const uint32_t bits = static_cast<uint32_t>(length * 8);
        // The zeros serve as padding and as the upper half of the length field.
        uint8_t area[128] = {};
        std::memcpy(area, data + 64 * (blocks - 1), rest);
        area[rest] = 0x80;
        if (rest <= 56) {
            PutBigEndian(area + 60, bits);
            Compress(h, area);
        } else {
            // With a rest of 60, the 0x80 marker would lie where the length goes in the first
            // block, so the length moves to the end of a second one.
            PutBigEndian(area + 124, bits);
            Compress(h, area);
            Compress(h, area + 64);
        }
    }
    std::memcpy(out.words, h, sizeof h);
}

void CCryptographer::HashString(const char* text, PasswordDigest& out) const {
    // A null text counts as empty and yields the initial words.
    HashBytes(reinterpret_cast<const uint8_t*>(text), text ? std::strlen(text) : 0, out);
}

void ComputePasswordDigest(const std::string& password, PasswordDigest& out) {
    CCryptographer cryptographer;
    cryptographer.HashString(password.c_str(), out);
}

}  // namespace kolt
