#pragma once

#include <string>

namespace kolt {

// Files that hold secrets: password digests, station passwords.
// A new file is created readable and writable by its owner only, in folders
// only the owner can enter. An existing file or folder keeps its mode.
void CreatePrivately(const std::string& file);
// True when users other than the owner may read or write the file.
bool OthersCanAccess(const std::string& file);

}  // namespace kolt
