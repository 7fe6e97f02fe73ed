// The reader programs a parse starts: how many are at work at once, what ends them, what they may take,
// and what a parse answers when no reader can work. Stand-in readers are shell scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug/DebugTrace.h"
#include "platform/debug/SanitizedBuild.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/HtmlTreeFormat.h"
#include "tests/support/HostilePages.h"
#include "tests/support/HtmlReaderStandIns.h"
#include "tests/support/LiveHtmlReaders.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;
using platform::HtmlParseOutcome;
using platform::htmltree::ReaderExit;
using platform::htmltree::ReaderOutcome;
using Clock = std::chrono::steady_clock;

TEST(HtmlReaderTurnsTest, ManyParsesAtOnceAreAllReadWithNoMoreReadersThanTurns) {
    std::string page = "<html><body>";
    for (int i = 0; page.size() < 16 * 1024; ++i) {
        page += "<div class=entry><a href=\"/watch?v=" + std::to_string(i) + "\">video</a></div>\n";
    }
    constexpr int kParses = 200;
    std::atomic<int> read{0};
    std::atomic<bool> parsing{true};
    std::size_t most = 0;
    std::thread counter([&] {
        while (parsing) {
            most = std::max(most, LiveHtmlReaders());
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::thread> parses;
    for (int i = 0; i < kParses; ++i) {
        parses.emplace_back([&] {
            if (platform::ParseHtml(page)) ++read;
        });
    }
    for (std::thread& parse : parses) parse.join();
    parsing = false;
    counter.join();
    EXPECT_EQ(read, kParses);
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, platform::htmltree::ReaderTurnCount());
}

// A reader that cannot work makes no page unreadable: every parse answers ReaderFailed, and the
// handler hears of it once, with the reason.
TEST(HtmlReaderFailureTest, AReaderThatCannotWorkIsToldOnce) {
    StandInReader reader;
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;  // none where the system decides how a damaged program fails
    };
    const Case cases[] = {
        {"missing", [&] { reader.Missing(); }, "No such file"},
        {"not executable", [&] { reader.Script("exit 0", false); }, "Permission denied"},
        {"refusing its limits",
         [&] { reader.Script("exit " + std::to_string(static_cast<int>(ReaderExit::CannotLimit))); },
         "could not set its limits"},
        // The system's loader ends a program whose libraries are missing so.
        {"not loaded", [&] { reader.Script("exit 127"); }, "could not be loaded (exit code 127)"},
        {"ending as no page makes it", [&] { reader.Script("exit 1"); }, "ended with exit code 1,"},
        // No page can kill a reader before it has begun on it.
        {"dying before it begins", [&] { reader.Script("ulimit -c 0\nkill -SEGV $$"); },
         "died of signal SIGSEGV before it began on the page"},
        {"cut to 4 KB", [&] { reader.Damaged(4 * 1024); }, nullptr},
        {"cut to 12 KB", [&] { reader.Damaged(12 * 1024); }, nullptr},
    };
    for (const Case& c : cases) {
        c.make();
        std::vector<std::string> told;
        platform::SetHtmlReaderFailureHandler([&](const std::string& reason) { told.push_back(reason); });
        for (int i = 0; i < 2; ++i) {
            HtmlParseOutcome outcome = HtmlParseOutcome::Read;
            EXPECT_EQ(platform::ParseHtml("<p>x", &outcome), nullptr) << c.name;
            EXPECT_EQ(outcome, HtmlParseOutcome::ReaderFailed) << c.name;
        }
        ASSERT_EQ(told.size(), 1u) << c.name;
        if (c.reason) {
            EXPECT_NE(told[0].find(c.reason), std::string::npos) << c.name << ": " << told[0];
        }
    }
    platform::SetHtmlReaderFailureHandler(nullptr);
}

// Once the reader has begun on the page, a signal that ends it is the page's doing, as the
// parser's abort or a limit: the page is unreadable, and nobody is told of a reader that fails.
TEST(HtmlReaderFailureTest, ASignalOnceTheReaderHasBegunIsThePages) {
    StandInReader reader;
    reader.Script("ulimit -c 0\nprintf '" + std::string(platform::htmltree::kMagic) + "'\nkill -SEGV $$");
    bool told = false;
    platform::SetHtmlReaderFailureHandler([&](const std::string&) { told = true; });
    const auto run = platform::htmltree::RunHtmlReader("<p>x");
    platform::SetHtmlReaderFailureHandler(nullptr);
    EXPECT_EQ(run.outcome, ReaderOutcome::Unreadable);
    EXPECT_EQ(run.exitCode, 128 + SIGSEGV);
    EXPECT_FALSE(told);
}

TEST(HtmlReaderFailureTest, AFailingReaderIsTraced) {
    StandInReader reader;
    reader.Missing();
    ScratchFolder folder;
    const ScopedEnv trace(platform::kTraceFileVariable, folder / "trace");
    platform::ParseHtml("<p>x");
    EXPECT_NE(ReadTextFile(folder / "trace").find("no-such-reader cannot be started"), std::string::npos)
        << ReadTextFile(folder / "trace");
}

// Started under hard limits lower than its own (a container's, prlimit's), the reader keeps them
// and reads.
TEST(HtmlReaderLimitsTest, LowerInheritedLimitsAreKept) {
    StandInReader reader;
    const std::string address = kSanitizedBuild ? "" : " --as=400000000";
    reader.Script("exec prlimit --cpu=2" + address + " " + reader.BuildReader());
    HtmlParseOutcome outcome = HtmlParseOutcome::Unreadable;
    const auto document = platform::ParseHtml("<title>kept</title>", &outcome);
    EXPECT_EQ(outcome, HtmlParseOutcome::Read);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->title(), L"kept");
}

// A page that would take the reader many times its CPU limit on any machine is ended by that limit,
// which grows with the page; neither the wall-clock deadline behind it nor a limit the reader
// inherited (here a few seconds above its own, so that a reader without its own ends soon) is what
// ends it. Each list item looks through every list open around it, so the work grows with the
// square of the page: this one took 48 s of CPU without a limit on the development machine, twelve
// times its limit of 4 s (a page twice as large took 325 s).
TEST(HtmlReaderLimitsTest, ThePagesCpuLimitEndsTheReader) {
    std::string page = "<body>";
    while (page.size() + 8 <= 512 * 1024) page += "<ul><li>";
    const double limit = std::ceil(platform::htmltree::ReaderCpuSeconds(page.size()));
    StandInReader reader;
    reader.Script("exec prlimit --cpu=" + std::to_string(static_cast<int>(limit) + 3) + " " + reader.BuildReader());
    // On a machine busy enough the deadline would come first: here only the CPU counts.
    const ReaderDeadline noDeadline(std::chrono::hours(1));
    const auto run = platform::htmltree::RunHtmlReader(page);
    EXPECT_EQ(run.outcome, ReaderOutcome::Unreadable);
    EXPECT_EQ(run.exitCode, 128 + SIGXCPU);
    ASSERT_TRUE(run.usage);
    // The limit's check and wait4's figures count the CPU apart: a tenth of a second short was seen.
    EXPECT_GE(run.usage->cpuSeconds, limit - 0.5);
    EXPECT_LT(run.usage->cpuSeconds, limit + 1);
}

// A page whose tree takes memory without bound ends the reader at its address space.
TEST(HtmlReaderLimitsTest, TheAddressSpaceLimitEndsAReaderThatTakesMemoryWithoutBound) {
    if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer's reader has no address-space limit";
    const auto run =
        platform::htmltree::RunHtmlReader(HostileShapePage(HostileShape::ReopenedFormatting, 4 << 20).html);
    EXPECT_EQ(run.outcome, ReaderOutcome::Unreadable);
    EXPECT_NE(run.exitCode, 128 + SIGXCPU) << "memory, not time, ended it";
    ASSERT_TRUE(run.usage);
    EXPECT_LT(run.usage->peakBytes, platform::htmltree::kReaderAddressSpace);
}

// More nodes than the format carries: the reader stops writing and says so, before the decoder
// would refuse the answer.
TEST(HtmlReaderLimitsTest, TheReaderRefusesATreeOverTheNodeBound) {
    std::string page = "<body>";
    for (std::size_t i = 0; i <= platform::htmltree::kMaxNodes; ++i) page += "<br>";
    const auto run = platform::htmltree::RunHtmlReader(page);
    EXPECT_EQ(run.outcome, ReaderOutcome::Unreadable);
    EXPECT_EQ(run.exitCode, static_cast<int>(ReaderExit::TooLarge));
}

// A reader that ends while it is still being fed breaks the pipe: the parse is unreadable and this
// program lives on.
TEST(HtmlReaderPipeTest, AReaderThatEndsWhileFedLeavesTheProgramAlive) {
    struct sigaction present {};
    sigaction(SIGPIPE, nullptr, &present);
    ASSERT_EQ(present.sa_handler, SIG_DFL) << "a broken pipe would not end this program anyway";
    StandInReader reader;
    reader.Script("exit 2");
    const std::string page(4 * 1024 * 1024, 'x');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(platform::htmltree::RunHtmlReader(page).outcome, ReaderOutcome::Unreadable);
}

// An answer longer than the format allows is refused as it comes, whatever the reader says after.
TEST(HtmlReaderPipeTest, AnAnswerOverItsBoundIsRefused) {
    StandInReader reader;
    reader.Script("cat >/dev/null\nhead -c " + std::to_string(platform::htmltree::kMaxAnswerBytes + 1) + " /dev/zero");
    const auto run = platform::htmltree::RunHtmlReader("<p>x");
    EXPECT_EQ(run.outcome, ReaderOutcome::Unreadable);
    EXPECT_TRUE(run.answer.empty());
    reader.Script("cat >/dev/null\nhead -c " + std::to_string(platform::htmltree::kMaxAnswerBytes) + " /dev/zero");
    EXPECT_EQ(platform::htmltree::RunHtmlReader("<p>x").outcome, ReaderOutcome::Read);
}

}  // namespace
