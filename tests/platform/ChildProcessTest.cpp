/*
 * Starts a small probe program as a child and checks what it is given and what comes back: output,
 * arguments, descriptors, signal state, folder, exit code and cleanup. The tests launch it through
 * ChildProcess::Start, often by way of the helper Start, then read its output to the end or ask
 * Wait and ExitCode. Some also change or count state of the whole process, such as the current
 * folder, PATH, signal handling and unreaped children, so whatever one test leaves behind can fail
 * a later one.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

using platform::ChildLifetime;
using platform::ChildProcess;
namespace fs = std::filesystem;

namespace {

// A child that ends with its thread is started another way: it is set up as any other.
constexpr ChildLifetime kLifetimes[] = {ChildLifetime::Own, ChildLifetime::EndsWithStartingThread};

const char* Name(ChildLifetime lifetime) { return lifetime == ChildLifetime::Own ? "own" : "ends with its thread"; }

// A failed start is recorded with its error number but does not end the test, as ASSERT_TRUE
// cannot be used in a function that returns a value. The pointer is null then.
std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments, const std::string& folder = "",
                                    ChildLifetime lifetime = ChildLifetime::Own) {
    int error = 0;
    auto child = ChildProcess::Start(arguments, folder, error, platform::ChildStreams::OutputAndErrors, lifetime);
    EXPECT_TRUE(child) << "error " << error;
    return child;
}

// The listing opens a descriptor itself and counts it too. That adds the same to each call, so two
// results can be compared though neither is the exact number.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Signal 0 sends nothing and just asks whether the process exists. A zombie still exists, so ESRCH
// means that the child was reaped and not merely that it ended.
bool IsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildProcessTest, OutputAndErrorArriveThroughOnePipeInOrder) {
    for (const ChildLifetime lifetime : kLifetimes) {
        auto child = Start({CHILD_PROBE, "outerr"}, "", lifetime);
        EXPECT_EQ(ReadAllOutput(*child), "out1\nerr2\nout3\n") << Name(lifetime);
        EXPECT_TRUE(child->Wait());
        EXPECT_EQ(child->ExitCode(), 0) << Name(lifetime);
    }
}

TEST(ChildProcessTest, ArgumentsArriveLiterallyWithoutAShell) {
    // A shell would strip the quotes, run both substitutions, start a second command at the
    // semicolon and expand the star.
    const std::vector<std::string> tricky = {"a \"quoted\" word", "$(touch /tmp/x)", "; rm -rf ~", "`id`", "*", ""};
    std::vector<std::string> arguments = {CHILD_PROBE, "args"};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    std::string expected;
    // The probe prints one argument per line, so an argument that was split, joined or expanded
    // changes the text.
    for (const std::string& argument : tricky) expected += argument + "\n";
    for (const ChildLifetime lifetime : kLifetimes) {
        auto child = Start(arguments, "", lifetime);
        EXPECT_EQ(ReadAllOutput(*child), expected) << Name(lifetime);
    }
}

TEST(ChildProcessTest, TheChildHasNoInputAndOnlyThreeDescriptors) {
    for (const ChildLifetime lifetime : kLifetimes) {
        auto reader = Start({CHILD_PROBE, "stdin"}, "", lifetime);
        EXPECT_EQ(ReadAllOutput(*reader), "eof\n") << Name(lifetime);
        auto counter = Start({CHILD_PROBE, "fds"}, "", lifetime);
        EXPECT_EQ(ReadAllOutput(*counter), "fds:\n") << Name(lifetime);
    }
}

// Whatever the starting thread blocks or ignores.
TEST(ChildProcessTest, TheChildStartsWithNoSignalBlockedOrIgnored) {
    struct sigaction ignore {
    }, previousPipe{};
    ignore.sa_handler = SIG_IGN;
    // Both settings survive an exec unless the starting code resets them: an ignored signal stays
    // ignored, and the mask of the starting thread is passed on.
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t user, previousMask;
    sigemptyset(&user);
    sigaddset(&user, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &user, &previousMask);
    for (const ChildLifetime lifetime : kLifetimes) {
        auto child = Start({CHILD_PROBE, "signals"}, "", lifetime);
        EXPECT_EQ(ReadAllOutput(*child), "signals:\n") << Name(lifetime);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);
}

TEST(ChildProcessTest, ItStartsInTheGivenFolder) {
    ScratchFolder scratch;
    for (const ChildLifetime lifetime : kLifetimes) {
        auto child = Start({CHILD_PROBE, "cwd"}, scratch.path(), lifetime);
        // The system reports a working folder with its symbolic links resolved, so the expected
        // path is resolved as well.
        EXPECT_EQ(ReadAllOutput(*child), fs::canonical(scratch.path()).string() + "\n") << Name(lifetime);
    }
}

// The system kills it as the thread ends, however the thread ends, and not before.
TEST(ChildProcessTest, AChildThatEndsWithItsThreadEndsWhenTheThreadDoes) {
    std::unique_ptr<ChildProcess> child;
    std::promise<void> threadMayEnd;
    std::promise<void> started;
    std::thread starter([&] {
        child = Start({CHILD_PROBE, "sleep"}, "", ChildLifetime::EndsWithStartingThread);
        // Set after child is assigned, so the test thread sees the finished pointer once its wait
        // returns.
        started.set_value();
        threadMayEnd.get_future().wait();
    });
    started.get_future().wait();
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->Wait(0)) << "it ended while its thread lived";
    threadMayEnd.set_value();
    starter.join();
    EXPECT_TRUE(child->Wait(10000));
    // An end by signal is reported as 128 plus the signal's number, so SIGKILL, which is 9, gives
    // 137.
    EXPECT_EQ(child->ExitCode(), 128 + SIGKILL);
}

// As Windows has it: the program is found from the caller's current folder, whatever folder the
// child starts in. A search path's relative or empty entries are no folders to look in.
TEST(ChildProcessTest, ARelativeProgramPathIsTheCallersNotTheChilds) {
    ScratchFolder scratch;
    fs::create_directories(scratch / "bin");
    fs::create_directories(scratch / "work");
    fs::create_symlink(CHILD_PROBE, scratch / "bin/probe");
    const fs::path caller = fs::current_path();
    fs::current_path(scratch.path());
    ScopedEnv path("PATH", "bin");
    for (const std::string program : {"bin/probe", "./bin/probe"}) {
        int error = 0;
        // The child starts in work, which has no bin/probe. Were the path resolved after the
        // change of folder, the start would fail with ENOENT.
        auto child = ChildProcess::Start({program, "cwd"}, scratch / "work", error);
        EXPECT_TRUE(child) << program << ": error " << error;
        if (child) {
            EXPECT_EQ(ReadAllOutput(*child), fs::canonical(scratch / "work").string() + "\n") << program;
        }
    }
    // From here on a probe lies both in the current folder and in bin, so a search that honoured a
    // relative or empty entry would find one and the start would succeed.
    fs::create_symlink(CHILD_PROBE, scratch / "probe");
    for (const char* searchPath : {"bin", ":", "", ".:bin:"}) {
        const ScopedEnv relative("PATH", searchPath);
        int error = 0;
        EXPECT_FALSE(ChildProcess::Start({"probe", "cwd"}, scratch / "work", error)) << searchPath;
        EXPECT_EQ(error, ENOENT) << searchPath;
    }
    // The current folder belongs to the whole process, and later tests would inherit it.
    fs::current_path(caller);
}

TEST(ChildProcessTest, AMissingProgramLeaksNothing) {
    const int before = OpenDescriptors();
    for (const std::string& name : {std::string("no-such-program-anywhere"), std::string("/no/such/program")}) {
        int error = 0;
        EXPECT_FALSE(ChildProcess::Start({name}, "", error));
        EXPECT_EQ(error, ENOENT) << name;
    }
    ScratchFolder scratch;
    const std::string notExecutable = scratch / "not-executable";
    WriteTextFile(notExecutable, "#!/bin/sh\n");
    for (const ChildLifetime lifetime : kLifetimes) {
        int error = 0;
        // The program itself exists, so ENOENT can only come from the folder.
        EXPECT_FALSE(ChildProcess::Start({CHILD_PROBE, "cwd"}, "/no/such/folder", error,
                                         platform::ChildStreams::OutputAndErrors, lifetime));
        EXPECT_EQ(error, ENOENT) << Name(lifetime);
        EXPECT_FALSE(ChildProcess::Start({notExecutable}, "", error, platform::ChildStreams::Filter, lifetime));
        EXPECT_EQ(error, EACCES) << Name(lifetime);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // With no child at all waitpid returns -1. A result of 0 would mean that one still runs, and a
    // positive one that a child had ended and was not reaped until now.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child that never ran its program was left";
}

TEST(ChildProcessTest, TheProgramFolderComesFirstAndExeIsDropped) {
    const fs::path probe(CHILD_PROBE);
    platform::SetProgramFolderForTesting(probe.parent_path().string());
    int error = 0;
    auto child = ChildProcess::Start({probe.filename().string() + ".EXE", "exit", "7"}, "", error);
    // Called before the ASSERT, which leaves the test on failure and would keep the probe's folder
    // set for later tests.
    platform::SetProgramFolderForTesting("");
    ASSERT_TRUE(child) << error;
    EXPECT_TRUE(child->Wait());
    EXPECT_EQ(child->ExitCode(), 7);
}

TEST(ChildProcessTest, TwoChildrenStartedTogetherEachReportTheirOwnEnd) {
    std::unique_ptr<ChildProcess> quick, slow;
    // Two starts at once could let one child inherit the other's pipe. If slow held a copy of
    // quick's writing end, reading quick's output would not finish before slow ended.
    std::thread first([&] { slow = Start({CHILD_PROBE, "sleep"}); });
    std::thread second([&] { quick = Start({CHILD_PROBE, "outerr"}); });
    first.join();
    second.join();
    ASSERT_TRUE(quick && slow);
    EXPECT_EQ(ReadAllOutput(*quick), "out1\nerr2\nout3\n") << "the end arrives while the other child still runs";
    EXPECT_FALSE(slow->Wait(0));
    EXPECT_TRUE(slow->Terminate(-1));
    EXPECT_EQ(ReadAllOutput(*slow), "");
    EXPECT_TRUE(slow->Wait(5000));
    // A real exit status lies between 0 and 255, so -1 cannot come from the child: the code given
    // to Terminate has to be remembered on this side.
    EXPECT_EQ(slow->ExitCode(), -1) << "a terminated child reports the code it was given";
}

TEST(ChildProcessTest, NoZombieIsLeft) {
    pid_t running, ended;
    {
        auto sleeper = Start({CHILD_PROBE, "sleep"});
        auto quitter = Start({CHILD_PROBE, "exit", "3"});
        running = sleeper->Id();
        ended = quitter->Id();
        EXPECT_FALSE(sleeper->ExitCode().has_value());
        // Wait gives false while the child still runs. After the loop one child has ended and one
        // is alive, so the closing brace destroys one object of each kind.
        while (!quitter->Wait(10)) {}
    }
    EXPECT_TRUE(IsGone(running)) << "a child still running is killed and reaped";
    EXPECT_TRUE(IsGone(ended));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ProgramPathTest, APathBeyond1024CharactersIsReadWhole) {
    ScratchFolder scratch;
    // Each round adds 101 characters until the path is longer than 1100. That is past a buffer of
    // 1024 but well within the 4096 Linux allows for a path.
    std::string folder = fs::canonical(scratch.path()).string();
    while (folder.size() <= 1100) folder += "/" + std::string(100, 'd');
    fs::create_directories(folder);
    const std::string copy = folder + "/child_probe";
    std::error_code linkError;
    // A hard link works only within one file system, hence the copy when it fails. A symbolic link
    // would not do, as /proc/self/exe names the file it leads to.
    fs::create_hard_link(CHILD_PROBE, copy, linkError);
    if (linkError) fs::copy_file(CHILD_PROBE, copy);

    auto child = Start({copy, "folder"});
    EXPECT_EQ(ReadAllOutput(*child), folder + "\n");
    EXPECT_EQ(platform::ProgramFolder(), fs::path(fs::canonical("/proc/self/exe")).parent_path().string());
}

}  // namespace
