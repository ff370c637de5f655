#pragma once

#include <cstdint>
#include <string>

namespace kolt {

// Which file a name stands for: the same identity at two times is the same
// file, not one deleted and made anew or another renamed over it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;

    // The file at path now (symbolic links followed); false when there is
    // none or the system does not say.
    static bool Of(const std::string& path, FileIdentity& out);
};

}  // namespace kolt
