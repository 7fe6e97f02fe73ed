/*
 * Checks how desktop entries are written and read back. Formatting turns a name, a comment, a
 * program and a folder into the text of a launcher; the readers then take the program, the whole
 * command or a single key out of such text. The tables pair raw input with the exact result, and
 * the escaping table also sends each path through both directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs/DesktopEntry.h"

namespace {

using platform::DesktopEntry;
using platform::DesktopEntryCommand;
using platform::DesktopEntryProgram;
using platform::DesktopEntryValue;
using platform::FormatDesktopEntry;

TEST(DesktopEntryTest, AnEntryStartsItsProgramFromItsFolder) {
    const DesktopEntry entry{"orbitClip3 スケジューラー", "orbitClip3 スケジューラー", "/opt/orbit/Scheduler",
                             "/opt/orbit/"};
    EXPECT_EQ(FormatDesktopEntry(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=orbitClip3 スケジューラー\n"
              "Comment=orbitClip3 スケジューラー\n"
              "Exec=\"/opt/orbit/Scheduler\"\n"
              "Path=/opt/orbit/\n");
}

TEST(DesktopEntryTest, AnyProgramPathStaysOneArgumentOnOneLine) {
    struct Case {
        std::string program;
        std::string execLine;
    };
    // Two layers of escaping meet here. Quoting puts a backslash before a quote, dollar, backtick
    // or backslash, and the escaping of the value then doubles each backslash. So a quote is
    // written as two backslashes and a quote, and one backslash becomes four.
    const std::vector<Case> cases = {
        {"/a b/Scheduler", "Exec=\"/a b/Scheduler\""},
        {"/a\"b/Scheduler", "Exec=\"/a\\\\\"b/Scheduler\""},
        {"/$HOME/Scheduler", "Exec=\"/\\\\$HOME/Scheduler\""},
        {"/`id`/Scheduler", "Exec=\"/\\\\`id\\\\`/Scheduler\""},
        {"/100%u/Scheduler", "Exec=\"/100%%u/Scheduler\""},
        {"/a\\b/Scheduler", "Exec=\"/a\\\\\\\\b/Scheduler\""},
        {"/line\nExec=evil/Scheduler", "Exec=\"/line\\nExec=evil/Scheduler\""},
        {"/tab\t\rcr/Scheduler", "Exec=\"/tab\\t\\rcr/Scheduler\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string text = FormatDesktopEntry({"n", "c", c.program, c.program + "/.."});
        // Six newlines are the group header and five keys. The program path is also part of the
        // folder, so a raw newline let through in either line would raise the count.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
        // The newlines on both sides make the match a whole line, not a part of one.
        EXPECT_NE(text.find("\n" + c.execLine + "\n"), std::string::npos) << text;
        EXPECT_EQ(DesktopEntryProgram(text), c.program);
    }
}

TEST(DesktopEntryTest, TheProgramIsTheFirstArgumentOfExecInTheEntrysGroup) {
    struct Case {
        std::string text;
        std::optional<std::string> program;
    };
    // Reading undoes both layers: four backslashes give one and %% gives a single percent sign. A
    // key that merely begins with Exec is passed over, as is an Exec in another group or before
    // any group.
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nExec=/usr/bin/prog %u\n", "/usr/bin/prog"},
        {"[Desktop Entry]\r\nName=x\r\nExec = \"/a b/prog\" --flag\r\n", "/a b/prog"},
        {"# comment\n[Desktop Entry]\nExecutable=/no\nExec=\"/x\\\\\\\\y/%%/prog\"\n", "/x\\y/%/prog"},
        {"[Desktop Action New]\nExec=/other\n[Desktop Entry]\nName=x\n", std::nullopt},
        {"[Desktop Entry]\nName=x\n", std::nullopt},
        {"Exec=/outside\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DesktopEntryProgram(c.text), c.program);
    }
}

TEST(DesktopEntryTest, ACommandIsExecWithoutItsFieldCodes) {
    struct Case {
        std::string text;
        std::optional<std::string> command;
    };
    // Only the code itself goes and the spaces around it stay, hence the runs of blanks in the
    // third result. An unknown code such as %z and a lone percent sign at the end are kept as
    // written.
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nExec=/usr/bin/firefox-esr %u\n", "/usr/bin/firefox-esr "},
        {"[Desktop Entry]\nExec=\"/o p/stub\" -x %U\n", "\"/o p/stub\" -x "},
        {"[Desktop Entry]\nExec=b %f%F %i --c=%c %k %%u 100%\n", "b   --c=  %u 100%"},
        {"[Desktop Entry]\nExec=b %z\n", "b %z"},
        {"[Desktop Entry]\nExec=\\sb\\tc\n", " b\tc"},
        {"[Desktop Entry]\nName=x\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DesktopEntryCommand(c.text), c.command);
    }
    EXPECT_EQ(DesktopEntryValue("[Desktop Entry]\nName = Fire fox\nExec=x\n", "Name"), "Fire fox");
    EXPECT_EQ(DesktopEntryValue("[Desktop Action a]\nName=y\n", "Name"), std::nullopt);
}

}  // namespace
