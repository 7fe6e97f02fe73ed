/*
 * Checks AddToITunesLibrary inside a scratch home folder. The fixture points HOME and
 * XDG_CONFIG_HOME there, so the library is its Music folder unless user-dirs.dirs names another.
 * The tests hand over a file's path, then look at the copy, at the source and at the message,
 * which starts with a text of its own so that leaving it alone and replacing it can be told apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "app/devices/ITunesLibrary.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/SysErrorMessage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// A home of the test's own, whose music folder is the library.
class ITunesLibraryTest : public testing::Test {
protected:
    // The message is the fixture's and is not reset between calls, so after several calls it shows
    // what the last one did to it.
    bool Add(const std::string& path) { return AddToITunesLibrary(platform::Utf8ToWide(path), message); }

    // Must stay the first member: the two variables below take their values from its path, and it
    // is destroyed after them.
    ScratchFolder home;
    ScopedEnv homeVariable{"HOME", home.path()};
    // Without this, a configuration folder set on the machine could lead the test to the user's
    // real music folder.
    ScopedEnv configVariable{"XDG_CONFIG_HOME", home / ".config"};
    AnsiString message = AnsiString("earlier text");
};

TEST_F(ITunesLibraryTest, AFileIsCopiedIntoTheMusicFolderUnderAFreeName) {
    WriteTextFile(home / "clip.mp4", "movie bytes");
    ASSERT_TRUE(Add(home / "clip.mp4"));
    EXPECT_EQ(ReadTextFile(home / "Music/clip.mp4"), "movie bytes");
    EXPECT_EQ(message, "earlier text") << "success leaves the text alone";

    // The source gets new bytes under the same name, so the second copy meets a taken name and
    // must put its number before the extension.
    WriteTextFile(home / "clip.mp4", "second take");
    ASSERT_TRUE(Add(home / "clip.mp4"));
    EXPECT_EQ(ReadTextFile(home / "Music/clip.mp4"), "movie bytes") << "nothing is replaced";
    EXPECT_EQ(ReadTextFile(home / "Music/clip(1).mp4"), "second take");
    EXPECT_EQ(ReadTextFile(home / "clip.mp4"), "second take") << "the file stays where it was";
}

TEST_F(ITunesLibraryTest, TheMusicFolderOfUserDirsIsTheLibrary) {
    fs::create_directories(home / ".config");
    // The library has to replace $HOME by the scratch home; the default Music folder must then not
    // appear.
    WriteTextFile(home / ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    WriteTextFile(home / "song.m4a", "audio");
    ASSERT_TRUE(Add(home / "song.m4a"));
    EXPECT_EQ(ReadTextFile(home / "Musik/song.m4a"), "audio");
    EXPECT_FALSE(fs::exists(home / "Music"));
}

TEST_F(ITunesLibraryTest, FailuresReplaceTheTextWithWhatFailedAndWhy) {
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    fs::create_directories(home / "folder.mp4");
    // Gives the pattern below something to match: if it were expanded, clip.mp4 would be copied
    // instead of refused.
    WriteTextFile(home / "clip.mp4", "movie bytes");
    const Case cases[] = {
        {"a missing file", home / "missing.mp4", "ファイルが見つかりません。\n"},
        {"a folder", home / "folder.mp4", "通常のファイルではありません。\n"},
        {"a pattern", home / "*.mp4", "通常のファイルではありません。\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Add(c.path)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    EXPECT_FALSE(fs::exists(home / "Music"));

    // A plain file of that name makes creating the folder fail with EEXIST.
    WriteTextFile(home / "Music", "a file in the folder's place");
    EXPECT_FALSE(Add(home / "clip.mp4"));
    EXPECT_EQ(message, "ミュージックフォルダ(" + home / "Music" +
                           ")を作成できません。\nエラー: " + SysErrorMessage(EEXIST) + "\n");
    // Music is still a plain file here, yet the text is about the missing source: the source is
    // checked before the folder.
    EXPECT_FALSE(Add(home / "missing.mp4"));
    EXPECT_EQ(message, "ファイルが見つかりません。\n") << "only the last failure's text";
}

TEST_F(ITunesLibraryTest, ACopyThatFailsSaysWhyAndLeavesNothing) {
    WriteTextFile(home / "clip.mp4", "movie bytes");
    const std::string expected =
        "ミュージックフォルダ(" + home / "Music" + ")にコピーできません。\nエラー: " + SysErrorMessage(EFBIG) + "\n";
    // A disk that fills up after four bytes.
    EXPECT_TRUE(ThrowsUnderFileSizeLimit(4, [&] {
        // The exception carries the result out: it is thrown only if the copy fails with exactly
        // the expected text. The movie's 11 bytes do not fit under the limit of 4, which gives
        // EFBIG.
        if (!Add(home / "clip.mp4") && message == expected) throw std::runtime_error("failed as expected");
    }));
    // The folder made for the copy stays, but the part already written must be gone.
    EXPECT_TRUE(fs::is_empty(home / "Music"));
}

TEST_F(ITunesLibraryTest, AMissingFileMakesNothing) {
    EXPECT_FALSE(Add(home / "missing.mp4"));
    EXPECT_FALSE(fs::exists(home / "Music"));
}

}  // namespace
