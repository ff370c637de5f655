#include "platform/PrivateFile.h"

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kolt {

void CreatePrivately(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(file, ec))
        return;
    fs::path missing;
    for (fs::path p = fs::path(file).parent_path(); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
        missing = p;
        if (p == p.parent_path())
            break;
    }
    if (!missing.empty()) {
        fs::create_directories(fs::path(file).parent_path(), ec);
        for (fs::path p = fs::path(file).parent_path(); !p.empty(); p = p.parent_path()) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            if (p == missing || p == p.parent_path())
                break;
        }
    }
#ifndef _WIN32
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
#endif
}

bool OthersCanAccess(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status))
        return false;
    const fs::perms others = fs::perms::group_read | fs::perms::others_read |
                             fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & others) != fs::perms::none;
}

}  // namespace kolt
