/*
 * Checks how the folder functions turn environment variables into paths and what they fall back
 * to. Each test sets the variables with ScopedEnv objects and then calls the functions, so the
 * position of each object decides which value a call sees. The test of user-dirs.dirs also writes
 * that file into a scratch folder that XDG_CONFIG_HOME points to.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs/KnownFolders.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

using namespace platform;

namespace {

TEST(KnownFoldersTest, XdgVariablesOrTheirDefaults) {
    ScopedEnv home("HOME", "/home/user/");
    {
        // Trailing slashes are dropped, however many there are: "/data/" gives "/data" and
        // "/cache//" gives "/cache".
        ScopedEnv data("XDG_DATA_HOME", "/data/");
        ScopedEnv config("XDG_CONFIG_HOME", "/config");
        ScopedEnv cache("XDG_CACHE_HOME", "/cache//");
        EXPECT_EQ(HomeFolder(), "/home/user");
        EXPECT_EQ(DataHomeFolder(), "/data");
        EXPECT_EQ(ConfigHomeFolder(), "/config");
        EXPECT_EQ(CacheHomeFolder(), "/cache");
    }
    ScopedEnv relative("XDG_DATA_HOME", "relative/data");  // ignored, as the rules say
    ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    ScopedEnv empty("XDG_CACHE_HOME", "");
    EXPECT_EQ(DataHomeFolder(), "/home/user/.local/share");
    EXPECT_EQ(ConfigHomeFolder(), "/home/user/.config");
    EXPECT_EQ(CacheHomeFolder(), "/home/user/.cache");
    // The two defaults differ in kind: documents fall back to the home folder itself, music to a
    // folder below it.
    EXPECT_EQ(DocumentsFolder(), "/home/user") << "without user-dirs.dirs";
    EXPECT_EQ(MusicFolder(), "/home/user/Music") << "without user-dirs.dirs";
}

TEST(KnownFoldersTest, DocumentsAndMusicComeFromUserDirs) {
    ScratchFolder config;
    ScopedEnv home("HOME", "/home/user");
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    // The value is unquoted, \" becomes a plain quote, $HOME is expanded and the last slash falls
    // off.
    WriteTextFile(config / "user-dirs.dirs",
                  "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/\\\"My\\\" Docs/\"\n");
    EXPECT_EQ(DocumentsFolder(), "/home/user/\"My\" Docs");
    EXPECT_EQ(MusicFolder(), "/home/user/Music") << "not in the file";
    // Replaces the file between calls, so an answer remembered from the first text would fail
    // here.
    WriteTextFile(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    EXPECT_EQ(DocumentsFolder(), "/srv/docs");
    EXPECT_EQ(MusicFolder(), "/home/user/Musik");
}

TEST(KnownFoldersTest, TheSystemsFolderListsOrTheirDefaults) {
    {
        // Relative and empty items are dropped and the rest keep their order, so four items leave
        // two.
        ScopedEnv config("XDG_CONFIG_DIRS", "/etc/a/:relative::/etc/b");
        ScopedEnv data("XDG_DATA_DIRS", "/opt/share");
        EXPECT_EQ(ConfigFolders(), (std::vector<std::string>{"/etc/a", "/etc/b"}));
        EXPECT_EQ(DataFolders(), std::vector<std::string>{"/opt/share"});
    }
    // A list with no usable item counts as no list and gives the default.
    ScopedEnv config("XDG_CONFIG_DIRS", "relative");
    ScopedEnv data("XDG_DATA_DIRS", nullptr);
    EXPECT_EQ(ConfigFolders(), std::vector<std::string>{"/etc/xdg"});
    EXPECT_EQ(DataFolders(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

}  // namespace
