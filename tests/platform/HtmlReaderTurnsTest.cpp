// The readers of a process at work in their turns and sharing its processors, as the program's
// parses meet them, on a machine of 6 GiB (six turns) with two processors: this program takes
// them for itself before its first parse, which fixes both. Which reader runs is counted in CPU
// time, as the share counts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/RunningReaders.h"
#include "platform/process/MachineMemory.h"
#include "platform/process/ProcessCpuTime.h"
#include "platform/thread/Thread.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/HostilePages.h"
#include "tests/support/HtmlReaderStandIns.h"
#include "tests/support/LiveHtmlReaders.h"
#include "tests/support/ProcessorsTaken.h"
#include "tests/support/ResultsPage.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using platform::HtmlParseOutcome;
using platform::htmltree::kRealPageCpu;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMachineMemory = 6ull << 30;
constexpr unsigned kTurns = 6;

[[maybe_unused]] const bool kMachineTaken = [] {
    platform::SetMachineMemoryForTesting(kMachineMemory);
    TakeProcessors(2);
    return true;
}();

bool Paused(pid_t pid) {
    const auto facts = ReadProcessFacts(pid);
    return facts && facts->state == 'T';
}

std::chrono::nanoseconds CpuTime(pid_t pid) { return platform::ProcessCpuTime(pid).value_or(0ns); }

// Pages whose readers take far more than a real page's CPU time, up to their limit of 13 s.
std::string HostilePage() { return HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html; }

using Parses = std::vector<ThreadPtr<ParsingThread>>;

// Starts `count` parses of `page` and waits until `readers` counts each one's reader at work.
void Start(Parses& parses, int count, const std::string& page, const std::function<std::size_t()>& readers) {
    const std::size_t expected = readers() + static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) parses.push_back(MakeThread<ParsingThread>(page));
    ASSERT_TRUE(WaitUntil([&] { return readers() == expected; }, 30s)) << readers() << " readers";
}

// Waits until each reader has worked longer than a real page needs.
void WaitPastARealPage(const std::vector<pid_t>& readers) {
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::all_of(readers.begin(), readers.end(), [](pid_t pid) { return CpuTime(pid) >= kRealPageCpu; });
        },
        300s));
}

// Six turns for the 6 GiB, which hold half of it at a reader's address space, however long a
// parse waits; a parse that waits has the turn given back.
TEST(HtmlReaderTurnsTest, TheTurnsHoldHalfTheMachinesMemoryHoweverLongAParseWaits) {
    ASSERT_EQ(platform::htmltree::ReaderTurnCount(), platform::htmltree::ReaderTurnsFor(kMachineMemory));
    ASSERT_EQ(platform::htmltree::ReaderTurnCount(), kTurns);
    EXPECT_LE(kTurns * platform::htmltree::kReaderAddressSpace, kMachineMemory / 2);
    const std::string hostile = HostilePage();
    Parses parses;
    ASSERT_NO_FATAL_FAILURE(Start(parses, kTurns, hostile, LiveHtmlReaders));
    const auto waitingSince = Clock::now();
    parses.push_back(MakeThread<ParsingThread>(hostile));
    parses.push_back(MakeThread<ParsingThread>(hostile));
    // Twice the second after which a waiting parse once passed the turns.
    while (Clock::now() - waitingSince < 2s) {
        ASSERT_LE(LiveHtmlReaders(), kTurns) << "more readers than half the memory holds";
        std::this_thread::sleep_for(10ms);
    }
    parses.front()->Terminate();
    ASSERT_TRUE(WaitUntil([&] { return parses.front()->done && LiveHtmlReaders() == kTurns; }, 30s))
        << "the next parse did not have the turn given back: " << LiveHtmlReaders() << " readers";
}

// A parse's reader has its whole time from its start, however long the parse waited for its turn.
// Here the page waits longer than the reader's limit, which its reader then needs little of, however
// busy the machine: counted from the parse's start, it would be over before the reader began.
TEST(HtmlReaderTurnsTest, APageThatWaitedForItsTurnStillHasItsWholeTime) {
    Parses hostile;
    ASSERT_NO_FATAL_FAILURE(Start(hostile, kTurns, HostilePage(), LiveHtmlReaders));
    constexpr auto kLimit = 8s;
    const ReaderDeadline deadline(kLimit);
    const auto came = Clock::now();
    const auto late = MakeThread<ParsingThread>("<title>late</title>");
    std::this_thread::sleep_for(kLimit + 1s);
    ASSERT_FALSE(late->done) << "it had a turn beyond the six";
    hostile.front()->Terminate();
    ASSERT_TRUE(WaitUntil([&] { return late->done.load(); }, 60s));
    EXPECT_EQ(late->outcome, HtmlParseOutcome::Read) << "its time was counted from before its turn";
    EXPECT_GE(late->end - came, kLimit + 1s);
}

// The thread's end ends its parse: a reader at work or paused dies at once, a parse waiting for its
// turn leaves the line, and neither costs the other parses anything.
TEST(HtmlReaderTurnsTest, ATerminatedThreadEndsItsParseRunningPausedOrWaiting) {
    const std::string hostile = HostilePage();
    Parses running;
    // Six readers on two processors: four of them paused.
    ASSERT_NO_FATAL_FAILURE(Start(running, kTurns, hostile, LiveHtmlReaders));
    auto waiting = MakeThread<ParsingThread>(hostile);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(waiting->done) << "a turn beyond the six";

    auto stop = Clock::now();
    waiting->Terminate();
    ASSERT_TRUE(WaitUntil([&] { return waiting->done.load(); }, 5s));
    EXPECT_EQ(waiting->outcome, HtmlParseOutcome::Stopped);
    EXPECT_LT(waiting->end - stop, 1s);
    EXPECT_EQ(LiveHtmlReaders(), kTurns);

    const std::vector<pid_t> readers = LiveHtmlReaderIds();
    EXPECT_GE(std::count_if(readers.begin(), readers.end(), Paused), 1) << "none of them paused";
    UnwantedReaders unwanted(readers);
    stop = Clock::now();
    for (const auto& parse : running) parse->Terminate();
    for (const auto& parse : running) {
        ASSERT_TRUE(WaitUntil([&] { return parse->done.load(); }, 5s));
        EXPECT_LT(parse->end - stop, 1s);
        EXPECT_EQ(parse->outcome, HtmlParseOutcome::Stopped);
    }
    EXPECT_TRUE(unwanted.End(ReaderWorksAtMost(hostile.size())));
    EXPECT_LT(unwanted.MostCpuAfterwards(), kUnwantedReaderCpu);
}

// What a watcher saw of the readers while a page was read.
struct Watched {
    std::set<pid_t> pages;
    // Paused while it had taken less than a real page needs.
    bool pagePausedWithin = false;
    // The other readers at work, and paused, beside the page's at once.
    unsigned mostOthersAtWork = 0;
    unsigned mostOthersPaused = 0;
};

// Watches the readers until Stop: those `isPage` tells and that are not among `others` are the
// page's.
class Watcher {
public:
    Watcher(const std::vector<pid_t>& others, const std::function<bool(pid_t)>& isPage)
        : thread_([this, others, isPage] {
              while (watching_) {
                  unsigned atWork = 0;
                  unsigned paused = 0;
                  bool pageSeen = false;
                  for (const pid_t pid : LiveHtmlReaderIds()) {
                      if (!isPage(pid) || std::find(others.begin(), others.end(), pid) != others.end()) {
                          ++atWork;
                          if (Paused(pid)) ++paused;
                          continue;
                      }
                      pageSeen = true;
                      seen_.pages.insert(pid);
                      // The CPU time last: a pause came before it.
                      const bool paused = Paused(pid);
                      if (paused && CpuTime(pid) < kRealPageCpu) seen_.pagePausedWithin = true;
                  }
                  if (pageSeen) {
                      seen_.mostOthersAtWork = std::max(seen_.mostOthersAtWork, atWork);
                      seen_.mostOthersPaused = std::max(seen_.mostOthersPaused, paused);
                  }
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    Watched Stop() {
        watching_ = false;
        thread_.join();
        return seen_;
    }

private:
    std::atomic<bool> watching_{true};
    Watched seen_;
    std::thread thread_;
};

// Hostile pages keep their readers at work up to their CPU limits; once they have worked longer
// than a real page needs, a page of a real site's size that comes has its reader run at once,
// never paused, and they all pause while it works, whether or not they leave processors free: on a
// busy machine it has the processors this program gets to itself. None of them had to end first.
TEST(HtmlReaderSharingTest, ARealSitesPageRunsAloneBesideHostilePagesThatHaveWorkedLonger) {
    const unsigned processors = platform::htmltree::ReaderProcessors();
    for (const int hostileCount : {1, static_cast<int>(processors) + 1}) {
        SCOPED_TRACE(std::to_string(hostileCount) + " hostile pages");
        ASSERT_LE(hostileCount + 1, static_cast<int>(platform::htmltree::ReaderTurnCount()));
        Parses hostile;
        ASSERT_NO_FATAL_FAILURE(Start(hostile, hostileCount, HostilePage(), LiveHtmlReaders));
        const std::vector<pid_t> hostileReaders = LiveHtmlReaderIds();
        ASSERT_NO_FATAL_FAILURE(WaitPastARealPage(hostileReaders));

        // The page's reader waits at a gate until every hostile one has stopped, however long a
        // busy machine takes to let them, and then reads while they stay so.
        StandInReader gated;
        gated.GatedScript();
        std::optional<Watcher> watcher;
        bool allPaused = false;
        std::thread opener([&] {
            if (gated.AtTheGate(30s) == 0) return;
            gated.UseBuildReader();  // the readers the watcher lists
            allPaused =
                WaitUntil([&] { return std::all_of(hostileReaders.begin(), hostileReaders.end(), Paused); }, 30s);
            watcher.emplace(hostileReaders, [](pid_t) { return true; });
            gated.OpenGate();
        });
        HtmlParseOutcome outcome = HtmlParseOutcome::Unreadable;
        const auto document = platform::ParseHtml(ResultsPage(1024 * 1024), &outcome);
        opener.join();
        ASSERT_TRUE(watcher) << "the page's reader did not start";
        EXPECT_TRUE(allPaused) << "a hostile reader went on beside the page's reader at the gate";
        const Watched seen = watcher->Stop();
        EXPECT_EQ(outcome, HtmlParseOutcome::Read);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->title(), L"results");
        ASSERT_FALSE(seen.pages.empty()) << "the page's reader was never seen at work";
        EXPECT_FALSE(seen.pagePausedWithin) << "the page's reader was paused";
        EXPECT_EQ(seen.mostOthersPaused, static_cast<unsigned>(hostileCount)) << "a hostile reader went on beside it";
        for (const auto& parse : hostile) EXPECT_FALSE(parse->done) << "a hostile page had to end first";
    }
}

// A page read on a thread of its own: the CPU time each other reader had taken when it came, and
// as soon as it was read.
class ReadAmongOthers {
public:
    explicit ReadAmongOthers(std::string page)
        : thread_([this, page = std::move(page)] {
              for (const pid_t pid : LiveHtmlReaderIds()) cameAt_[pid] = CpuTime(pid);
              run_ = platform::htmltree::RunHtmlReader(page);
              // Its own reader has been reaped: those left are the others.
              for (const pid_t pid : LiveHtmlReaderIds()) readAt_[pid] = CpuTime(pid);
              read_ = true;
          }) {}
    ~ReadAmongOthers() {
        if (thread_.joinable()) thread_.join();
    }
    ReadAmongOthers(const ReadAmongOthers&) = delete;
    ReadAmongOthers& operator=(const ReadAmongOthers&) = delete;

    bool Read() const { return read_; }
    // Waits for the read; what became of the page.
    const platform::htmltree::ReaderRun& Run() {
        thread_.join();
        return run_;
    }
    // Once read: each other reader's CPU time when the page came (none for those that came after
    // it) and when it had been read.
    std::chrono::nanoseconds CameAt(pid_t pid) const {
        const auto found = cameAt_.find(pid);
        return found == cameAt_.end() ? 0ns : found->second;
    }
    const std::map<pid_t, std::chrono::nanoseconds>& ReadAt() const { return readAt_; }

private:
    std::map<pid_t, std::chrono::nanoseconds> cameAt_;
    std::map<pid_t, std::chrono::nanoseconds> readAt_;
    platform::htmltree::ReaderRun run_;
    std::atomic<bool> read_{false};
    std::thread thread_;
};

// Wherever a page of a real site's size comes among hostile pages (first, after them while they
// are young, or between them), it waits for each of them at most until that one has taken the
// page's own CPU time and a little: readers run by the CPU time they have taken, in whole quanta,
// so with more readers than processors one at work beside the page is at most a quantum ahead of
// it, and a quantum more while it runs beside it; no hostile reader uses up a real page's CPU time
// first. Judged by each hostile reader's CPU time when the page was read, on a busy machine too,
// here all readers on one of the two processors the share counts.
TEST(HtmlReaderSharingTest, APageWaitsForEachOtherReaderAtMostUntilItHasTakenThePagesOwnCpu) {
    struct Case {
        const char* place;
        int before;  // hostile pages at work when the page comes
        int after;   // and those that come once its reader is at work
        bool busy;
    };
    const Case cases[] = {
        {"the page first", 0, 5, false},
        {"the page after young hostile pages", 5, 0, false},
        {"the page between hostile pages", 2, 3, false},
        {"the page between hostile pages, on a busy machine", 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        ASSERT_LE(c.before + c.after + 1, static_cast<int>(platform::htmltree::ReaderTurnCount()));
        const ProcessorsTaken taken(c.busy ? 1 : static_cast<int>(platform::htmltree::ReaderProcessors()));
        const std::string hostilePage = HostilePage();
        Parses hostile;
        ASSERT_NO_FATAL_FAILURE(Start(hostile, c.before, hostilePage, LiveHtmlReaders));
        ReadAmongOthers page(ResultsPage(1024 * 1024));
        // Once its reader is at work, or it has been read already.
        ASSERT_TRUE(
            WaitUntil([&] { return page.Read() || LiveHtmlReaders() == static_cast<std::size_t>(c.before) + 1; }, 30s));
        for (int i = 0; i < c.after; ++i) hostile.push_back(MakeThread<ParsingThread>(hostilePage));
        const platform::htmltree::ReaderRun& run = page.Run();
        EXPECT_EQ(run.outcome, platform::htmltree::ReaderOutcome::Read);
        ASSERT_TRUE(run.usage);
        const auto pageCpu =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(run.usage->cpuSeconds));
        // The share looks at the readers every tick: one at work may run a tick past its turn.
        const auto slack = 2 * platform::htmltree::kShareTick;
        for (const auto& [pid, cpu] : page.ReadAt()) {
            const auto bound = std::max(page.CameAt(pid), pageCpu + 2 * platform::htmltree::kReaderQuantum) + slack;
            EXPECT_LE(cpu, bound) << "a hostile reader took " << std::chrono::duration<double>(cpu).count()
                                  << " s of CPU before the page was read ("
                                  << std::chrono::duration<double>(pageCpu).count() << " s of its own; "
                                  << std::chrono::duration<double>(page.CameAt(pid)).count() << " s when it came)";
        }
        for (const auto& parse : hostile) parse->Terminate();
        for (const auto& parse : hostile) ASSERT_TRUE(WaitUntil([&] { return parse->done.load(); }, 30s));
    }
}

}  // namespace
