/*
 * Drives TConfigManager's handling of the scheduler's autostart entry, a desktop file that starts
 * the Scheduler in the current program folder. The tests write, read back, damage and remove that
 * file in the real autostart location of the test environment, then check the dialogue that offers
 * the registration. The fixture points the program folder at a scratch folder and clears the
 * autostart folder around each test, so every test begins unregistered.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "platform/fs/KnownFolders.h"
#include "platform/process/ProgramPath.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/RecordingMessageBoxHost.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace platform;

const char* const kQuestion =
    "予約機能を有効にするために、「orbitClip スケジューラー」をスタートアップに登録します。\n"
    "必要がなくなれば、設定画面にてスタートアップ登録を解除することができます。";
const char* const kFailure = "オービットクリップ スケジューラーをスタートアップに登録することができません。";

// A program folder of the test's own, and the autostart folder of the test's config home, gone
// before and after.
class SchedulerStartupTest : public testing::Test {
protected:
    SchedulerStartupTest() {
        std::filesystem::remove_all(Autostart());
        UseProgramFolder(programs / "orbit clip");
    }
    ~SchedulerStartupTest() override {
        // Runs while the scratch folder still exists, as members are destroyed after this body.
        SetProgramFolderForTesting("");
        std::filesystem::remove_all(Autostart());
    }

    // The folder is kept without a trailing slash; the expected entry texts add their own.
    void UseProgramFolder(const std::string& folder) {
        std::filesystem::create_directories(folder);
        SetProgramFolderForTesting(folder);
        programFolder = folder;
    }

    static std::string Autostart() { return AutostartFolder(); }
    static std::string Entry() { return Autostart() + "/orbitClip3 スケジューラー.desktop"; }

    ScratchFolder programs;
    std::string programFolder;
    // Built before the constructor body sets the program folder, and one test changes that folder
    // later, so its methods must look the folder up on each call.
    TConfigManager config;
};

TEST_F(SchedulerStartupTest, TheEntryStartsTheSchedulerOfTheProgramFolder) {
    EXPECT_FALSE(config.IsSchedulerStartupRegistered());
    ASSERT_TRUE(config.CreateSchedulerStartupShortcut());
    // The folder "orbit clip" contains a space, so Exec has to quote the program, while Path takes
    // the rest of its line as it is.
    EXPECT_EQ(ReadTextFile(Entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=orbitClip3 スケジューラー\n"
              "Comment=orbitClip3 スケジューラー\n"
              "Exec=\"" +
                  programFolder +
                  "/Scheduler\"\n"
                  "Path=" +
                  programFolder + "/\n");
    struct stat folder {};
    ASSERT_EQ(stat(Autostart().c_str(), &folder), 0);
    // The fixture removed the autostart folder, so these permission bits come from the call above:
    // access for the owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(config.IsSchedulerStartupRegistered());
    ASSERT_TRUE(config.CreateSchedulerStartupShortcut());  // replaced in place
    EXPECT_TRUE(config.IsSchedulerStartupRegistered());
}

TEST_F(SchedulerStartupTest, AnEntryCountsOnlyWhenItStartsThisFoldersSchedulerInAnyLetterCase) {
    std::filesystem::create_directories(Autostart());
    // The whole path is upper-cased, not just the file name. The test creates no Scheduler file,
    // so the match rests on the text of the command.
    std::string upper = programFolder + "/SCHEDULER";
    // Taking unsigned char matters: toupper is undefined for the negative values that bytes above
    // 127 have where char is signed.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Exec=\"" + upper + "\"", true},
        {"Exec=" + programFolder + "/Scheduler", false},  // unquoted, the space ends the program
        {"Exec=\"" + programs.path() + "/other/Scheduler\"", false},
        {"Exec=\"" + programFolder + "/Scheduler.exe\"", false},
        {"Name=no command", false},
    };
    for (const auto& [line, registered] : cases) {
        SCOPED_TRACE(line);
        WriteTextFile(Entry(), "[Desktop Entry]\nType=Application\n" + line + "\n");
        EXPECT_EQ(config.IsSchedulerStartupRegistered(), registered);
    }
    // The file has to go first, since a directory cannot be created over it.
    std::filesystem::remove(Entry());
    std::filesystem::create_directory(Entry());  // an entry that cannot be read
    EXPECT_FALSE(config.IsSchedulerStartupRegistered());
}

TEST_F(SchedulerStartupTest, RemoveAnswersWhetherNoEntryIsLeft) {
    EXPECT_TRUE(TConfigManager::RemoveSchedulerStartupShortcut());  // no folder, no entry
    ASSERT_TRUE(config.CreateSchedulerStartupShortcut());
    EXPECT_TRUE(TConfigManager::RemoveSchedulerStartupShortcut());
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_FALSE(config.IsSchedulerStartupRegistered());
    EXPECT_TRUE(TConfigManager::RemoveSchedulerStartupShortcut());
}

TEST_F(SchedulerStartupTest, AProgramFolderOfAnyCharactersStaysOneCommandInAValidEntry) {
    // The last name holds both a newline and slashes: it makes nested folders, and written raw it
    // would add a second Exec line to the entry.
    for (const std::string name : {"space s", "quote \"q\"", "dollar $HOME", "percent 100%u", "back\\slash",
                                   "tick `id`", "line\nExec=/bin/false"}) {
        SCOPED_TRACE(name);
        UseProgramFolder(programs / name);
        ASSERT_TRUE(config.CreateSchedulerStartupShortcut());
        const std::string text = ReadTextFile(Entry());
        // Six lines are the header, Type, Name, Comment, Exec and Path. A raw newline in the
        // folder name would raise the count.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
        // Reading must undo the escaping that writing applied, or the command would no longer
        // match the folder.
        EXPECT_TRUE(config.IsSchedulerStartupRegistered());
        // As the desktop reads it at log-in.
        const ProgramResult validation = RunProgram({"/usr/bin/desktop-file-validate", Entry()});
        EXPECT_EQ(validation.exitCode, 0) << validation.output;
        EXPECT_EQ(validation.output.find("error:"), std::string::npos) << validation.output;
    }
}

TEST_F(SchedulerStartupTest, EnsureAsksBeforeItRegistersAndTellsWhenItCannot) {
    RecordingMessageBoxHost boxes;
    boxes.answer = IDCANCEL;
    config.EnsureSchedulerStartup();
    EXPECT_FALSE(std::filesystem::exists(Entry()));

    boxes.answer = IDOK;
    config.EnsureSchedulerStartup();
    EXPECT_TRUE(config.IsSchedulerStartupRegistered());
    config.EnsureSchedulerStartup();  // registered: no question

    std::filesystem::remove_all(Autostart());
    // A plain file at the folder's path makes registration fail after the user has agreed, as the
    // answer is still IDOK.
    WriteTextFile(Autostart(), "a file where the folder belongs");
    config.EnsureSchedulerStartup();
    std::filesystem::remove(Autostart());

    const std::vector<RecordingMessageBoxHost::Box> shown = boxes.Boxes();
    // Four boxes from four calls: the cancelled question, the accepted one, none while registered,
    // then a question followed by the failure message.
    ASSERT_EQ(shown.size(), 4u);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(shown[i].text, kQuestion);
        EXPECT_EQ(shown[i].caption, "orbitClip3");
        EXPECT_EQ(shown[i].style, MB_OKCANCEL | MB_ICONINFORMATION);
    }
    EXPECT_EQ(shown[3].text, kFailure);
    EXPECT_EQ(shown[3].caption, "orbitClip3");
    EXPECT_EQ(shown[3].style, MB_OK | MB_ICONERROR);
}

}  // namespace
