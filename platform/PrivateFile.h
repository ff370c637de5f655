#pragma once

#include <cstddef>
#include <string>

namespace kolt {

// Files that hold secrets: password digests, station passwords.
// A new file is created readable and writable by its owner only, in folders
// only the owner can enter. An existing file or folder keeps its mode.
void CreatePrivately(const std::string& file);
// True when users other than the owner may read or write the file.
bool OthersCanAccess(const std::string& file);

enum class FileStart { Read, NotRegular, Unreadable };
// At most maxBytes from the start of a regular file (symbolic links
// followed) into text; a device, a pipe or a folder is refused unread.
FileStart ReadFileStart(const std::string& file, size_t maxBytes, std::string& text);
// A regular file whole, when it holds at most maxBytes; false otherwise.
bool ReadWholeFile(const std::string& file, size_t maxBytes, std::string& text);

}  // namespace kolt
