#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/FormMain.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/ProgramHtmlParsing.h"
#include "platform/gui/GuiApplication.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a wait for the program's own event (a box, a reader at work) may last: far beyond what a
// busy machine takes to start the program and a reader; only a program that never does it gets
// there.
constexpr auto kEventLimit = 120s;

// The box that tells of a reader that cannot be started.
void ExpectReaderFailureBox(const std::string& reader) {
    ExpectMessageBox("ページを読み取るプログラム HtmlReader が動きません。ページの動画や番組は見つかりません。\n" +
                         reader + " cannot be started: No such file or directory",
                     "orbitClip3", platform::MB_ICONERROR | platform::MB_OK, platform::IDOK);
}

// Without its parser the program says so once, whatever the pages: not once a page. In a process
// of its own, as the tests below: a main program run in this one (the splash window's tests) has
// stopped its parsing for good.
TEST(ProgramHtmlParsingTest, AParserThatCannotWorkIsToldOnceARun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The child of a death test tells no listener of its test: the boxes are scripted here.
            BeginScriptedMessageBoxes();
            ScratchFolder folder;
            platform::htmltree::SetFallbackHtmlReader(folder / "HtmlReader");
            TellWhenPagesCannotBeRead();
            ExpectReaderFailureBox(folder / "HtmlReader");
            std::thread pages([] {
                for (int i = 0; i < 3; ++i) platform::ParseHtml("<p>x");
            });
            pages.join();
            // Every box the parses asked for was queued for the main thread before this mark, and
            // queued calls run in order: once the mark has run, a second box has shown, which nobody
            // expected, so it failed the test as it showed.
            bool marked = false;
            platform::QueueOnMainThread([&marked] { marked = true; });
            const auto joined = Clock::now();
            while (!marked && Clock::now() - joined < kEventLimit) QTest::qWait(10);
            std::exit(marked && ExpectedMessageBoxesLeft() == 0 && !testing::Test::HasFailure() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The program's end ends a parse of any thread at once: its reader takes next to no CPU after the
// end (one left at work takes seconds of it on this page). After it no parse of the process reads.
TEST(ProgramHtmlParsingTest, TheProgramsEndEndsEveryParse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string slow = HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html;
            TGuiApplication application;
            ConnectHtmlParsing(application);
            platform::HtmlParseOutcome outcome = platform::HtmlParseOutcome::Read;
            std::thread parsing([&] { platform::ParseHtml(slow, &outcome); });
            const auto started = Clock::now();
            std::vector<pid_t> readers;
            while ((readers = LiveHtmlReaderIds()).empty() && Clock::now() - started < kEventLimit) {
                std::this_thread::sleep_for(1ms);
            }
            UnwantedReaders unwanted(readers);
            application.Shutdown();
            parsing.join();
            const bool ended = unwanted.End(ReaderWorksAtMost(slow.size()));
            std::exit(outcome == platform::HtmlParseOutcome::Stopped && !readers.empty() && ended &&
                              unwanted.MostCpuAfterwards() < kUnwantedReaderCpu
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The program's own run, with no reader at first: what went wrong, nothing when it tells so once
// and its end stops a parse under way and every later one. Once the box is answered, a reader
// that works on without end, and the main window's close while it does; a program that never
// tells goes on after kEventLimit.
std::string RunTheProgramWithoutItsReader() {
    const std::string page = "<p>x";
    BeginScriptedMessageBoxes();
    platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScriptedCollectors collectors;
    ScratchFolder folder;
    const std::string reader = folder / "HtmlReader";
    platform::htmltree::SetFallbackHtmlReader(reader);
    ExpectReaderFailureBox(reader);
    std::thread pages([] {
        for (int i = 0; i < 3; ++i) platform::ParseHtml("<p>x");
    });
    std::thread underWay;
    platform::HtmlParseOutcome outcome = platform::HtmlParseOutcome::Read;
    Clock::time_point begun;
    Clock::time_point ended;
    const auto started = Clock::now();
    int step = 0;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        const bool late = Clock::now() - started > kEventLimit;
        if (step == 0 && (ExpectedMessageBoxesLeft() == 0 || late)) {
            pages.join();
            WriteTextFile(reader, "#!/bin/sh\ntouch '" + (folder / "working") + "'\nexec sleep 1000\n");
            chmod(reader.c_str(), 0700);
            begun = Clock::now();
            underWay = std::thread([&] {
                platform::ParseHtml(page, &outcome);
                ended = Clock::now();
            });
            step = 1;
        } else if (step == 1 && (std::filesystem::exists(folder / "working") || late)) {
            MainForm->close();
            step = 2;
        }
    });
    steps.start(10);
    RunMainProgram();
    underWay.join();
    platform::HtmlParseOutcome later = platform::HtmlParseOutcome::Read;
    platform::ParseHtml("<p>x", &later);
    std::string wrong;
    if (ExpectedMessageBoxesLeft() != 0) wrong += "the reader's failure was not told; ";
    // Left to itself, the parse would go on until its reader's own deadline, which counts from the
    // reader's start after `begun`: a parse the end stopped ended before it.
    if (outcome != platform::HtmlParseOutcome::Stopped || ended - begun >= ReaderWorksAtMost(page.size())) {
        wrong += "the parse under way did not end with the program; ";
    }
    if (later != platform::HtmlParseOutcome::Stopped) wrong += "a parse after the program's end was not stopped";
    return wrong;
}

// The program's own run connects its parsing, as the tests above do by hand. Its process ends
// without the exit handlers: exit() there, with the test program's application still alive, has
// LeakSanitizer report fontconfig's memory for the program's windows, which the test program's
// own end does not.
TEST(ProgramHtmlParsingTest, TheProgramsRunConnectsItsParsing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string wrong = RunTheProgramWithoutItsReader();
            std::fputs(wrong.c_str(), stderr);
            std::fflush(nullptr);
            _exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
