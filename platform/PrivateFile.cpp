#include "platform/PrivateFile.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/SystemText.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fstream>
#endif

namespace kolt {

void CreatePrivately(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = PathOf(file);
    if (fs::exists(path, ec))
        return;
    fs::path missing;
    for (fs::path p = path.parent_path(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing = p;
        if (p == p.parent_path())
            break;
    }
    if (!missing.empty()) {
        fs::create_directories(path.parent_path(), ec);
        for (fs::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            if (p == missing || p == p.parent_path())
                break;
        }
    }
#ifndef _WIN32
    // Without O_EXCL: a symbolic link that points nowhere yet is followed, and
    // its target made owner-only as well; an existing file keeps its mode.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
#endif
}

bool OthersCanAccess(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(PathOf(file), ec);
    if (ec || !fs::exists(status))
        return false;
    const fs::perms others = fs::perms::group_read | fs::perms::others_read |
                             fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & others) != fs::perms::none;
}

FileStart ReadFileStart(const std::string& file, size_t maxBytes, std::string& text) {
    std::string read(maxBytes, '\0');
    size_t got = 0;
#ifndef _WIN32
    // A device or a pipe is not even opened: opening one may act (a pipe's
    // writer goes on, a terminal becomes ours). Non-blocking and without a
    // terminal all the same, and the type checked again on the file opened,
    // for a name that changes in between.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return FileStart::NotRegular;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FileStart::Unreadable;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileStart::NotRegular;
    }
    while (got < maxBytes) {
        const ssize_t n = ::read(fd, read.data() + got, maxBytes - got);
        if (n < 0) {
            ::close(fd);
            return FileStart::Unreadable;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
#else
    std::error_code ec;
    const std::filesystem::path path = PathOf(file);
    if (!std::filesystem::is_regular_file(path, ec))
        return ec ? FileStart::Unreadable : FileStart::NotRegular;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FileStart::Unreadable;
    in.read(read.data(), static_cast<std::streamsize>(maxBytes));
    got = static_cast<size_t>(in.gcount());
    if (in.bad())
        return FileStart::Unreadable;
#endif
    read.resize(got);
    text = std::move(read);
    return FileStart::Read;
}

bool ReadWholeFile(const std::string& file, size_t maxBytes, std::string& text) {
    std::string read;
    if (ReadFileStart(file, maxBytes + 1, read) != FileStart::Read || read.size() > maxBytes)
        return false;
    text = std::move(read);
    return true;
}

}  // namespace kolt
