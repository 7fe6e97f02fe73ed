/*
 * Tests the per-user temporary folder: where it lies, who may enter it, and how files and work
 * folders in it are named. GetAppTempFolder creates the folder on demand, the two create functions
 * number their results inside it, and DeleteAppTempFolder removes it with its contents. Several
 * tests put a wrong kind of object in the way and expect a fallback path or an empty name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "app/foundation/TempFolder.h"
#include "platform/fs/PrivateFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

class TempFolderTest : public testing::Test {
protected:
    // Clearing the parent also restarts the numbering, which is why tests can expect names ending
    // in 0000.
    void SetUp() override { fs::remove_all(parent); }
    void TearDown() override { DeleteAppTempFolder(); }

    // TMPDIR must be set, as a std::string cannot be built from a null pointer. This member stays
    // above folder, which is initialised from it.
    const std::string parent = std::string(std::getenv("TMPDIR")) + "/orbitClip3-" + std::to_string(geteuid());
    const std::string folder = parent + "/" + AppTempFolderGuid + "/";
};

TEST_F(TempFolderTest, DeletingWhatIsNotThereCreatesNothing) {
    EXPECT_TRUE(DeleteAppTempFolder());
    EXPECT_FALSE(fs::exists(parent));
}

TEST_F(TempFolderTest, TheFolderIsPrivate) {
    // This call creates the folder, so it has to come before the stat below.
    EXPECT_EQ(GetAppTempFolder(), folder);
    struct stat st {};
    ASSERT_EQ(stat(parent.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(TempFolderTest, APlantedParentIsNeverUsed) {
    ScratchFolder elsewhere;
    const std::string fallback = parent + ".1/" + AppTempFolderGuid + "/";
    // The last kind must stay last: without root its round is skipped before the clean-up, and the
    // folder left at parent would spoil a later round.
    for (const char* planted : {"open folder", "link", "file", "someone else's folder"}) {
        const std::string kind = planted;
        if (kind == "link") {
            fs::create_directory_symlink(elsewhere.path(), parent);
        } else if (kind == "file") {
            WriteTextFile(parent, "");
        } else {
            fs::create_directory(parent);
            if (kind == "open folder") fs::permissions(parent, fs::perms::all);
            else if (geteuid() != 0 || chown(parent.c_str(), 65534, 65534) != 0) continue;  // only root can plant it
        }
        EXPECT_EQ(GetAppTempFolder(), fallback) << planted;
        EXPECT_EQ(CreateTempFile(AnsiString("log"), AnsiString(".txt")), fallback + "log0000.txt") << planted;
        EXPECT_TRUE(DeleteAppTempFolder());
        EXPECT_FALSE(fs::exists(fallback));
        // symlink_status looks at the link itself, so the link and file rounds skip this check.
        if (fs::is_directory(fs::symlink_status(parent))) {
            EXPECT_TRUE(fs::is_empty(parent)) << planted;
        }
        fs::remove(parent);
        // fs::remove throws on a folder with contents, so nothing may be left beside the deleted
        // fallback.
        fs::remove(parent + ".1");
    }
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(TempFolderTest, FilesAndWorkFoldersAreNumbered) {
    // An empty prefix becomes "temp", and each prefix counts on its own: log starts at 0000
    // although temp0000 exists.
    EXPECT_EQ(CreateTempFile(AnsiString(), AnsiString(".txt")), folder + "temp0000.txt");
    EXPECT_EQ(CreateTempFile(AnsiString("log"), AnsiString(".txt")), folder + "log0000.txt");
    EXPECT_EQ(CreateTempFile(AnsiString("log"), AnsiString(".txt")), folder + "log0001.txt");
    EXPECT_EQ(CreateTempWorkFolder(), folder + "TEMP0000/");
    EXPECT_EQ(CreateTempWorkFolder(), folder + "TEMP0001/");
    EXPECT_TRUE(fs::is_directory(folder + "TEMP0001"));

    fs::create_directory(folder + "preview0000.jpg");
    // Only existing files make the number advance; a folder of that name ends the search instead
    // of leading to preview0001.jpg.
    EXPECT_EQ(CreateTempFile(AnsiString("preview"), AnsiString(".jpg")), "") << "a folder is no file to skip";

    EXPECT_TRUE(DeleteAppTempFolder());
    EXPECT_FALSE(fs::exists(folder));
    // Recreates the folder just deleted, so that the plain file below can be written into it.
    ASSERT_EQ(GetAppTempFolder(), folder);
    WriteTextFile(folder + "TEMP0000", "");
    EXPECT_EQ(CreateTempWorkFolder(), "") << "a plain file named TEMP0000 is no folder to skip";
}

TEST_F(TempFolderTest, WithoutARuntimeFolderFilesAreStillMadeAndAFailureLeavesNone) {
    ScratchFolder scratch;
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch / "missing");
    EXPECT_EQ(CreateTempFile(AnsiString("log"), AnsiString(".txt")), folder + "log0000.txt");
    EXPECT_EQ(CreateTempFile(AnsiString("log"), AnsiString(".txt")), folder + "log0001.txt");

    // With the runtime folder missing too, a plain file here leaves no place for the share files,
    // though the temp folder itself still works.
    fs::remove_all(parent + "/shares");
    WriteTextFile(parent + "/shares", "no room for the share files either");
    // Repeated calls would show a leftover from a failed one as preview0000.jpg, then
    // preview0001.jpg.
    for (int call = 0; call < 3; ++call) EXPECT_EQ(CreateTempFile(AnsiString("preview"), AnsiString(".jpg")), "");
    EXPECT_FALSE(fs::exists(folder + "preview0000.jpg"));
    EXPECT_FALSE(fs::exists(folder + "preview0001.jpg"));
}

TEST_F(TempFolderTest, EightThreadsGetEightFiles) {
    // Sized before any thread starts, so the captured references stay valid, and each thread
    // writes only its own element.
    std::vector<AnsiString> names(8);
    std::vector<std::thread> threads;
    for (AnsiString& name : names)
        threads.emplace_back([&name] { name = CreateTempFile(AnsiString("log"), AnsiString(".txt")); });
    for (std::thread& thread : threads) thread.join();
    // The set drops duplicates, so two threads given the same number would leave fewer than eight
    // names.
    const std::set<AnsiString> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 8u);
    for (const AnsiString& name : names) EXPECT_TRUE(fs::is_regular_file(std::string(name))) << name;
}

TEST_F(TempFolderTest, DeletingNeverFollowsLinks) {
    ScratchFolder outside;
    WriteTextFile(outside / "keep.txt", "keep");
    ASSERT_EQ(GetAppTempFolder(), folder);
    // Deleting must remove this link itself and leave its target's contents alone.
    fs::create_directory_symlink(outside.path(), folder + "link");
    EXPECT_TRUE(DeleteAppTempFolder());
    EXPECT_EQ(ReadTextFile(outside / "keep.txt"), "keep");
}

}  // namespace
