/*
 * Runs the wide-character file helpers on literal paths and on real files, and compares the
 * results with fixed values. The path and name tests work on text alone; most others build a small
 * tree in a ScratchFolder, pass its UTF-8 paths through Wide and check the outcome with
 * std::filesystem or a second helper. Failure is expected as a plain value: false, 0 or an empty
 * name. The last test replaces the source of free disk space and has to put it back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <filesystem>

#include "app/foundation/FileUtilsW.h"
#include "platform/fs/DiskSpace.h"
#include "platform/text/Encoding.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& text) { return platform::Utf8ToWide(text); }

// Each case splits one path in two ways: folder + name gives the path again, and base + ext gives
// the name again. Only the last dot of the name starts the extension, so "archive.tar.gz" splits
// into "archive.tar" and ".gz", and a dot in a folder's name does not count.
TEST(FileUtilsWTest, PathParts) {
    const struct {
        const wchar_t* path;
        const wchar_t *folder, *name, *base, *ext;
    } cases[] = {
        {L"/v/clip.part1.flv", L"/v/", L"clip.part1.flv", L"clip.part1", L".flv"},
        {L"clip.flv", L"", L"clip.flv", L"clip", L".flv"},
        {L"C:clip.flv", L"", L"C:clip.flv", L"C:clip", L".flv"},  // ":" is no separator
        {L"/a/.profile", L"/a/", L".profile", L"", L".profile"},
        {L"/a.b/file", L"/a.b/", L"file", L"file", L""},
        {L"/a/archive.tar.gz", L"/a/", L"archive.tar.gz", L"archive.tar", L".gz"},
        {L"/a\\b.c/d", L"/a\\b.c/", L"d", L"d", L""},  // nor is "\"
        {L"/v/", L"/v/", L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePathW(c.path), c.folder) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(ExtractFileNameW(c.path), c.name) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(ExtractFileBaseNameW(c.path), c.base) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(ExtractFileExtW(c.path), c.ext) << testing::PrintToString(std::wstring(c.path));
    }
    // The extension is replaced where the name has one and appended where it has none.
    EXPECT_EQ(ChangeFileExtW(L"/a/x.flv", L".mp4"), L"/a/x.mp4");
    EXPECT_EQ(ChangeFileExtW(L"x", L".mp4"), L"x.mp4");
    // An empty folder turns into the root, so a caller that means the current folder must not pass
    // "" here.
    EXPECT_EQ(IncludeTrailingBackslashW(L""), L"/");
    EXPECT_EQ(IncludeTrailingBackslashW(L"/a/"), L"/a/");
    EXPECT_EQ(IncludeTrailingBackslashW(L"/a"), L"/a/");
    // One slash at most is taken off, so a doubled one leaves "/a/".
    EXPECT_EQ(ExcludeTrailingBackslashW(L"/a//"), L"/a/");
    EXPECT_EQ(ExcludeTrailingBackslashW(L""), L"");
}

TEST(FileUtilsWTest, ValidFileNames) {
    // The separator becomes U+FF0F, its full-width form, so the result stays one name instead of a
    // path of two parts.
    EXPECT_EQ(MakeValidFileNameW(L"a/b:c"), L"a\uFF0Fb\uFF1Ac");
    // Backslash turns into the full-width yen sign U+FFE5 and the double quote into the curly
    // U+201D; the other five map to their own full-width forms.
    EXPECT_EQ(MakeValidFileNameW(L"\\*?\"<>|"), L"\uFFE5\uFF0A\uFF1F\u201D\uFF1C\uFF1E\uFF5C");
    // CR LF gives one space, so the pair has to be handled before the single LF: the other order
    // would leave "b\r c".
    EXPECT_EQ(MakeValidFileNameW(L"a\tb\r\nc\nd\re"), L"a b c d\re") << "a lone CR stays";
    // The length is passed because a plain literal would end at its NUL: 4 for "clip", 1 for the
    // NUL and 4 for ".flv" make 9.
    EXPECT_EQ(MakeValidFileNameW(std::wstring(L"clip\0.flv", 9)), L"clip .flv") << "NUL would cut the path";
    EXPECT_EQ(MakeValidFileNameW(L"CON. \x01"), L"CON. \x01");
}

TEST(FileUtilsWTest, ReplaceAllNeverSearchesWhatItInserted) {
    std::wstring text = L"aaa";
    // Three matches of one letter become 3 * 2 = 6 letters. A search that resumed at the inserted
    // text would find "a" again and never end.
    ReplaceAllW(text, L"a", L"aa");
    EXPECT_EQ(text, L"aaaaaa");
    ReplaceAllW(text, L"", L"x");
    EXPECT_EQ(text, L"aaaaaa") << "an empty search text changes nothing";
    std::wstring title = L"clip-old-old";
    ReplaceAllW(title, std::wstring(L"old"), std::wstring(L"new"));
    EXPECT_EQ(title, L"clip-new-new");
}

TEST(FileUtilsWTest, Folders) {
    ScratchFolder scratch;
    EXPECT_FALSE(ForceDirectoriesW(L""));
    // A folder that exists already counts as success.
    EXPECT_TRUE(ForceDirectoriesW(L"/"));
    EXPECT_FALSE(ForceDirectoriesW(L"ab")) << "a relative name has no parent to start from";
    EXPECT_FALSE(fs::exists("ab"));
    // All three missing levels are made in one call, and the trailing slash adds no empty level.
    EXPECT_TRUE(ForceDirectoriesW(Wide(scratch / "x/y/z/")));
    EXPECT_TRUE(DirectoryExistsW(Wide(scratch / "x/y/z")));
    WriteTextFile(scratch / "file", "");
    EXPECT_FALSE(ForceDirectoriesW(Wide(scratch / "file/sub"))) << "a file blocks the path";
    EXPECT_FALSE(DirectoryExistsW(Wide(scratch / "file")));

    const std::string base = scratch / "新しいフォルダ";
    fs::create_directory(base);
    // The plain name and the numbers 1 to 149 are taken, so the next free name carries 150.
    for (int n = 1; n <= 149; ++n) fs::create_directory(base + "(" + std::to_string(n) + ")");
    EXPECT_TRUE(CreateNewFolderW(Wide(scratch.path())));
    EXPECT_TRUE(fs::is_directory(base + "(150)"));
}

TEST(FileUtilsWTest, ExistenceAndUniqueNames) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "clip.flv", "");
    WriteTextFile(scratch / "clip(1).flv", "");
    fs::create_directory(scratch / "clip");
    EXPECT_TRUE(FileExistsW(Wide(scratch / "clip.flv")));
    EXPECT_TRUE(FileExistsW(Wide(scratch / "clip"))) << "folders count";
    // The name may hold wildcards: "clip*.*" has clip.flv to match, while nothing here ends in
    // .mp4.
    EXPECT_TRUE(FileExistsW(Wide(scratch / "clip*.*")));
    EXPECT_FALSE(FileExistsW(Wide(scratch / "*.mp4")));

    // The number goes before the extension and counts up from 1 past the taken names:
    // "clip(1).flv" exists, so 2 is used. A free name comes back unchanged.
    EXPECT_EQ(MakeUniqueFileNameW(Wide(scratch / "clip.flv")), Wide(scratch / "clip(2).flv"));
    EXPECT_EQ(MakeUniqueFileNameW(Wide(scratch / "clip")), Wide(scratch / "clip(1)"));
    EXPECT_EQ(MakeUniqueFileNameW(Wide(scratch / "new.flv")), Wide(scratch / "new.flv"));
}

// The system would cut such a path at the NUL and act on the part before it, which exists here.
TEST(FileUtilsWTest, PathsHoldingNulAreRefused) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "video");
    WriteTextFile(scratch / "video/clip.flv", "12345");
    // Cut at the NUL, the first two texts name an existing folder and file, and the third a folder
    // that could be made.
    const std::wstring folder = Wide(scratch / "video") + L'\0' + L"x";
    const std::wstring file = Wide(scratch / "video/clip.flv") + L'\0' + L".mp4";
    const std::wstring made = Wide(scratch / "made") + L'\0' + L"/sub";

    EXPECT_FALSE(DirectoryExistsW(folder));
    EXPECT_FALSE(FileExistsW(file));
    // The empty name is the refusal; the path itself as an answer would mean that it is free.
    EXPECT_EQ(MakeUniqueFileNameW(file), L"");
    EXPECT_FALSE(ForceDirectoriesW(made));
    EXPECT_FALSE(CreateNewFolderW(folder));
    EXPECT_EQ(GetTotalFileSizeW(folder), 0u);
    EXPECT_EQ(GetTotalFileSizeW(file), 0u);
    EXPECT_EQ(SumFileSizesW({file}), 0u);
    EXPECT_EQ(GetDiskFreeBytesW(folder), 0u);
    // Confirmation is waived so that the NUL alone can cause the refusal; ShellHelpers shows that
    // an unconfirmed delete fails anyway.
    EXPECT_FALSE(ShellDeleteFileW(file, FOF_NOCONFIRMATION));
    // Cut at the NUL, the target would be the source itself.
    EXPECT_FALSE(ShellRenameFileW(Wide(scratch / "video/clip.flv"), file, 0));

    EXPECT_EQ(ReadTextFile(scratch / "video/clip.flv"), "12345");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1) << "nothing was made";
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "video"), fs::directory_iterator()), 1);
}

TEST(FileUtilsWTest, SizesAre64BitAndCountHiddenFiles) {
    ScratchFolder scratch;
    EXPECT_EQ(GetTotalFileSizeW(Wide(scratch / "missing")), 0u);
    const std::string big = scratch / "big.flv";
    // 5 << 30 is 5368709120 bytes, more than 32 bits can count (at most 4294967295).
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);  // sparse: only stat'ed, never read
    close(fd);
    WriteTextFile(scratch / ".hidden", "12345");
    EXPECT_EQ(GetTotalFileSizeW(Wide(big)), 5ULL << 30);
    EXPECT_EQ(GetTotalFileSizeW(Wide(scratch.path())), (5ULL << 30) + 5);
    EXPECT_EQ(GetTotalFileSizeW(Wide(scratch / "*.flv")), 5ULL << 30);
    // A missing file adds 0 and does not spoil the sum of the others.
    EXPECT_EQ(SumFileSizesW({Wide(big), Wide(scratch / ".hidden"), Wide(scratch / "missing")}), (5ULL << 30) + 5);
}

TEST(FileUtilsWTest, ALinkCycleIsSummedOnceAndCopiedAlike) {
    ScratchFolder scratch;
    fs::create_directories(scratch / "tree/sub");
    WriteTextFile(scratch / "tree/a.txt", "1");
    WriteTextFile(scratch / "tree/sub/b.txt", "12345");
    // The link leads from inside the tree to its top, so a walk that follows links has to remember
    // the folders it has entered or it would not end.
    fs::create_directory_symlink(scratch / "tree", scratch / "tree/sub/loop");
    fs::create_symlink(scratch / "nowhere", scratch / "tree/broken");

    EXPECT_EQ(GetTotalFileSizeW(Wide(scratch / "tree")), 6u) << "the link back into the tree is not summed again";
    // Starting in sub, b.txt gives 5 bytes and a.txt, reached through the link, gives 1; sub
    // itself is not entered a second time.
    EXPECT_EQ(GetTotalFileSizeW(Wide(scratch / "tree/sub/")), 6u) << "entered through the link, the tree counts once";

    // Had the link been copied as a link, the copy would sum to 5 + 1 + 5 = 11, because
    // tree/sub/b.txt would be found through it as well.
    ASSERT_EQ(ShellFileOperationW(nullptr, Wide(scratch / "tree/sub"), Wide(scratch / "copy"), FO_COPY, 0), 0);
    EXPECT_EQ(GetTotalFileSizeW(Wide(scratch / "copy")), 6u) << "the copy holds what was counted";
}

TEST(FileUtilsWTest, ShellHelpers) {
    ScratchFolder scratch;
    // An empty list is a success (0) with nothing done.
    EXPECT_EQ(ShellFileOperationW(nullptr, std::vector<std::wstring>{}, L"", FO_DELETE, 0), 0);
    WriteTextFile(scratch / "a.mp4", "a");
    EXPECT_TRUE(ShellRenameFileW(Wide(scratch / "a.mp4"), Wide(scratch / "b.mp4"), FOF_ALLOWUNDO));
    // The refused delete leaves the file in place, and the next line removes it.
    EXPECT_FALSE(ShellDeleteFileW(Wide(scratch / "b.mp4"), 0)) << "unconfirmed";
    EXPECT_TRUE(ShellDeleteFilesW({Wide(scratch / "b.mp4")}, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI));
    EXPECT_FALSE(fs::exists(scratch / "b.mp4"));

    EXPECT_GT(GetDiskFreeBytesW(Wide(scratch.path())), 0u);
    EXPECT_EQ(GetDiskFreeBytesW(Wide(scratch / "missing")), 0u);
}

TEST(FileUtilsWTest, ATestCanAnswerTheFreeBytesOfAFolder) {
    ScratchFolder scratch;
    std::vector<std::string> asked;
    // The replacement gets the folder as UTF-8 text. Its nullopt stands for a folder that cannot
    // be asked and reaches the caller as 0.
    platform::SetFreeBytesSourceForTesting([&](const std::string& folder) -> std::optional<std::uint64_t> {
        asked.push_back(folder);
        if (folder.ends_with("/stick/")) return std::nullopt;
        return 5ULL << 32;
    });
    EXPECT_EQ(GetDiskFreeBytesW(Wide(scratch / "missing")), 5ULL << 32) << "the file system is not asked";
    EXPECT_EQ(GetDiskFreeBytesW(L"/media/stick/"), 0u) << "cannot be asked";
    EXPECT_EQ(asked, (std::vector<std::string>{scratch / "missing", "/media/stick/"}));
    // The lambda holds a reference to `asked`, so it must be taken out before this test returns,
    // or a later call would use a dead vector.
    platform::SetFreeBytesSourceForTesting(nullptr);
    // Two readings of the disk's free space differ while other programs write; a missing folder's
    // answer tells the file system is asked again.
    EXPECT_EQ(GetDiskFreeBytesW(Wide(scratch / "missing")), 0u);
}

}  // namespace
