// No reader outlives the program that started it, however the program ends: killed while its
// readers are paused, some of them before their own program began, it leaves none behind; each
// reader is a session of its own. And a reader's pause brings no signal to the program or to
// another reader.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/html/HtmlReaderProcess.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The processes that the threads of `parent` started and that have not ended.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid) {
            const auto facts = ReadProcessFacts(pid);
            if (facts && facts->state != 'Z') children.push_back(pid);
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

}  // namespace
