#include <gtest/gtest.h>

#include <filesystem>

#include "app/devices/ITunesLibrary.h"
#include "platform/text/Encoding.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string kCheckLine = "iTunesが正しくインストールされているか確認して下さい。\n";

// A home of the test's own, whose music folder is the library.
class ITunesLibraryTest : public testing::Test {
protected:
    bool Add(const std::string& path) { return AddToITunesLibrary(platform::Utf8ToWide(path), message); }

    ScratchFolder home;
    ScopedEnv homeVariable{"HOME", home.path()};
    ScopedEnv configVariable{"XDG_CONFIG_HOME", home / ".config"};
    AnsiString message = AnsiString("earlier text");
};

TEST_F(ITunesLibraryTest, AFileIsCopiedIntoTheMusicFolderUnderAFreeName) {
    WriteTextFile(home / "clip.mp4", "movie bytes");
    ASSERT_TRUE(Add(home / "clip.mp4"));
    EXPECT_EQ(ReadTextFile(home / "Music/clip.mp4"), "movie bytes");
    EXPECT_EQ(message, "earlier text") << "success leaves the text alone";

    WriteTextFile(home / "clip.mp4", "second take");
    ASSERT_TRUE(Add(home / "clip.mp4"));
    EXPECT_EQ(ReadTextFile(home / "Music/clip.mp4"), "movie bytes") << "nothing is replaced";
    EXPECT_EQ(ReadTextFile(home / "Music/clip(1).mp4"), "second take");
    EXPECT_EQ(ReadTextFile(home / "clip.mp4"), "second take") << "the file stays where it was";
}

TEST_F(ITunesLibraryTest, TheMusicFolderOfUserDirsIsTheLibrary) {
    fs::create_directories(home / ".config");
    WriteTextFile(home / ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    WriteTextFile(home / "song.m4a", "audio");
    ASSERT_TRUE(Add(home / "song.m4a"));
    EXPECT_EQ(ReadTextFile(home / "Musik/song.m4a"), "audio");
    EXPECT_FALSE(fs::exists(home / "Music"));
}

TEST_F(ITunesLibraryTest, FailuresReplaceTheTextWithTheirReason) {
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    fs::create_directories(home / "folder.mp4");
    WriteTextFile(home / "clip.mp4", "movie bytes");
    const Case cases[] = {
        {"a missing file", home / "missing.mp4", "ファイルが見つかりません。\n"},
        {"a folder", home / "folder.mp4", "登録出来ません。\n" + kCheckLine},
        {"a pattern", home / "*.mp4", "登録出来ません。\n" + kCheckLine},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Add(c.path)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(home / "Music"));

    fs::remove(home / "Music");
    WriteTextFile(home / "Music", "a file in the library's place");
    EXPECT_FALSE(Add(home / "clip.mp4"));
    EXPECT_EQ(message, "インターフェイスを取得できません。\n" + kCheckLine);
    EXPECT_FALSE(Add(home / "missing.mp4"));
    EXPECT_EQ(message, "ファイルが見つかりません。\n") << "only the last failure's text";
}

TEST_F(ITunesLibraryTest, AMissingFileMakesNothing) {
    EXPECT_FALSE(Add(home / "missing.mp4"));
    EXPECT_FALSE(fs::exists(home / "Music"));
}

}  // namespace
