// How readers share the processors: which of them run, and what a pause does to a reader's time.
// The readers here are real processes that sleep or spin.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/html/RunningReaders.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCpuTime.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/ProcessorsTaken.h"

namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::htmltree::ChooseRunning;
using platform::htmltree::ReaderShare;
using platform::htmltree::RunningReaders;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds kRealPage = 2s;
constexpr std::chrono::nanoseconds kQuantum = 200ms;

TEST(RunningReadersTest, WhichReadersRun) {
    struct Case {
        const char* name;
        std::vector<ReaderShare> readers;
        unsigned processors;
        std::vector<bool> run;
        unsigned withinAtOnce = UINT_MAX;
    };
    const Case cases[] = {
        {"fewer than the processors", {{1s, true}, {0s, false}}, 2, {true, true}},
        {"fewer than the processors, all past what a real page needs", {{5s, true}, {6s, false}}, 2, {true, true}},
        {"no reader", {}, 2, {}},
        // Within what a real page needs.
        {"the first and the last to come run, on one processor too", {{500ms, true}, {0s, false}}, 1, {true, true}},
        {"the one between waits", {{1900ms, true}, {0s, false}, {0s, false}}, 1, {true, false, true}},
        {"however little it took", {{0s, false}, {0s, false}, {0s, false}}, 2, {true, false, true}},
        {"one too many at work: the one between pauses", {{0s, true}, {0s, true}, {0s, true}}, 2, {true, false, true}},
        {"a page that comes while hostile ones are young runs at once",
         {{500ms, true}, {0s, false}, {0s, false}, {0s, false}, {400ms, true}, {0s, false}},
         2,
         {true, false, false, false, false, true}},
        {"a page at work keeps its processor when hostile ones come after it",
         {{500ms, true}, {0s, true}, {0s, false}, {0s, false}},
         2,
         {true, false, false, true}},
        {"those between share the processors left, the least CPU first",
         {{1s, true}, {800ms, true}, {100ms, false}, {1500ms, true}, {0s, false}},
         4,
         {true, true, true, false, true}},
        {"one between keeps its processor within the quantum",
         {{1s, true}, {300ms, true}, {200ms, false}, {0s, false}},
         3,
         {true, true, false, true}},
        {"only the first and the last, should the first wait for processors",
         {{500ms, true}, {100ms, true}, {0s, false}, {200ms, true}, {5s, true}},
         4,
         {true, false, false, true, false},
         2},
        // Past it.
        {"a reader past it yields at once to a later one within it", {{2500ms, true}, {0s, false}}, 1, {false, true}},
        {"and to an earlier one", {{0s, false}, {2s, true}}, 1, {true, false}},
        {"past it, a reader keeps its processor within the quantum",
         {{2300ms, true}, {2200ms, false}},
         1,
         {true, false}},
        {"and gives it up past the quantum", {{2400ms, true}, {2200ms, false}}, 1, {false, true}},
        {"a free processor goes to the one that took least", {{3s, false}, {2500ms, false}}, 1, {false, true}},
        {"paused ones alike: the first to come goes on",
         {{5s, true}, {3s, false}, {3s, false}},
         1,
         {false, true, false}},
        {"one too many at work: the one that took most pauses",
         {{3s, true}, {4s, true}, {2s, true}},
         2,
         {true, false, true}},
        {"and pauses while one within it is at work, however many processors are free",
         {{3s, true}, {0s, true}},
         4,
         {false, true}},
        {"a page that comes among hostile ones runs alone",
         {{5s, true}, {6s, true}, {4s, false}, {7s, false}, {0s, false}},
         2,
         {false, false, false, false, true}},
        {"once it has gone, the one that took most gives its processor to the least",
         {{5s, true}, {6s, true}, {4s, false}, {7s, false}},
         2,
         {true, false, true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseRunning(c.readers, c.processors, c.withinAtOnce, kRealPage, kQuantum), c.run) << c.name;
    }
}

std::unique_ptr<ChildProcess> Start(const std::string& command) {
    int error = 0;
    auto child = ChildProcess::Start({"sh", "-c", command}, {}, error);
    EXPECT_TRUE(child) << "error " << error;
    return child;
}

char State(const ChildProcess& child) {
    const auto facts = ReadProcessFacts(child.Id());
    return facts ? facts->state : '?';
}

std::chrono::nanoseconds CpuTime(const ChildProcess& child) {
    return platform::ProcessCpuTime(child.Id()).value_or(std::chrono::nanoseconds{});
}

bool WaitForState(const ChildProcess& child, bool paused) {
    const auto deadline = Clock::now() + 10s;
    while ((State(child) == 'T') != paused) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Three sleeping readers on one processor: the first and the last to come run, and the one between
// them is paused. Their starts end in another order than their parses came, which is the order
// that counts.
struct ThreeReaders {
    RunningReaders running{1};
    std::unique_ptr<ChildProcess> first = Start("exec sleep 1000");
    std::unique_ptr<ChildProcess> paused = Start("exec sleep 1000");
    std::unique_ptr<ChildProcess> last = Start("exec sleep 1000");

    void Add() {
        ASSERT_TRUE(first && paused && last);
        ASSERT_TRUE(running.Add(*last, 2));
        ASSERT_TRUE(running.Add(*first, 0));
        ASSERT_TRUE(running.Add(*paused, 1));
        ASSERT_TRUE(WaitForState(*paused, true)) << "the reader between was not paused";
    }
};

// A reader beyond the processors is paused, takes no CPU and its time stands still, until a
// processor is its again; from then on it counts again, the pause left out.
TEST(RunningReadersTest, APausedReadersTimeStandsStill) {
    ThreeReaders readers;
    ASSERT_NO_FATAL_FAILURE(readers.Add());
    RunningReaders& running = readers.running;
    EXPECT_NE(State(*readers.first), 'T');
    EXPECT_NE(State(*readers.last), 'T');
    const auto worked = running.Worked(*readers.paused);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(running.Worked(*readers.paused), worked);
    EXPECT_GE(running.Worked(*readers.first), 300ms);

    const auto goesOnNoEarlier = Clock::now();
    running.Remove(*readers.first);
    ASSERT_TRUE(WaitForState(*readers.paused, false)) << "the paused reader did not go on";
    std::this_thread::sleep_for(100ms);
    const auto workedAfter = running.Worked(*readers.paused);
    const auto asked = Clock::now();
    EXPECT_GE(workedAfter, worked + 100ms);
    EXPECT_LE(workedAfter, worked + (asked - goesOnNoEarlier)) << "the pause counted as work once it had ended";
    running.Remove(*readers.paused);
    running.Remove(*readers.last);
}

// Readers that spin past what a real page needs take turns on the one processor: each gets CPU
// time, and one that is paused takes none meanwhile.
TEST(RunningReadersTest, SpinningReadersTakeTurns) {
    RunningReaders running(1, 50ms, 50ms, 10ms);
    const auto first = Start("while :; do :; done");
    const auto second = Start("while :; do :; done");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(running.Add(*first, 0));
    ASSERT_TRUE(running.Add(*second, 1));
    const auto deadline = Clock::now() + 60s;
    while ((CpuTime(*first) < 300ms || CpuTime(*second) < 300ms) && Clock::now() < deadline) {
        running.Share();
        std::this_thread::sleep_for(5ms);
        for (const ChildProcess* child : {first.get(), second.get()}) {
            if (State(*child) != 'T') continue;
            const auto before = CpuTime(*child);
            std::this_thread::sleep_for(5ms);
            if (State(*child) == 'T') {
                EXPECT_EQ(CpuTime(*child), before) << "a paused reader took CPU";
            }
        }
    }
    EXPECT_GE(CpuTime(*first), 300ms);
    EXPECT_GE(CpuTime(*second), 300ms);
    running.Remove(*first);
    running.Remove(*second);
}

// On a processor busy with other work, here the readers' own one of the four the share counts, only
// the first and the last reader within a real page run: once those between have paused, they stay
// paused while the first works, however little it waits for the processor then, and the next
// goes on once the first has gone.
TEST(RunningReadersTest, OnABusyProcessorOnlyTheFirstAndTheLastReaderRun) {
    std::vector<std::unique_ptr<ChildProcess>> readers;
    {
        // The readers have one processor: two at work wait for it half the time.
        const ProcessorsTaken one(1);
        ASSERT_TRUE(one.Taken());
        for (int i = 0; i < 4; ++i) readers.push_back(Start("while :; do :; done"));
    }
    for (const auto& reader : readers) ASSERT_TRUE(reader);
    ChildProcess& first = *readers[0];
    ChildProcess& second = *readers[1];
    ChildProcess& third = *readers[2];
    ChildProcess& last = *readers[3];
    // Every reader within a real page throughout.
    RunningReaders running(4, std::chrono::hours(1), 1s, 10ms);
    for (std::size_t i = 0; i < readers.size(); ++i) ASSERT_TRUE(running.Add(*readers[i], i));

    const auto deadline = Clock::now() + 60s;
    while ((State(second) != 'T' || State(third) != 'T') && Clock::now() < deadline) {
        running.Share();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(State(second), 'T') << "the first reader waited for its processor and the others went on beside it";
    ASSERT_EQ(State(third), 'T') << "the first reader waited for its processor and the others went on beside it";
    const auto secondCpu = CpuTime(second);
    const auto thirdCpu = CpuTime(third);
    const auto firstCpu = CpuTime(first);
    const auto lastCpu = CpuTime(last);
    const auto alone = Clock::now() + 60s;
    while ((CpuTime(first) < firstCpu + 500ms || CpuTime(last) < lastCpu + 500ms) && Clock::now() < alone) {
        running.Share();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_GE(CpuTime(first), firstCpu + 500ms);
    EXPECT_GE(CpuTime(last), lastCpu + 500ms) << "the last reader did not run beside the first";
    EXPECT_EQ(CpuTime(second), secondCpu) << "a reader between went on while the first and the last worked";
    EXPECT_EQ(CpuTime(third), thirdCpu) << "a reader between went on while the first and the last worked";

    running.Remove(first);
    EXPECT_TRUE(WaitForState(second, false)) << "the next reader stayed paused once the first had gone";
    for (const auto& reader : readers) running.Remove(*reader);
}

// Killing them all ends every reader, paused or not, and none is taken any more.
TEST(RunningReadersTest, KillAllEndsEveryReaderPausedOrNot) {
    ThreeReaders readers;
    ASSERT_NO_FATAL_FAILURE(readers.Add());
    readers.running.KillAll();
    for (ChildProcess* child : {readers.first.get(), readers.paused.get(), readers.last.get()}) {
        EXPECT_TRUE(child->Wait(10000));
    }
    const auto another = Start("exec sleep 1000");
    ASSERT_TRUE(another);
    EXPECT_FALSE(readers.running.Add(*another, 3));
    for (ChildProcess* child : {readers.first.get(), readers.paused.get(), readers.last.get()}) {
        readers.running.Remove(*child);
    }
}

}  // namespace
