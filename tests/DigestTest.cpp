/*
 * Checks the password digest against two references: Qt's SHA-1 for ordinary lengths, and a
 * hand-padded last block for lengths that leave 56 bytes after the whole blocks, where the digest
 * differs from SHA-1. Ours wraps the function under test, Standard and LastPartOf56 compute the
 * expected values, and Input supplies repeatable text. The byte and hex forms are then checked in
 * both directions.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "access/CCryptographer.h"

namespace kolt {
namespace {

// Steps through the alphabet by 7, giving "ahov" and so on. The text depends only on the length,
// so a failure can be repeated from the length in its message.
std::string Input(size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s.push_back(static_cast<char>('a' + (i * 7) % 26));
    return s;
}

// Standard SHA-1 as five words (each read most significant byte first).
PasswordDigest Standard(const std::string& data) {
    const QByteArray h = QCryptographicHash::hash(
        QByteArray(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Sha1);
    PasswordDigest d;
    for (int w = 0; w < 5; ++w) {
        d.words[w] = 0;
        // The cast to an unsigned byte keeps a value such as 0xA9 from being sign-extended and
        // overwriting the bytes already shifted in.
        for (int b = 0; b < 4; ++b)
            d.words[w] = d.words[w] << 8 | static_cast<uint8_t>(h[4 * w + b]);
    }
    return d;
}

// The whole blocks, then one hand-built last block: 56 data bytes, 0x80 at
// byte 56, and the 32-bit bit length in bytes 60..63.
PasswordDigest LastPartOf56(const std::string& data) {
    // These are SHA-1's standard starting words.
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    // Needs a length that is 56 more than a multiple of 64: 56, 120 and 184 give 0, 64 and 128
    // bytes of whole blocks. A shorter input would wrap around.
    const size_t whole = data.size() - 56;
    for (size_t at = 0; at < whole; at += 64) {
        CCryptographer::Compress(h, reinterpret_cast<const uint8_t*>(data.data()) + at);
    }
    uint8_t block[64] = {};
    std::memcpy(block, data.data() + whole, 56);
    block[56] = 0x80;
    // For 56 bytes this is 448, or 0x1C0, so bytes 62 and 63 become 01 and C0. Bytes 57 to 59 stay
    // zero from the initialisation.
    const uint32_t bits = static_cast<uint32_t>(data.size() * 8);
    block[60] = static_cast<uint8_t>(bits >> 24);
    block[61] = static_cast<uint8_t>(bits >> 16);
    block[62] = static_cast<uint8_t>(bits >> 8);
    block[63] = static_cast<uint8_t>(bits);
    CCryptographer::Compress(h, block);
    PasswordDigest d;
    std::memcpy(d.words, h, sizeof h);
    return d;
}

PasswordDigest Ours(const std::string& data) {
    PasswordDigest d;
    ComputePasswordDigest(data, d);
    return d;
}

TEST(PasswordDigestAlgorithm, VectorsAgainstReferences) {
    const std::string cyrillic = "\xCF\xE0\xF0\xEE\xEB\xFC\xB8\xA8";  // "Пароль" ё Ё in CP1251
    // The lengths sit around the padding limits: 55 is the longest tail that fits one block with
    // its padding, 57 and 63 need a second block, 64 leaves no tail, and 119 and 121 repeat this
    // one block later.
    std::vector<std::string> standard{"abc",      cyrillic,   Input(1),   Input(55),
                                      Input(57),  Input(63),  Input(64),  Input(65),
                                      Input(119), Input(121), Input(1000)};
    for (const auto& s : standard) {
        EXPECT_EQ(Ours(s), Standard(s)) << "length " << s.size();
    }
    for (size_t n : {56u, 120u, 184u}) {
        const std::string s = Input(n);
        EXPECT_EQ(Ours(s), LastPartOf56(s)) << n;
        // Pins the difference as well: replacing the algorithm with plain SHA-1 would fail here.
        EXPECT_NE(Ours(s), Standard(s)) << n;
    }
    const PasswordDigest abc = Ours("abc");
    EXPECT_EQ(abc.words[0], 0xA9993E36u);
    EXPECT_EQ(abc.words[4], 0x9CD0D89Du);
    const auto bytes = abc.Bytes();
    // Bytes() writes each word lowest byte first, so 0xA9993E36 becomes 36 3E 99 A9. Plain SHA-1
    // output has the opposite order within each word.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x36, 0x3E, 0x99, 0xA9, 0x6A, 0x81, 0x06, 0x47}));
}

TEST(PasswordDigestAlgorithm, EmptyInputAndByteForm) {
    const auto bytes = Ours("").Bytes();
    // The expected bytes are the five starting words, lowest byte first: 0x67452301 gives 01 23 45
    // 67.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC,
                                    0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0xF0, 0xE1, 0xD2, 0xC3}));
    EXPECT_EQ(PasswordDigest::FromBytes(bytes.data()), Ours(""));
    PasswordDigest parsed;
    EXPECT_TRUE(PasswordDigest::FromHex(Ours("abc").ToHex(), parsed));
    EXPECT_EQ(parsed, Ours("abc"));
    EXPECT_EQ(Ours("abc").ToHex(), "363e99a96a81064771253eba6cc250789dd8d09c");
    // FromHex wants exactly 40 hex digits: among these are 39 digits, 41 digits, and 40 characters
    // with a "z".
    for (const std::string bad : {"", "363e99a96a81064771253eba6cc250789dd8d09",
                                  "363e99a96a81064771253eba6cc250789dd8d09cc",
                                  "363e99a96a81064771253eba6cc250789dd8d0zc"}) {
        EXPECT_FALSE(PasswordDigest::FromHex(bad, parsed)) << bad;
    }
    // Hashes twice with one object, which would give different results if the state were not
    // started anew.
    CCryptographer c;
    PasswordDigest first, second;
    c.HashString("12345678", first);
    c.HashString("12345678", second);
    EXPECT_EQ(first, second) << "nothing carries over between calls";
}

}  // namespace
}  // namespace kolt
