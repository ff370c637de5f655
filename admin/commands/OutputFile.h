#pragma once

#include <string>

namespace kolt::admin {

// Writes bytes beside path and renames the file over it only when complete:
// a failure leaves the old file as it was and nothing beside it. False when
// it could not be written.
bool WriteOutputFile(const std::string& path, const std::string& bytes);

}  // namespace kolt::admin
