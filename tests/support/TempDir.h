#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace kolt::test {

// A base for the folders of a test that runs a program as another user: the
// temporary folder when every folder on its path lets others through, else
// /tmp (a TMPDIR private to the user, as pam_tmpdir makes it, does not).
inline std::filesystem::path TempBaseOthersCanEnter() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::canonical(fs::temp_directory_path(ec), ec);
    if (ec)
        return "/tmp";
    for (fs::path p = base;; p = p.parent_path()) {
        if ((fs::status(p, ec).permissions() & fs::perms::others_exec) == fs::perms::none)
            return "/tmp";
        if (p == p.parent_path())
            return base;
    }
}

// A fresh folder, removed with everything in it at scope exit; in the
// temporary folder, or in base.
class TempDir {
public:
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    explicit TempDir(const std::filesystem::path& base) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const auto candidate = base / ("kolt-" + std::to_string(random() % 1000000000000ULL));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, ec);
                path = candidate.string();
            }
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

}  // namespace kolt::test
