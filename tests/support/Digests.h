#pragma once

#include <string>

#include "access/PasswordDigest.h"

namespace kolt::test {

// The password's digest, as the dialog computes it.
inline PasswordDigest Digest(const std::string& password) {
    PasswordDigest d;
    ComputePasswordDigest(password, d);
    return d;
}

}  // namespace kolt::test
