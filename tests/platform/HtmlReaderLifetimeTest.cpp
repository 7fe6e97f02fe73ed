// No reader outlives the program that started it, however the program ends: killed while its
// readers are paused, some of them before their own program began, it leaves none behind; each
// reader is a session of its own. A reader's pause brings no signal to the program or to another
// reader. And a program stopped and continued (Ctrl-Z, a debugger) has its readers stop with it
// and keep their pages.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/WriteAll.h"
#include "platform/html/HtmlReaderProcess.h"
#include "platform/html/RunningReaders.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCpuTime.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/HostilePages.h"
#include "tests/support/HtmlReaderStandIns.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The processes that the threads of `parent` started and that have not ended, or with `ended`
// also those that have and are not reaped yet.
std::vector<pid_t> ChildrenOf(pid_t parent, bool ended = false) {
    std::vector<pid_t> children;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid) {
            const auto facts = ReadProcessFacts(pid);
            if (facts && (ended || facts->state != 'Z')) children.push_back(pid);
        }
    }
    return children;
}

bool Paused(pid_t pid) {
    const auto facts = ReadProcessFacts(pid);
    return facts && facts->state == 'T';
}

// Waits until `deadline` at most for the process behind the descriptor to end; true once it has.
bool EndsBy(int process, Clock::time_point deadline) {
    pollfd end{process, POLLIN, 0};
    int ready;
    while ((ready = poll(&end, 1, platform::MillisecondsUntil(deadline))) < 0 && errno == EINTR) {}
    return ready == 1;
}

TEST(HtmlReaderLifetimeTest, AKilledProgramLeavesNoReaderPausedOrNot) {
    ScratchFolder folder;
    const std::string sleeping = folder / "sleeping-reader";
    WriteTextFile(sleeping, "#!/bin/sh\nexec sleep 1000\n");
    chmod(sleeping.c_str(), 0700);
    struct Case {
        const char* name;
        std::string reader;
    };
    const Case cases[] = {
        {"the build's reader on hostile pages", "-"},
        // Which sets no death signal of its own.
        {"a reader that sleeps", sleeping},
    };
    constexpr std::size_t kParses = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdoptedProcessesScope adopted;
        int error = 0;
        const auto program =
            platform::ChildProcess::Start({HTML_PARSE_PROBE, c.reader, std::to_string(kParses)}, "", error);
        ASSERT_TRUE(program) << "error " << error;
        std::vector<pid_t> readers;
        ASSERT_TRUE(WaitUntil(
            [&] {
                readers = ChildrenOf(program->Id());
                // One runs on the program's one processor.
                return readers.size() == kParses &&
                       std::count_if(readers.begin(), readers.end(), Paused) == static_cast<long>(kParses) - 1;
            },
            60s))
            << readers.size() << " readers";
        std::vector<int> ends;
        for (const pid_t pid : readers) {
            adopted.KillAtEnd(pid);
            // Where the kernel shares a busy machine's processors by session, the readers at work
            // would otherwise split the one share of the program.
            const auto facts = ReadProcessFacts(pid);
            EXPECT_TRUE(facts && facts->session == pid) << "reader " << pid << " is not a session of its own";
            ends.push_back(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
            ASSERT_GE(ends.back(), 0) << "pidfd_open: " << errno;
        }

        program->Terminate(-1);
        ASSERT_TRUE(program->Wait(10000));
        const auto deadline = Clock::now() + 10s;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            EXPECT_TRUE(EndsBy(ends[i], deadline)) << "reader " << readers[i] << " outlived the program";
            close(ends[i]);
        }
    }
}

// A program started in the background by a shell that then ends has its process group orphaned,
// which the kernel hangs up (SIGHUP, then SIGCONT) when the group holds a stopped process: the
// readers' pauses put none there, so neither the program nor a reader is hung up, and every page
// is read.
TEST(HtmlReaderLifetimeTest, AGroupOrphanedWhileReadersArePausedHangsUpNeitherTheProgramNorAReader) {
    ScratchFolder folder;
    const std::string gate = folder / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const std::string gated = folder / "gated-reader";
    WriteTextFile(gated, "#!/bin/sh\nread -r _ <'" + gate + "'\nexec '" + platform::htmltree::HtmlReaderFile() + "'\n");
    chmod(gated.c_str(), 0700);
    constexpr int kParses = 4;
    AdoptedProcessesScope adopted;
    int error = 0;
    const auto program =
        platform::ChildProcess::Start({HTML_ORPHAN_PROBE, gated, gate, std::to_string(kParses)}, "", error);
    ASSERT_TRUE(program) << "error " << error;
    const std::string part = ReadFirstLine(*program);
    ASSERT_FALSE(part.empty()) << "the program did not start";
    adopted.KillAtEnd(std::stoi(part));
    const std::string read = "read " + std::to_string(kParses) + " of " + std::to_string(kParses);
    EXPECT_EQ(ReadAllOutput(*program), "orphaned\n" + read + "\n");
}

// A program that reads `page` with `reader` ("-": the build's), which may work `deadline`, and
// tells what became of it on its output (html_stop_probe).
std::unique_ptr<platform::ChildProcess> StartStopProbe(const std::string& reader, std::chrono::milliseconds deadline,
                                                       const std::string& page) {
    int error = 0;
    auto program = platform::ChildProcess::Start({HTML_STOP_PROBE, reader, std::to_string(deadline.count())}, "", error,
                                                 platform::ChildStreams::Filter);
    EXPECT_TRUE(program) << "error " << error;
    if (!program) return nullptr;
    EXPECT_EQ(platform::WriteAll(program->InputHandle(), page.data(), page.size()), page.size());
    program->CloseInput();
    return program;
}

std::chrono::nanoseconds CpuTime(pid_t pid) {
    return platform::ProcessCpuTime(pid).value_or(std::chrono::nanoseconds{});
}

// Stopped as a terminal's Ctrl-Z or SIGSTOP stops it, a program has its reader stop too, within
// the little CPU time it takes between two looks at the program, and go on with it: a hostile page
// keeps the reader at work throughout.
TEST(HtmlReaderStopTest, AStoppedProgramsReaderStopsWithItAndGoesOnWithIt) {
    const auto program = StartStopProbe("-", 60s, HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html);
    ASSERT_TRUE(program);
    pid_t reader = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<pid_t> readers = ChildrenOf(program->Id());
            reader = readers.size() == 1 ? readers[0] : 0;
            return reader != 0 && CpuTime(reader) >= 500ms;
        },
        60s))
        << "the reader did not start on the page";
    ASSERT_EQ(kill(program->Id(), SIGSTOP), 0);
    ASSERT_TRUE(WaitUntil([&] { return Paused(program->Id()); }, 10s)) << "the program did not stop";
    const auto cpuAtTheStop = CpuTime(reader);
    EXPECT_TRUE(WaitUntil([&] { return Paused(reader); }, 10s)) << "the reader went on while the program was stopped";
    const auto stoppedAt = CpuTime(reader);
    EXPECT_LT(stoppedAt - cpuAtTheStop, 200ms);
    ASSERT_EQ(kill(program->Id(), SIGCONT), 0);
    EXPECT_TRUE(WaitUntil([&] { return CpuTime(reader) >= stoppedAt + 100ms; }, 30s))
        << "the reader did not go on with the program";
    program->Terminate(-1);
    EXPECT_TRUE(program->Wait(10000));
}

// Stopped longer than its reader may work and then continued, a program keeps the page its reader
// is at: the stop does not count against the reader's time. The reader here waits at a gate without
// CPU or answer until the program goes on.
TEST(HtmlReaderStopTest, AStopLongerThanTheReadersTimeDoesNotCountAgainstIt) {
    // Far more than the reader takes to come to its gate and, once it opens, to answer, and less
    // than the stop.
    constexpr auto kDeadline = 5s;
    StandInReader gated;
    gated.GatedScript();
    const auto program = StartStopProbe(platform::htmltree::HtmlReaderFile(), kDeadline, "<title>read</title>");
    ASSERT_TRUE(program);
    ASSERT_NE(gated.AtTheGate(30s), 0) << "the reader did not come to its gate";
    ASSERT_EQ(kill(program->Id(), SIGSTOP), 0);
    ASSERT_TRUE(WaitUntil([&] { return Paused(program->Id()); }, 10s)) << "the program did not stop";
    std::this_thread::sleep_for(kDeadline + 1s);
    ASSERT_EQ(kill(program->Id(), SIGCONT), 0);
    EXPECT_TRUE(gated.OpenGateIfWaiting()) << "the parse gave up on its reader";
    EXPECT_EQ(ReadAllOutput(*program), "read\n");
}

// The reader's answer came just before the program was stopped, and the stop used up what was
// left of the reader's time: the answer waiting in the pipe is read all the same. The reader here
// takes in the page, stops the program and answers while it is stopped.
TEST(HtmlReaderStopTest, AnAnswerWaitingWhenTheReadersTimeRunsOutIsRead) {
    ScratchFolder folder;
    const std::string reader = folder / "stopping-reader";
    const std::string page = folder / "page";
    WriteTextFile(reader, "#!/bin/sh\ncat >'" + page + "'\nkill -STOP $PPID\nexec '" +
                              platform::htmltree::HtmlReaderFile() + "' <'" + page + "'\n");
    chmod(reader.c_str(), 0700);
    // A stop counts as the longest step between two looks at the reader, however long it is: with
    // that much time, the stop uses it up.
    const auto deadline =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::htmltree::RunningReaders(1).LongestStep());
    const auto program = StartStopProbe(reader, deadline, "<title>read</title>");
    ASSERT_TRUE(program);
    ASSERT_TRUE(WaitUntil([&] { return Paused(program->Id()); }, 30s)) << "the reader did not stop the program";
    const auto stopped = Clock::now();
    const std::vector<pid_t> readers = ChildrenOf(program->Id(), true);
    ASSERT_EQ(readers.size(), 1u);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto facts = ReadProcessFacts(readers[0]);
            return !facts || facts->state == 'Z';
        },
        30s))
        << "the reader did not answer";
    std::this_thread::sleep_until(stopped + deadline + 500ms);
    ASSERT_EQ(kill(program->Id(), SIGCONT), 0);
    EXPECT_EQ(ReadAllOutput(*program), "read\n");
}

}  // namespace
