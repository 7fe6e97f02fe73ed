// StopHtmlParsing, in a program of its own: after it every parse of the process answers empty.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/process/MachineMemory.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The machine of this program holds two readers, so that a few pages fill every turn.
[[maybe_unused]] const bool kMachineTaken = [] {
    platform::SetMachineMemoryForTesting(1ull << 30);
    return true;
}();

// Hostile pages that keep every turn at work for seconds, and one more that waits for its turn,
// all end within a second of the stop: the readers killed, not ended by their limits. Threads that
// parse at the program's end hold the end no longer.
TEST(HtmlParsingStopTest, ParsesUnderWayAndWaitingEndAtOnceAndLaterOnesAnswerEmpty) {
    ASSERT_NE(platform::ParseHtml("<p>x"), nullptr);
    const std::string slow = HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html;
    const unsigned turns = platform::htmltree::ReaderTurnCount();
    struct Parse {
        std::thread thread;
        platform::htmltree::ReaderRun run;
        Clock::time_point end;
    };
    std::vector<Parse> parses(turns + 1);
    for (Parse& parse : parses) {
        parse.thread = std::thread([&parse, &slow] {
            parse.run = platform::htmltree::RunHtmlReader(slow);
            parse.end = Clock::now();
        });
    }
    const auto started = Clock::now();
    while (LiveHtmlReaders() < turns && Clock::now() - started < 20s) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(LiveHtmlReaders(), turns);

    const auto stop = Clock::now();
    platform::StopHtmlParsing();
    int waited = 0;
    for (Parse& parse : parses) {
        parse.thread.join();
        EXPECT_EQ(parse.run.outcome, platform::htmltree::ReaderOutcome::Stopped);
        EXPECT_LT(parse.end - stop, 1s);
        if (!parse.run.usage) {
            ++waited;
            continue;
        }
        EXPECT_LT(parse.run.usage->cpuSeconds, platform::htmltree::ReaderCpuSeconds(slow.size()) - 1);
    }
    EXPECT_EQ(waited, 1) << "one parse waited for its turn and never started a reader";
    EXPECT_EQ(LiveHtmlReaders(), 0u);

    platform::HtmlParseOutcome outcome = platform::HtmlParseOutcome::Read;
    EXPECT_EQ(platform::ParseHtml("<p>x", &outcome), nullptr);
    EXPECT_EQ(outcome, platform::HtmlParseOutcome::Stopped);
}

}  // namespace
