#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/ui/ProgramHtmlParsing.h"
#include "platform/gui/GuiApplication.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Without its parser the program says so once, whatever the pages: not once a page. In a process
// of its own, as the test below: a main program run in this one (the splash window's tests) has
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
            ExpectMessageBox(
                "ページを読み取るプログラム HtmlReader が動きません。ページの動画や番組は見つかりません。\n" +
                    (folder / "HtmlReader") + " cannot be started: No such file or directory",
                "orbitClip3", platform::MB_ICONERROR | platform::MB_OK, platform::IDOK);
            std::thread pages([] {
                for (int i = 0; i < 3; ++i) platform::ParseHtml("<p>x");
            });
            pages.join();
            const auto joined = Clock::now();
            while (ExpectedMessageBoxesLeft() != 0 && Clock::now() - joined < 20s) QTest::qWait(10);
            // A second box would be one nobody expected: it fails the test as it shows.
            QTest::qWait(100);
            std::exit(ExpectedMessageBoxesLeft() == 0 && !testing::Test::HasFailure() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The program's end ends a parse of any thread at once; after it no parse of the process reads.
TEST(ProgramHtmlParsingTest, TheProgramsEndEndsEveryParse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string slow = HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html;
            TGuiApplication application;
            ConnectHtmlParsing(application);
            platform::HtmlParseOutcome outcome = platform::HtmlParseOutcome::Read;
            Clock::time_point end;
            std::thread parsing([&] {
                platform::ParseHtml(slow, &outcome);
                end = Clock::now();
            });
            const auto started = Clock::now();
            while (LiveHtmlReaders() == 0 && Clock::now() - started < 20s) std::this_thread::sleep_for(1ms);
            const auto stop = Clock::now();
            application.Shutdown();
            parsing.join();
            std::exit(outcome == platform::HtmlParseOutcome::Stopped && end - stop < 1s ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
