/*
 * Checks CreateDirectoryRecursive against the real file system inside a scratch folder: which
 * paths it creates, which it refuses, and that it reports success for a folder that already
 * exists. Results are confirmed with stat rather than taken from the return value alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "recorder/inet/CreateDirectoryRecursive.h"
#include "tests/support/ScratchFolder.h"

namespace {

bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class CreateDirectoryRecursiveTest : public ::testing::Test {
protected:
    // Must stay above root, which is initialised from it.
    ScratchFolder scratch;
    std::string root = scratch.path();
};

TEST_F(CreateDirectoryRecursiveTest, MakesEveryMissingLevel) {
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/new/level/"));
    EXPECT_TRUE(IsDir(root + "/new/level"));
    // Repeated and trailing slashes count as one separator, so this makes twice/slashed.
    EXPECT_TRUE(CreateDirectoryRecursive(root + "//twice//slashed///"));
    EXPECT_TRUE(IsDir(root + "/twice/slashed"));
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/\xE9\x8C\xB2\xE7\x94\xBB"));
    EXPECT_TRUE(IsDir(root + "/\xE9\x8C\xB2\xE7\x94\xBB"));
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/not\xFF\x80utf-8/"));
    EXPECT_TRUE(IsDir(root + "/not\xFF\x80utf-8")) << "the bytes as given";
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/new")) << "an existing folder";
}

TEST_F(CreateDirectoryRecursiveTest, RelativeNamesAreNeverMade) {
    // Moves the whole process into the scratch folder, so that a relative name, if it were made,
    // would appear under root where the next check looks.
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_FALSE(CreateDirectoryRecursive("relative/name"));
    EXPECT_FALSE(IsDir(root + "/relative"));
    EXPECT_FALSE(CreateDirectoryRecursive(""));
    ASSERT_EQ(mkdir((root + "/here").c_str(), 0700), 0);
    EXPECT_TRUE(CreateDirectoryRecursive("here")) << "an existing folder is fine, however named";
}

TEST_F(CreateDirectoryRecursiveTest, AFileInTheWayFails) {
    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(CreateDirectoryRecursive(root + "/file/below"));
    EXPECT_FALSE(CreateDirectoryRecursive(root + "/file")) << "a file is no folder to record into";
}

}  // namespace
