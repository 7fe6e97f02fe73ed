/*
 * Checks how a command line is split into program and parameters, and how the desktop's default
 * browser is read. The fixture points the XDG variables at a scratch folder, so the result depends
 * on the files a test writes and not on the machine's own browser. SetDefault writes a desktop
 * entry and the association that makes it the http handler; ReadDefaultBrowserInfo then has to
 * find its way from one to the other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/browser/BrowserInfo.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(SplitCommandLineTest, TheProgramAndTheRestAsTheShellWroteThem) {
    struct Case {
        std::string line;
        std::string program;
        std::string parameters;
    };
    // After a closing quote the parameters keep their leading blank. With an unclosed quote, or a
    // single bare word, they are the whole line instead. Blanks around the line and just inside
    // the quotes go, but the double blank between -a and b stays.
    const Case cases[] = {
        {"\"/o p/x\" -n", "/o p/x", " -n"},
        {"\"/o/x", "/o/x", "\"/o/x"},
        {"x", "x", "x"},
        {"  /usr/bin/x  -a  b  ", "/usr/bin/x", " -a  b"},
        {"\" /o/x \"", "/o/x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The preset text proves that even empty parameters are written, as in the last case.
        AnsiString program = "before";
        AnsiString parameters = "before";
        SplitCommandLine(c.line, program, parameters);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(parameters, c.parameters);
    }
    // A blank line leaves both outputs as they were.
    for (const char* empty : {"", " \t "}) {
        AnsiString program = "kept";
        AnsiString parameters = "kept";
        SplitCommandLine(empty, program, parameters);
        EXPECT_EQ(program, "kept");
        EXPECT_EQ(parameters, "kept");
    }
}

// The desktop's default browser from folders of the test's own.
class DefaultBrowserInfoTest : public ::testing::Test {
protected:
    DefaultBrowserInfoTest() { std::filesystem::create_directories(root / "data/applications"); }

    // The entry's file name is also its id, which the association list refers to.
    void SetDefault(const std::string& id, const std::string& exec) {
        WriteTextFile(root / ("data/applications/" + id), "[Desktop Entry]\nName=B\nExec=" + exec + "\n");
        WriteTextFile(root / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=" + id + "\n");
    }

    // Declared first because the variables below take their paths from it; it is also destroyed
    // after them.
    ScratchFolder root;
    ScopedEnv configHome{"XDG_CONFIG_HOME", root / "config"};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", root / "etc"};
    ScopedEnv dataHome{"XDG_DATA_HOME", root / "data"};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", root / "share"};
};

TEST_F(DefaultBrowserInfoTest, TheHandlersCommandAndTheNameItIsLinkedBy) {
    // The fixture creates only data/applications, so the folder for the association list is made
    // here.
    std::filesystem::create_directories(root / "config");
    struct Case {
        std::string id;
        std::string exec;
        TBrowserInfo info;
    };
    // %u and %U are dropped, while %1 stays. When nothing else follows a bare program, the
    // parameters repeat it, as in the split above. The service name is the id without .desktop,
    // except in the third and fourth cases: both expect one fixed spelling, even where the id is
    // just "s" and the program name is in capitals.
    const Case cases[] = {
        {"firefox-esr.desktop",
         "/usr/lib/firefox-esr/firefox-esr %u",
         {"/usr/lib/firefox-esr/firefox-esr", "/usr/lib/firefox-esr/firefox-esr", "firefox-esr", "", ""}},
        {"chromium.desktop", "\"/o p/chromium\" --new %U", {"/o p/chromium", " --new", "chromium", "", ""}},
        {"s.desktop",
         "\"C:/Program Files/Fenrir/SLEIPNIR.EXE\" %1",
         {"C:/Program Files/Fenrir/SLEIPNIR.EXE", " %1", "Sleipnir", "", ""}},
        {"sleipnir-2.desktop", "Sleipnir %u", {"Sleipnir", "Sleipnir", "Sleipnir", "", ""}},
        {"noexec.desktop", "", {"", "", "noexec", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetDefault(c.id, c.exec);
        TBrowserInfo info{"x", "x", "x", "x", "x"};
        // True for the entry with an empty Exec too: a handler exists, though its program is
        // empty.
        EXPECT_TRUE(ReadDefaultBrowserInfo(info));
        EXPECT_EQ(info.Program, c.info.Program);
        EXPECT_EQ(info.Parameters, c.info.Parameters);
        EXPECT_EQ(info.DdeService, c.info.DdeService);
        EXPECT_EQ(info.DdeCommand, "");
        EXPECT_EQ(info.DdeTopic, "");
    }
}

TEST_F(DefaultBrowserInfoTest, WithoutAHandlerEveryFieldIsEmpty) {
    TBrowserInfo info{"x", "x", "x", "x", "x"};
    // No default was set. Unlike SplitCommandLine on a blank line, a failed read still clears the
    // old field values.
    EXPECT_FALSE(ReadDefaultBrowserInfo(info));
    EXPECT_EQ(info.Program, "");
    EXPECT_EQ(info.Parameters, "");
    EXPECT_EQ(info.DdeService, "");
    EXPECT_EQ(info.DdeCommand, "");
    EXPECT_EQ(info.DdeTopic, "");
}

}  // namespace
