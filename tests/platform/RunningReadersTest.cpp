// How readers share the processors: which of them run, and what a pause does to a reader's time.
// The readers here are real processes that sleep or spin.
#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/html/RunningReaders.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCpuTime.h"
#include "tests/support/AdoptedProcesses.h"

namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::htmltree::ChooseRunning;
using platform::htmltree::RunningReaders;
using Clock = std::chrono::steady_clock;
using Cpu = std::vector<std::chrono::nanoseconds>;

constexpr std::chrono::nanoseconds kRealPage = 2s;
constexpr std::chrono::nanoseconds kQuantum = 200ms;

// Each row names the rule that decides it: with that rule broken, the row fails.
TEST(RunningReadersTest, WhichReadersRun) {
    struct Case {
        const char* rule;
        Cpu cpu;  // each reader's, in the order they came
        unsigned processors;
        std::vector<bool> run;
    };
    const Case cases[] = {
        {"no reader", {}, 2, {}},
        {"as many as the processors run", {0s, 0s, 0s, 0s}, 3, {true, true, true, false}},
        {"on one processor, one", {0s, 0s}, 1, {true, false}},
        {"fewer than the processors all run", {1s, 0s}, 4, {true, true}},
        // Within what a real page needs.
        {"the least CPU first, wherever it came", {900ms, 100ms, 500ms}, 1, {false, true, false}},
        {"the first to come waits like any other", {1500ms, 0s, 500ms, 1s}, 2, {false, true, true, false}},
        {"the last to come waits like any other", {0s, 300ms, 1s}, 2, {true, true, false}},
        {"the earlier in line where equal", {400ms, 400ms, 400ms}, 2, {true, true, false}},
        {"CPU counts in whole quanta: a page at work keeps ahead of one just come", {190ms, 0s}, 1, {true, false}},
        {"and readers just started go in the order they came, whatever their starts took",
         {3ms, 2ms, 1ms},
         1,
         {true, false, false}},
        {"a whole quantum less goes first", {210ms, 190ms}, 1, {false, true}},
        // Past it.
        {"a reader past it yields to one within it, however many processors are free", {2500ms, 0s}, 4, {false, true}},
        {"and to one that came before it", {1900ms, 2s}, 4, {true, false}},
        {"past it, the least CPU first", {5s, 3s, 4s}, 2, {false, true, true}},
        {"past it too, in whole quanta, the earlier where equal", {2300ms, 2250ms}, 1, {true, false}},
        {"and a whole quantum less first", {2400ms, 2300ms}, 1, {false, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseRunning(c.cpu, c.processors, kRealPage, kQuantum), c.run) << c.rule;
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

// Three sleeping readers on one processor, all of them with next to no CPU time: the first to come
// runs and the two after it are paused. Their starts end in another order than their parses came,
// which is the order that counts.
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
        ASSERT_TRUE(WaitForState(*paused, true)) << "the second reader was not paused";
        ASSERT_TRUE(WaitForState(*last, true)) << "the last reader was not paused";
    }
};

// A reader beyond the processors is paused, takes no CPU and its time stands still, until a
// processor is its again; from then on it counts again, the pause left out.
TEST(RunningReadersTest, APausedReadersTimeStandsStill) {
    ThreeReaders readers;
    ASSERT_NO_FATAL_FAILURE(readers.Add());
    RunningReaders& running = readers.running;
    EXPECT_NE(State(*readers.first), 'T');
    const auto worked = running.Worked(*readers.paused);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(running.Worked(*readers.paused), worked);
    EXPECT_GE(running.Worked(*readers.first), 300ms);

    const auto goesOnNoEarlier = Clock::now();
    running.Remove(*readers.first);
    ASSERT_TRUE(WaitForState(*readers.paused, false)) << "the paused reader did not go on";
    EXPECT_EQ(State(*readers.last), 'T') << "the last reader went on before the one that came before it";
    std::this_thread::sleep_for(100ms);
    const auto workedAfter = running.Worked(*readers.paused);
    const auto asked = Clock::now();
    EXPECT_GE(workedAfter, worked + 100ms);
    EXPECT_LE(workedAfter, worked + (asked - goesOnNoEarlier)) << "the pause counted as work once it had ended";
    running.Remove(*readers.paused);
    running.Remove(*readers.last);
}

// A parse looks at its reader every tick. A step between two looks far longer than that is this
// program's own stop (Ctrl-Z, a debugger), during which its readers stop too: it counts as the
// longest step, however long it was.
TEST(RunningReadersTest, ALongStepBetweenLooksCountsAsTheLongestStep) {
    RunningReaders running(1, kRealPage, kQuantum, 10ms);
    ASSERT_EQ(running.LongestStep(), 100ms);
    const auto reader = Start("exec sleep 1000");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(running.Add(*reader, 0));
    const auto before = running.Worked(*reader);
    std::this_thread::sleep_for(3 * running.LongestStep());
    EXPECT_EQ(running.Worked(*reader) - before, running.LongestStep());
    running.Remove(*reader);
}

// A reader that is to run but was stopped from elsewhere, as a reader stops itself while this
// program is stopped, goes on at the next share.
TEST(RunningReadersTest, AReaderThatStoppedItselfGoesOnAtTheNextShare) {
    RunningReaders running(1, kRealPage, kQuantum, 10ms);
    const auto reader = Start("exec sleep 1000");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(running.Add(*reader, 0));
    ASSERT_NE(State(*reader), 'T');
    kill(reader->Id(), SIGSTOP);
    ASSERT_TRUE(WaitForState(*reader, true));
    const auto deadline = Clock::now() + 10s;
    while (State(*reader) == 'T' && Clock::now() < deadline) {
        running.Share();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_NE(State(*reader), 'T') << "the share left a reader it wants running stopped";
    running.Remove(*reader);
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
