/*
 * Makes real changes on disk and checks what a watch on the folder reports. The cycle under test
 * is the same throughout: build the watch, change something, read Signalled(), call Rearm(), read
 * again. The fixture gives each test its own tree, and changes that must not count are made before
 * the watch is built. Valid() is followed separately, since a watch can lose its folder while it
 * runs.
 */
#include <gtest/gtest.h>

#include <utime.h>
#include <filesystem>
#include <functional>

#include "platform/fs/FolderWatch.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// A watched folder "w" holding "old.mp4" and "deep/er/", beside an unwatched folder "outside".
class FolderWatchTest : public testing::Test {
protected:
    FolderWatchTest() {
        fs::create_directories(scratch / "w/deep/er");
        fs::create_directories(scratch / "outside");
        WriteTextFile(scratch / "w/old.mp4", "old");
        WriteTextFile(scratch / "outside/in.mp4", "in");
    }

    // W("") is the watched folder itself with a trailing slash, the form most tests pass to the
    // watch.
    std::string W(const std::string& name) const { return scratch / ("w/" + name); }

    ScratchFolder scratch;
};

TEST_F(FolderWatchTest, EveryKindOfChangeBelowTheFolderSignalsAndRearmClearsIt) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool signalled;
    };
    // The changes are stored as functions so that each can run after its watch exists. They
    // capture the fixture to reach its paths.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"create", [this] { WriteTextFile(W("new.mp4"), ""); }, true},
        {"delete", [this] { fs::remove(W("old.mp4")); }, true},
        {"move in", [this] { fs::rename(scratch / "outside/in.mp4", W("in.mp4")); }, true},
        {"move out", [this] { fs::rename(W("old.mp4"), scratch / "outside/old.mp4"); }, true},
        {"write", [this] { WriteTextFile(W("old.mp4"), "longer"); }, true},
        {"modification time",
         [this] {
             // Sets only the file's times and leaves its content alone, so the signal can't come
             // from a write. A failed assertion here leaves just this lambda.
             const utimbuf times{1000000000, 1000000000};
             ASSERT_EQ(utime(W("old.mp4").c_str(), &times), 0);
         },
         true},
        {"folder made", [this] { fs::create_directory(W("sub")); }, true},
        {"file deep down", [this] { WriteTextFile(W("deep/er/x.jpg"), ""); }, true},
        {"outside", [this] { WriteTextFile(scratch / "outside/x.mp4", ""); }, false},
    };
    for (const Case& c : cases) {
        // The delete and move-out cases take old.mp4 away, so the tree is built afresh for each
        // case, before the watch starts.
        fs::remove_all(scratch / "w");
        fs::create_directories(scratch / "w/deep/er");
        WriteTextFile(scratch / "w/old.mp4", "old");
        platform::FolderWatch watch(W(""));
        ASSERT_TRUE(watch.Valid()) << c.name;
        EXPECT_FALSE(watch.Signalled()) << c.name;
        c.change();
        // Read twice in a row: reading must not use up the signal.
        EXPECT_EQ(watch.Signalled(), c.signalled) << c.name;
        EXPECT_EQ(watch.Signalled(), c.signalled) << c.name << ": it stays signalled until rearmed";
        watch.Rearm();
        EXPECT_FALSE(watch.Signalled()) << c.name;
        EXPECT_TRUE(watch.Valid()) << c.name;
    }
}

TEST_F(FolderWatchTest, AFolderMadeAfterTheStartIsWatchedToo) {
    platform::FolderWatch watch(W(""));
    // Two levels appear in one call, so the rearmed watch has to cover "inner" as well as "later".
    fs::create_directories(W("later/inner"));
    ASSERT_TRUE(watch.Signalled());
    watch.Rearm();
    WriteTextFile(W("later/inner/clip.mp4"), "");
    EXPECT_TRUE(watch.Signalled());
    watch.Rearm();

    // Moved in with what it holds.
    fs::create_directories(scratch / "outside/tree/branch");
    // A single rename brings "branch" along without any change of its own inside w. Covering only
    // "tree" would miss the clip written below.
    fs::rename(scratch / "outside/tree", W("tree"));
    ASSERT_TRUE(watch.Signalled());
    watch.Rearm();
    WriteTextFile(W("tree/branch/clip.mp4"), "");
    EXPECT_TRUE(watch.Signalled());
}

TEST_F(FolderWatchTest, AFolderMovedAwayAndLinksToOtherFoldersAreNotWatched) {
    // The link is made before the watch starts, so that making it is not what signals.
    fs::create_symlink(scratch / "outside", W("link"));
    platform::FolderWatch watch(W(""));
    WriteTextFile(scratch / "outside/through-link.mp4", "");
    EXPECT_FALSE(watch.Signalled());

    fs::rename(W("deep"), scratch / "outside/deep");
    ASSERT_TRUE(watch.Signalled());
    watch.Rearm();
    // The folder is still the same directory under a new path, so a watch left on it would report
    // this file.
    WriteTextFile(scratch / "outside/deep/er/x.mp4", "");
    EXPECT_FALSE(watch.Signalled());
}

TEST_F(FolderWatchTest, AChangeMadeBeforeTheRearmSignalsAgain) {
    platform::FolderWatch watch(W(""));
    WriteTextFile(W("a.mp4"), "");
    ASSERT_TRUE(watch.Signalled());
    WriteTextFile(W("b.mp4"), "");  // while the owner lists the folder
    // The change already seen is cleared, but b.mp4 came after Signalled() was read. If the rearm
    // dropped it, an owner that had already listed that part of the folder would never learn of
    // the file.
    watch.Rearm();
    EXPECT_TRUE(watch.Signalled());
}

TEST_F(FolderWatchTest, TheFolderRemovedOrMovedAwayIsSignalledOnceAndThenInvalid) {
    for (const bool moved : {false, true}) {
        fs::create_directories(W("sub"));
        platform::FolderWatch watch(W("sub/"));
        ASSERT_TRUE(watch.Valid());
        if (moved) fs::rename(W("sub"), W("elsewhere"));
        else fs::remove(W("sub"));
        // The loss of the folder is reported as a change, yet the watch is already invalid.
        // Rearm() may still be called and clears the signal for good.
        EXPECT_TRUE(watch.Signalled()) << moved;
        EXPECT_FALSE(watch.Valid()) << moved;
        watch.Rearm();
        EXPECT_FALSE(watch.Signalled()) << moved;
        fs::remove_all(W("elsewhere"));
    }
}

TEST_F(FolderWatchTest, NothingOrAFolderThatCannotBeWatchedIsInvalid) {
    EXPECT_FALSE(platform::FolderWatch().Valid());
    EXPECT_FALSE(platform::FolderWatch("").Valid());
    EXPECT_FALSE(platform::FolderWatch(W("missing")).Valid());
    EXPECT_FALSE(platform::FolderWatch(W("old.mp4")).Valid());
    platform::FolderWatch invalid(W("missing"));
    // Unlike a watch that lost its folder, one that never had a folder has nothing to report.
    EXPECT_FALSE(invalid.Signalled());
}

}  // namespace
