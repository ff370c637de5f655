#pragma once

namespace kolt::test {

// A bcrypt hash of "s3cret" (cost 10), as htpasswd -B makes them.
inline constexpr char kSecretHash[] =
    "$2b$10$.Peo.JzEdiEdTHfjSq2bwuq2W0Ph5BYQ96uXisOO1f25zHmNqiv2e";
inline constexpr const auto& kS3cretHash = kSecretHash;

}  // namespace kolt::test
