/*
 * Saves bytes under a temporary name and renames the result into place, reporting success only
 * when both steps worked.
 */
#include "commands/OutputFile.h"

#include <filesystem>
#include <fstream>

namespace kolt::admin {

bool WriteOutputFile(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".partial";
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is tested after close because buffered bytes may fail to reach the disk only
    // then.
    file.close();
    std::error_code ec;
    bool written = static_cast<bool>(file);
    if (written) {
        std::filesystem::rename(partial, path, ec);
        written = !ec;
    }
    if (!written)
        std::filesystem::remove(partial, ec);
    return written;
}

}  // namespace kolt::admin
