/*
 * Tests the file helpers that take AnsiString paths: naming, existence, sizes, copying, deleting
 * and listing drives. The tests that touch files build them in a scratch folder, and later steps
 * use what earlier ones left there, so their order matters. Bad paths are answered with false,
 * zero or an empty text, which the tests pin down for missing paths, files given as folders and
 * paths holding NUL.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/foundation/FileUtilsA.h"
#include "platform/fs/MountPoints.h"
#include "platform/vcl/PathUtils.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

AnsiString A(const std::string& text) { return AnsiString(text); }

TEST(FileUtilsATest, BaseNamesAndUniqueNames) {
    EXPECT_EQ(ExtractFileBaseNameA(A("/v/clip.part1.flv")), "clip.part1");
    EXPECT_EQ(ExtractFileBaseNameA(A("C:clip.flv")), "C:clip") << "the colon is part of the name";
    EXPECT_EQ(ExtractFileBaseNameA(A("/v/clip")), "clip");

    ScratchFolder scratch;
    WriteTextFile(scratch / "clip.flv", "");
    WriteTextFile(scratch / "clip(1).flv", "");
    // Both clip.flv and clip(1).flv are taken, so the counting goes on to 2, with the number
    // placed before the extension.
    EXPECT_EQ(MakeUniqueFileNameA(A(scratch / "clip.flv")), scratch / "clip(2).flv");
    fs::create_directory(scratch / "held.flv");
    // Only files count as taken, so this folder does not push the number on to 3. The name
    // returned may therefore be one that a folder already has.
    fs::create_directory(scratch / "clip(2).flv");
    EXPECT_EQ(MakeUniqueFileNameA(A(scratch / "held.flv")), scratch / "held.flv") << "a folder holds no file name";
    EXPECT_EQ(MakeUniqueFileNameA(A(scratch / "clip.flv")), scratch / "clip(2).flv");
}

TEST(FileUtilsATest, FilesFoldersAndSizes) {
    ScratchFolder scratch;
    fs::create_directories(scratch / "work/sub");
    WriteTextFile(scratch / "work/a.mp4", "123");
    WriteTextFile(scratch / "work/sub/b.jpg", "45");
    // The last part may be a pattern, and one matching file is enough.
    EXPECT_TRUE(FileExistsA(A(scratch / "work/*.mp4")));
    EXPECT_FALSE(FileExistsA(A(scratch / "work/*.flv")));
    // Subfolders count as well: 3 bytes of a.mp4 and 2 of b.jpg.
    EXPECT_EQ(GetFolderSize(A(scratch / "work")), 5u);
    EXPECT_EQ(GetFolderSize(A(scratch / "work/a.mp4")), 0u) << "a file is no folder";
    EXPECT_EQ(GetFolderSize(A(scratch / "missing")), 0u);
    // Names that are no UTF-8 (Latin-1 here) are summed by their bytes, never as the twin their
    // reading names.
    fs::create_directories(scratch / "caf\xe9/sub\xe9");
    WriteTextFile(scratch / "caf\xe9/a\xe9.mp4", "123");
    WriteTextFile(scratch / "caf\xe9/sub\xe9/b.jpg", "4567");
    fs::create_directories(scratch / "caf\xef\xbf\xbd");
    WriteTextFile(scratch / "caf\xef\xbf\xbd/twin.mp4", "twin");
    // The right folder holds 3 + 4 = 7 bytes and the twin 4. The twin is named with U+FFFD, the
    // character a lossy conversion puts in place of the byte E9, so a result of 4 would mean that
    // the name had been converted.
    EXPECT_EQ(GetFolderSize(A(scratch / "caf\xe9")), 7u);

    EXPECT_TRUE(ShellFileOperationA(A(scratch / "work/"), A(scratch / "saved/"), FO_COPY, FOF_ALLOWUNDO));
    EXPECT_EQ(ReadTextFile(scratch / "saved/sub/b.jpg"), "45") << "a folder copied under the new name";

    EXPECT_FALSE(DeleteFolder(A(scratch / "work/a.mp4")));
    EXPECT_TRUE(fs::exists(scratch / "work/a.mp4"));
    EXPECT_TRUE(DeleteFolder(A(scratch / "work/")));
    EXPECT_FALSE(fs::exists(scratch / "work"));
    EXPECT_FALSE(DeleteFolder(A(scratch / "work")));

    // One call may mix files and folders. It removes a.mp4, so deleting that file again fails.
    EXPECT_TRUE(ShellDeleteFilesA({A(scratch / "saved/a.mp4"), A(scratch / "saved/sub")}, 0x414));
    EXPECT_FALSE(ShellDeleteFileA(A(scratch / "saved/a.mp4"), 0x414));
}

TEST(FileUtilsATest, PathsHoldingNulAreRefused) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "work");
    WriteTextFile(scratch / "work/a.mp4", "123");
    // Up to the NUL, both texts name something that exists. A helper that passed them on as C
    // strings would reach the real folder or file, which the checks at the end would notice.
    const AnsiString folder(scratch / "work" + '\0' + "x");
    const AnsiString file(scratch / "work/a.mp4" + '\0' + ".txt");

    EXPECT_FALSE(FileExistsA(file));
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_EQ(MakeUniqueFileNameA(file), "");
    EXPECT_EQ(GetFolderSize(folder), 0u);
    EXPECT_FALSE(DeleteFile(file));
    EXPECT_FALSE(DeleteFolder(folder));
    EXPECT_FALSE(ShellDeleteFileA(file, 0x414));
    EXPECT_FALSE(ForceDirectories(AnsiString(scratch / "made" + '\0' + "/sub")));

    EXPECT_EQ(ReadTextFile(scratch / "work/a.mp4"), "123");
    EXPECT_FALSE(fs::exists(scratch / "made"));
}

TEST(FileUtilsATest, DrivesAreTheFoldersWhereBlockDevicesAreMounted) {
    ScratchFolder scratch;
    // Only 8:17 gets an entry here, which makes it a block device. The mounts of 0:21 and 0:50
    // have none and are left out.
    fs::create_directories(scratch / "sys/dev/block/8:17");
    fs::create_directories(scratch / "card");
    WriteTextFile(scratch / "mountinfo",
                  "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
                  "30 27 8:17 / " +
                      scratch / "card" +
                      " rw - vfat /dev/sdb1 rw\n"
                      "31 27 0:50 / " +
                      scratch.path() + " rw - fuse.sshfs host: rw\n");
    platform::SetMountSourcesForTesting(scratch / "mountinfo", scratch / "sys");
    const std::vector<AnsiString> drives = GetLogicalDriveLetters();
    // The mount sources are shared by the whole process, so they are set back as soon as the
    // result is taken.
    platform::SetMountSourcesForTesting("", "");
    EXPECT_EQ(drives, std::vector<AnsiString>{A(scratch / "card")});
}

TEST(FileUtilsATest, VariantTexts) {
    // A variant without a value becomes an empty text, not an error.
    EXPECT_EQ(VariantToString(std::nullopt), "");
    EXPECT_EQ(VariantToString(A("42")), "42");
}

}  // namespace
