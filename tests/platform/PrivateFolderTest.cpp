#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/PrivateFolder.h"

using namespace platform;

namespace {

std::string TempRoot() { return std::getenv("TMPDIR"); }

TEST(PrivateFolderTest, CreatesAFolderOnlyTheUserCanEnter) {
    const std::string path = TempRoot() + "/fresh";
    ASSERT_TRUE(EnsurePrivateFolder(path));
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(EnsurePrivateFolder(path)) << "an existing private folder is reused";
}

TEST(PrivateFolderTest, RefusesWhatSomeoneElseCouldHavePrepared) {
    const std::string open = TempRoot() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    EXPECT_FALSE(EnsurePrivateFolder(open));

    const std::string target = TempRoot() + "/target";
    const std::string link = TempRoot() + "/link";
    ASSERT_TRUE(EnsurePrivateFolder(target));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(EnsurePrivateFolder(link));
}

TEST(PrivateFolderTest, TempParentAndRuntimeFolderFollowTheEnvironment) {
    EXPECT_EQ(UserTempParent(), TempRoot() + "/orbitClip3-" + std::to_string(geteuid()));
    EXPECT_EQ(UserRuntimeFolder(), std::string(std::getenv("XDG_RUNTIME_DIR")) + "/orbitClip3");

    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserRuntimeFolder(), UserTempParent());
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

}  // namespace
