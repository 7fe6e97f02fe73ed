/*
 * Checks where the settings folder lies, that it is made privately, how a failure is reported, and
 * which folder counts as the program's. The tests steer the code through XDG_DATA_HOME and a
 * program folder override, both process-wide, so a changed value has to be put back for later
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/SettingsFolder.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "tests/support/RecordingMessageBoxHost.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(SettingsFolderTest, TheFolderLiesUnderTheMakerInTheDataFolder) {
    // The variable must be set for the test program, since a string cannot be built from null.
    const std::string data = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(GetSettingsFolder().Text(), platform::Utf8ToWide(data + "/HERON Devices/orbitClip3/"));

    RecordingMessageBoxHost boxes;
    EXPECT_TRUE(EnsureSettingsFolder());
    EXPECT_TRUE(EnsureSettingsFolder()) << "an existing folder is fine";
    EXPECT_TRUE(fs::is_directory(data + "/HERON Devices/orbitClip3"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(SettingsFolderTest, TheFoldersItMakesArePrivate) {
    ScratchFolder scratch;
    // The data folder does not exist yet either, so the permissions of all three levels come from
    // the call under test.
    ScopedEnv data("XDG_DATA_HOME", scratch / "data");
    ASSERT_TRUE(EnsureSettingsFolder());
    for (const char* folder : {"data", "data/HERON Devices", "data/HERON Devices/orbitClip3"}) {
        EXPECT_EQ(fs::status(scratch / folder).permissions(), fs::perms::owner_all) << folder;
    }
}

TEST(SettingsFolderTest, AFolderThatCannotBeMadeIsReported) {
    ScratchFolder scratch;
    // A plain file stands where a folder is needed, so making anything beneath it fails even for
    // root.
    WriteTextFile(scratch / "blocked", "");
    const std::string data = std::getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", (scratch / "blocked").c_str(), 1);
    RecordingMessageBoxHost boxes;
    const bool made = EnsureSettingsFolder();
    // Restored before the expectations, because the ASSERT below leaves the function when it
    // fails.
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    EXPECT_FALSE(made);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "設定ファイルを保存するフォルダを作成できません。\n" + scratch.path() +
                                         "/blocked/HERON Devices/orbitClip3/");
    EXPECT_EQ(boxes.Boxes()[0].caption, "orbitClip3");
    EXPECT_EQ(boxes.Boxes()[0].style, platform::MB_ICONERROR | platform::MB_OK);
}

TEST(SettingsFolderTest, ExePathIsTheProgramFolder) {
    const std::wstring path = GetExePath();
    EXPECT_EQ(path, platform::Utf8ToWide(fs::canonical("/proc/self/exe").parent_path().string() + "/"));
    platform::SetProgramFolderForTesting("/opt/orbitClip3");
    // The override has no closing slash; GetExePath answers with one.
    EXPECT_EQ(GetExePath(), L"/opt/orbitClip3/");
    platform::SetProgramFolderForTesting("");
}

}  // namespace
