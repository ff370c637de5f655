// What the Basic authentication tests share: a header, a bcrypt hash.
#pragma once

#include <QByteArray>
#include <string>

#include "support/BcryptSecret.h"

namespace kolt::test {

inline std::string Header(const QByteArray& scheme, const QByteArray& pair) {
    return (scheme + " " + pair.toBase64()).toStdString();
}

// A hash of that prefix and cost, otherwise well-formed.
inline std::string HashOf(const std::string& prefix, const std::string& cost) {
    return prefix + cost + std::string(kS3cretHash).substr(6);
}

}  // namespace kolt::test
