/*
 * Checks that a folder is accepted as private only if it is a real directory closed to others, and
 * that the temporary and runtime folders are derived from TMPDIR, XDG_RUNTIME_DIR and the
 * effective user id. When the first choice of temporary folder is unusable, numbered names are
 * tried in order, so separate calls agree on the result. The tests read both variables from the
 * environment, so both must be set beforehand.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/PrivateFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

using namespace platform;

namespace {

std::string TempRoot() { return std::getenv("TMPDIR"); }

TEST(PrivateFolderTest, CreatesAFolderOnlyTheUserCanEnter) {
    const ScratchFolder scratch;
    const std::string path = scratch / "fresh";
    ASSERT_TRUE(EnsurePrivateFolder(path));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(EnsurePrivateFolder(path)) << "an existing private folder is reused";
}

TEST(PrivateFolderTest, RefusesWhatSomeoneElseCouldHavePrepared) {
    const ScratchFolder scratch;
    const std::string open = scratch / "open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    EXPECT_FALSE(EnsurePrivateFolder(open));

    const std::string target = scratch / "target";
    const std::string link = scratch / "link";
    ASSERT_TRUE(EnsurePrivateFolder(target));
    // The link leads to a folder that passes by itself, so the refusal is for the link alone.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(EnsurePrivateFolder(link));
}

TEST(PrivateFolderTest, TempParentAndRuntimeFolderFollowTheEnvironment) {
    EXPECT_EQ(UserTempParent(), TempRoot() + "/orbitClip3-" + std::to_string(geteuid()));
    EXPECT_EQ(UserRuntimeFolder(), std::string(std::getenv("XDG_RUNTIME_DIR")) + "/orbitClip3");

    // Copied into a string because the pointer from getenv need not outlive unsetenv.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserRuntimeFolder(), UserTempParent());
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TEST(PrivateFolderTest, APlantedTempParentIsPassedOverTheSameWayEveryTime) {
    ScratchFolder scratch;
    ScopedEnv temp("TMPDIR", scratch.path());
    const std::string first = scratch / ("orbitClip3-" + std::to_string(geteuid()));
    const std::string trace = scratch / "trace.log";
    ScopedEnv tracing(kTraceFileVariable, trace);
    ASSERT_EQ(mkdir(first.c_str(), 0777), 0);
    // The umask cuts the mode given to mkdir, 0777 becoming 0755 under 022, so chmod sets the mode
    // the trace line names.
    ASSERT_EQ(chmod(first.c_str(), 0777), 0);
    WriteTextFile(first + ".1", "a file where a folder would go");

    EXPECT_EQ(ExistingUserTempParent(), std::nullopt) << "finding makes nothing";
    EXPECT_EQ(UserTempParent(), first + ".2");
    EXPECT_EQ(UserTempParent(), first + ".2") << "every program derives the same folder";
    EXPECT_EQ(ExistingUserTempParent(), first + ".2");
    struct stat st {};
    ASSERT_EQ(stat((first + ".2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(ReadTextFile(trace).find(first + " is open to others (mode 777); using " + first + ".2"),
              std::string::npos)
        << ReadTextFile(trace);
}

}  // namespace
