/*
 * Checks three ways to look up folder entries: by a pattern, by one exact name and by listing a
 * whole folder. Each test fills a scratch folder with files, folders or links and compares the
 * names, sizes, kinds, identities and times reported for them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>

#include "platform/fs/FindFiles.h"
#include "tests/support/ScratchFolder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Sorted because a folder gives its entries in no fixed order.
std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> names;
    for (const FoundFile& found : FindFiles(pattern)) names.push_back(found.Name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FindFilesTest, PatternsSearchTheFolderAndPlainNamesFindTheEntry) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "clip.flv", "12345");
    WriteTextFile(scratch / "clip.jpg", "1");
    WriteTextFile(scratch / "clip", "");
    fs::create_directory(scratch / "sub");

    // A pattern ending in .* also takes names without a dot, so *.* finds everything, the folder
    // sub included, and clip.* finds the bare clip.
    EXPECT_EQ(Names(scratch / "*.*"), (std::vector<std::string>{"clip", "clip.flv", "clip.jpg", "sub"}));
    EXPECT_EQ(Names(scratch / "clip.*"), (std::vector<std::string>{"clip", "clip.flv", "clip.jpg"}));
    EXPECT_EQ(Names(scratch / "sub"), std::vector<std::string>{"sub"});
    EXPECT_TRUE(Names(scratch / "sub/").empty()) << "a trailing slash names no entry";
    EXPECT_TRUE(Names(scratch / "missing/*.*").empty());
    EXPECT_TRUE(AnyFileMatches(scratch / "*.jpg"));
    EXPECT_FALSE(AnyFileMatches(scratch / "*.mp4"));

    const std::vector<FoundFile> found = FindFiles(scratch / "clip.flv");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Size, 5u);
    EXPECT_FALSE(found[0].IsDirectory);
    EXPECT_TRUE(FindFiles(scratch / "sub")[0].IsDirectory);
}

TEST(FindFilesTest, OneFileIsFoundByItsExactName) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "a?.flv", "123");
    WriteTextFile(scratch / "ab.flv", "12345");
    // As a pattern the question mark stands for one character and matches both files, including
    // the one really named that way.
    ASSERT_EQ(Names(scratch / "a?.flv"), (std::vector<std::string>{"a?.flv", "ab.flv"}));

    const std::optional<FoundFile> found = FindFile(scratch / "a?.flv");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name, "a?.flv");
    // Size 3 shows that the literal a?.flv was found, as ab.flv holds five bytes.
    EXPECT_EQ(found->Size, 3u);
    // As a pattern this would match both files, but no file bears the name.
    EXPECT_FALSE(FindFile(scratch / "a*.flv"));
    EXPECT_FALSE(FindFile(scratch.path() + "/"));
}

TEST(FindFilesTest, AListingTellsAnEmptyFolderFromOneThatCannotBeOpened) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "empty");
    fs::create_directory(scratch / "full");
    // A star in a file's name is reported as it is and has no meaning in a listing.
    WriteTextFile(scratch / "full/a*.mp4", "");
    fs::create_directory(scratch / "full/sub");
    WriteTextFile(scratch / "file", "");

    // The result is optional: a folder that opens gives a list, which may be empty, and one that
    // cannot be opened gives no value at all. A plain file and an empty path count as the latter.
    const auto full = ListFolder(scratch / "full/");
    ASSERT_TRUE(full);
    std::vector<std::string> names;
    for (const FoundFile& found : *full) names.push_back(found.Name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a*.mp4", "sub"}));
    ASSERT_TRUE(ListFolder(scratch / "empty"));
    EXPECT_TRUE(ListFolder(scratch / "empty")->empty());
    EXPECT_FALSE(ListFolder(scratch / "missing"));
    EXPECT_FALSE(ListFolder(scratch / "file"));
    EXPECT_FALSE(ListFolder(""));
}

TEST(FindFilesTest, LinksAreFollowedAndABrokenOneIsAnEmptyFile) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "real");
    fs::create_directory_symlink(scratch / "real", scratch / "link");
    // The target is never created, so the link leads nowhere.
    fs::create_symlink(scratch / "nowhere", scratch / "broken");
    EXPECT_TRUE(FindFiles(scratch / "link")[0].IsDirectory);
    // A link carries the identity of its target, so the same folder can be recognised by either
    // name.
    EXPECT_EQ(FindFiles(scratch / "link")[0].Id, FindFiles(scratch / "real")[0].Id);
    const std::vector<FoundFile> broken = FindFiles(scratch / "broken");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_FALSE(broken[0].IsDirectory);
    EXPECT_EQ(broken[0].Size, 0u);
}

TEST(FindFilesTest, AFileOf1970HasARealTime) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "old.txt", "x");
    // Zero seconds is the start of 1970, for the access time and the write time alike.
    const timespec times[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (scratch / "old.txt").c_str(), times, 0), 0);
    const FoundFile found = FindFiles(scratch / "old.txt").at(0);
    // Time zero has to come out as this nonzero tick count, so it stays distinct from a count of
    // zero.
    EXPECT_EQ(FileTimeTicks(found.LastWriteTime), 116444736000000000ULL);
}

}  // namespace
