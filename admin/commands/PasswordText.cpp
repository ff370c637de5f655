/*
 * Converts a typed password to CP1251 and digests those bytes, leaving out untouched when the
 * conversion fails.
 */
#include "commands/PasswordText.h"

#include "access/CCryptographer.h"
#include "platform/Cp1251.h"

namespace kolt::admin {

bool PasswordDigestOf(const std::string& typed, PasswordDigest& out) {
    std::string bytes;
    if (!Utf8ToCp1251(typed, bytes))
        return false;
    ComputePasswordDigest(bytes, out);
    return true;
}

}  // namespace kolt::admin
