#include "platform/FileIdentity.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kolt {

bool FileIdentity::Of(const std::string& path, FileIdentity& out) {
#ifndef _WIN32
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    return true;
#else
    (void)path;
    (void)out;
    return false;  // not asked: an open journal there is neither deleted nor renamed over
#endif
}

}  // namespace kolt
