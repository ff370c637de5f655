#pragma once

#include <string>

#include "access/PasswordDigest.h"

namespace kolt::admin {

// The password as the operator types it (UTF-8 here), hashed as CP1251
// bytes; false when it has characters outside CP1251.
bool PasswordDigestOf(const std::string& typed, PasswordDigest& out);

}  // namespace kolt::admin
