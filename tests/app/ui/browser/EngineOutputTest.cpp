#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include <QCoreApplication>

#include "app/ui/browser/BrowserProfile.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/app/ui/browser/RecordingBrowser.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The argument that lets the engine's first start run in a program of its own: this one may have
// started the engine already.
const QString kFirstStartArgument = QStringLiteral("--engine-first-start");

// What the page writes to its console, one line per level.
const std::string kConsoleText = "a line for the console of the page";

// Lines of the context the engine prints as it starts (as the super-user, the first one too).
const char* const kContextLines[] = {"Sandboxing disabled by user.",
                                     "GL Type:", "Surface Type:", "Init Parameters:", "browser-subprocess-path"};

TEST(EngineOutputTest, TheEnginesStartAndThePagesConsoleLeaveStandardErrorToTheProgram) {
    // Folders of its own, so that its engine and this one's never share a profile.
    ScratchFolder home;
    const ProgramResult run = RunProgram({"env", "XDG_DATA_HOME=" + home / "data", "XDG_CACHE_HOME=" + home / "cache",
                                          QCoreApplication::applicationFilePath().toStdString(),
                                          "--gtest_filter=EngineFirstStart.*", kFirstStartArgument.toStdString()},
                                         std::chrono::seconds(180));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    for (const char* line : kContextLines) EXPECT_EQ(run.output.find(line), std::string::npos) << line << run.output;
    EXPECT_EQ(run.output.find(kConsoleText), std::string::npos) << run.output;
}

TEST(EngineFirstStart, APageWritesToItsConsoleAndTheTraceGetsEachLine) {
    if (!QCoreApplication::arguments().contains(kFirstStartArgument)) {
        GTEST_SKIP() << "runs in a program of its own (EngineOutputTest)";
    }
    ASSERT_FALSE(TBrowserProfile::Made()) << "the engine starts in this test";
    const std::string text = kConsoleText + " " + std::to_string(getpid());
    TestWeb().Script("www.example.test", "/console.html",
                     FixtureAnswer::Text("<!DOCTYPE html><title>console</title><script>console.log('" + text +
                                         "'); console.warn('" + text + "'); console.error('" + text + "');</script>"));
    RecordingBrowser page;
    page.Load("http://www.example.test/console.html");
    ASSERT_EQ(page.completed.size(), 1U);
    for (const char* level : {"info", "warning", "error"}) {
        const std::string line = std::string("page console ") + level + ": " + text + " (";
        EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(TestTraceFile()).find(line) != std::string::npos; })) << line;
    }
}

}  // namespace
