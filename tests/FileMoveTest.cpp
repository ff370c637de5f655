/*
 * Checks that MoveWithoutReplacing renames a file to a free name and refuses, changing nothing,
 * when a file or a folder already holds that name or when the source is missing. One test walks
 * through these outcomes in order inside a temporary folder, with Write making the files and Bytes
 * reading them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/FileMove.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

void Write(const std::string& path, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the next call looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A file goes to a free name; a name taken, whatever holds it, stays as it
// was and so does the file.
TEST(FileMove, MovesOnlyToAFreeName) {
    TempDir dir;
    const std::string from = dir.File("journal"), to = dir.File("journal.aside");
    Write(from, "first");
    ASSERT_TRUE(MoveWithoutReplacing(from, to));
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(Bytes(to), "first");

    Write(from, "second");
    EXPECT_FALSE(MoveWithoutReplacing(from, to)) << "a file there";
    EXPECT_EQ(Bytes(from), "second");
    EXPECT_EQ(Bytes(to), "first");

    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(MoveWithoutReplacing(from, folder)) << "a folder there";
    EXPECT_EQ(Bytes(from), "second");
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    EXPECT_FALSE(MoveWithoutReplacing(dir.File("absent"), dir.File("other")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("other")));
}

}  // namespace
}  // namespace kolt::test
