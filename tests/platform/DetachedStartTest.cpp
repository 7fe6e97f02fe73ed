/*
 * Checks starting a program that lives on apart from its caller, with or without a keeper process
 * as its parent. The tests start shells or a probe program, let them report through files in a
 * scratch folder, and compare the process facts, the returned error codes, the trace lines and the
 * reported exit statuses. The test process adopts orphans, so it can wait until no child is left.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/debug/DebugTrace.h"
#include "platform/process/DetachedStart.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/CapturedStdOut.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Opens the FIFO for writing (the program waits on it) and closes it: the program reads its end.
void Release(const std::string& fifo) {
    // Opening blocks until the shell has opened its end for reading. Closing without a write then
    // gives its read an end of file, and the script finishes.
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    // A fatal failure leaves this helper only; the test that called it goes on.
    ASSERT_GE(fd, 0);
    close(fd);
}

class DetachedStartTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the process scope ends while the scratch folder
    // is still there.
    ScratchFolder scratch;
    AdoptedProcessesScope adopted;
};

// A fork that has not yet executed another program shares this path, which is how a leftover copy
// of the caller is recognised.
std::string OwnProgram() { return fs::read_symlink("/proc/self/exe").string(); }

// Without a keeper the program is reparented (here to the test, a subreaper); with one, the
// keeper stays its parent until it ends. Either way the caller's fork is gone once the start
// returned: nothing holds the caller's memory while the program runs.
TEST_F(DetachedStartTest, TheProgramRunsInASessionOfItsOwnAndNoCopyOfTheCallerStays) {
    for (const std::string keeper : {"", PROGRAM_KEEPER}) {
        SCOPED_TRACE(keeper.empty() ? "without a keeper" : "with a keeper");
        // The keeper's length, 0 in the first round, gives each round a folder and a FIFO of its
        // own. The spaces in the names check that the folder is passed on whole.
        const fs::path folder = scratch / ("work folder" + std::to_string(keeper.size()));
        const fs::path release = folder.string() + " release";
        ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
        fs::create_directory(folder);
        // The pid is written under another name and then renamed, so whoever waits for the file
        // never reads half a number. The read keeps the shell alive while its facts are examined.
        const std::string script = "echo $$ > pid.tmp && mv pid.tmp pid && read line < '" + release.string() + "'";
        ASSERT_EQ(platform::StartDetached("sh", {"sh", "-c", script}, folder, {.keeper = keeper}), 0);
        EXPECT_EQ(DescendantsRunning(OwnProgram()), std::vector<pid_t>{});

        const auto pidText = WaitForLines(folder / "pid", 30s);
        ASSERT_TRUE(pidText) << "the program started in its folder";
        const pid_t program = std::stoi(*pidText);
        // Registered before the next assertion, which could leave the test while the shell still
        // waits on the FIFO.
        adopted.KillAtEnd(program);
        const auto facts = ReadProcessFacts(program);
        ASSERT_TRUE(facts);
        EXPECT_NE(facts->session, getsid(0));
        if (keeper.empty()) {
            EXPECT_EQ(facts->parent, getpid()) << "adopted";
            Release(release);
            EXPECT_TRUE(adopted.WaitForEnd(program, 30s));
            continue;
        }
        const auto keeperFacts = ReadProcessFacts(facts->parent);
        ASSERT_TRUE(keeperFacts);
        EXPECT_EQ(keeperFacts->program, keeper);
        EXPECT_EQ(keeperFacts->session, facts->session);
        // Z marks a zombie; the keeper has to be alive for as long as its program runs.
        EXPECT_NE(keeperFacts->state, 'Z');
        Release(release);
        EXPECT_TRUE(adopted.WaitForEnd(facts->parent, 30s)) << "the keeper ends after its program";
        // An ended program that nobody had waited for would still show up as a zombie.
        EXPECT_FALSE(ReadProcessFacts(program)) << "and has reaped it";
    }
    // No time is allowed here, because both rounds have already waited for their last process to
    // end.
    EXPECT_TRUE(adopted.WaitForNoChildren(0ms));
}

TEST_F(DetachedStartTest, TheProgramGetsNoInputTheCallersOutputAndNoOtherDescriptor) {
    const int held = open("/dev/null", O_RDONLY);  // not close-on-exec, yet not handed on
    for (const std::string keeper : {"", PROGRAM_KEEPER}) {
        for (const std::string mode : {"fds", "stdin"}) {
            // The suffix is 1 without a keeper and 0 with one, so the four runs write to four
            // files. The capture is over as soon as the start returns, and the probe goes on
            // writing to the output it was given.
            CapturedStdOut output(scratch / (mode + std::to_string(keeper.empty())));
            EXPECT_EQ(platform::StartDetached(CHILD_PROBE, {CHILD_PROBE, mode}, "", {.keeper = keeper}), 0) << mode;
        }
        EXPECT_EQ(WaitForLines(scratch / ("fds" + std::to_string(keeper.empty())), 30s), "fds:\n") << keeper;
        EXPECT_EQ(WaitForLines(scratch / ("stdin" + std::to_string(keeper.empty())), 30s), "eof\n") << keeper;
    }
    close(held);
}

TEST_F(DetachedStartTest, AStartThatFailsSaysWhyAndLeavesNoProcess) {
    WriteTextFile(scratch / "not-executable", "#!/bin/sh\n");
    chmod((scratch / "not-executable").c_str(), 0644);
    struct Case {
        const char* name;
        std::string program;
        std::string folder;
        int error;
        std::string keeper;
    };
    // The same causes are tried with and without a keeper, since a failure behind the keeper must
    // still reach the caller as the return value.
    const Case cases[] = {
        {"a missing program", "no-such-program-here", "", ENOENT},
        {"a missing path", scratch / "missing", "", ENOENT},
        {"a file that cannot run", scratch / "not-executable", "", EACCES},
        {"a missing folder", CHILD_PROBE, scratch / "no folder", ENOENT},
        {"a file that cannot run under a keeper", scratch / "not-executable", "", EACCES, PROGRAM_KEEPER},
        {"a missing folder under a keeper", CHILD_PROBE, scratch / "no folder", ENOENT, PROGRAM_KEEPER},
        {"a missing keeper", CHILD_PROBE, "", ENOENT, scratch / "no keeper"},
    };
    const std::string trace = scratch / "trace";
    ScopedEnv traceFile(platform::kTraceFileVariable, trace);
    std::string traced;
    for (const Case& c : cases) {
        EXPECT_EQ(platform::StartDetached(c.program, {c.program, "exit", "0"}, c.folder, {.keeper = c.keeper}), c.error)
            << c.name;
        // The line names the program in each case, even where it is the keeper that is missing.
        traced += "starting " + c.program + " failed: " + std::strerror(c.error) + "\n";
    }
    // Comparing the whole file shows that each failure is traced exactly once and in order.
    EXPECT_EQ(ReadTextFile(trace), traced);
    EXPECT_TRUE(adopted.WaitForNoChildren(30s)) << "every keeper has ended";
}

TEST_F(DetachedStartTest, APathOnlyStartPassesOverTheProgramFolder) {
    const fs::path probe(CHILD_PROBE);
    const std::string name = probe.filename().string();
    fs::create_directory(scratch / "empty");
    // With an empty folder as the PATH, the bare name can be found through the program folder
    // alone.
    ScopedEnv path("PATH", scratch / "empty");
    platform::SetProgramFolderForTesting(probe.parent_path().string());
    const int pathOnly =
        platform::StartDetached(name, {name, "exit", "0"}, "", {.search = platform::ProgramSearch::PathOnly});
    const int programFolder = platform::StartDetached(name, {name, "exit", "0"}, "");
    // The override is not scoped, so it is taken back by hand before the results are checked.
    platform::SetProgramFolderForTesting("");
    EXPECT_EQ(pathOnly, ENOENT);
    EXPECT_EQ(programFolder, 0);

    // The same search now succeeds, which shows that the ENOENT above came from where it looked
    // and not from the name.
    ScopedEnv inPath("PATH", probe.parent_path().string());
    EXPECT_EQ(platform::StartDetached(name, {name, "exit", "0"}, "", {.search = platform::ProgramSearch::PathOnly}), 0);
}

// The end's watcher reports the program's exit status, a signal's as 128 + its number, and never
// a start that failed; the program holds no end of its pipe.
TEST_F(DetachedStartTest, TheEndIsReportedWithTheExitStatus) {
    // Shared with the watchers, which may outlive a test that failed.
    struct Ends {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, int> statuses;
    };
    const auto ends = std::make_shared<Ends>();
    // Each callback keeps its own copy of the name and a share in the results, so it stays valid
    // after this function has returned.
    const auto reportAs = [ends](const std::string& name) {
        return platform::DetachedStartOptions{.onEnd = [ends, name](int status) {
            std::lock_guard lock(ends->mutex);
            ends->statuses[name] = status;
            ends->changed.notify_all();
        }};
    };
    EXPECT_EQ(platform::StartDetached("sh", {"sh", "-c", "exit 0"}, "", reportAs("success")), 0);
    EXPECT_EQ(platform::StartDetached("sh", {"sh", "-c", "exit 3"}, "", reportAs("failure")), 0);
    // The shell kills itself with signal 9, which is reported as 128 + 9 = 137.
    EXPECT_EQ(platform::StartDetached("sh", {"sh", "-c", "kill -9 $$"}, "", reportAs("killed")), 0);
    EXPECT_EQ(platform::StartDetached("no-such-program-here", {"x"}, "", reportAs("missing")), ENOENT);
    EXPECT_EQ(platform::StartDetached(scratch / "missing", {"x"}, "", reportAs("missing path")), ENOENT);
    {
        CapturedStdOut output(scratch / "fds");
        EXPECT_EQ(platform::StartDetached(CHILD_PROBE, {CHILD_PROBE, "fds"}, "", reportAs("probe")), 0);
    }
    std::unique_lock lock(ends->mutex);
    // Six starts, two of which fail, leave four reports to wait for. Waiting releases the mutex,
    // without which no callback could store its status.
    EXPECT_TRUE(ends->changed.wait_for(lock, 30s, [&] { return ends->statuses.size() >= 4; }));
    EXPECT_EQ(ends->statuses,
              (std::map<std::string, int>{{"failure", 3}, {"killed", 137}, {"probe", 0}, {"success", 0}}));
    // Unlocked before the last waits, so that a callback still to come would not block on the
    // mutex.
    lock.unlock();
    EXPECT_EQ(WaitForLines(scratch / "fds", 30s), "fds:\n");
    EXPECT_TRUE(adopted.WaitForNoChildren(30s));
}

}  // namespace
