#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramPath.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

using platform::ChildProcess;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments, const std::string& folder = "") {
    int error = 0;
    auto child = ChildProcess::Start(arguments, folder, error);
    EXPECT_TRUE(child) << "error " << error;
    return child;
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

bool IsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildProcessTest, OutputAndErrorArriveThroughOnePipeInOrder) {
    auto child = Start({CHILD_PROBE, "outerr"});
    EXPECT_EQ(ReadAllOutput(*child), "out1\nerr2\nout3\n");
    EXPECT_TRUE(child->Wait());
    EXPECT_EQ(child->ExitCode(), 0);
}

TEST(ChildProcessTest, ArgumentsArriveLiterallyWithoutAShell) {
    const std::vector<std::string> tricky = {"a \"quoted\" word", "$(touch /tmp/x)", "; rm -rf ~", "`id`", "*", ""};
    std::vector<std::string> arguments = {CHILD_PROBE, "args"};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    auto child = Start(arguments);
    std::string expected;
    for (const std::string& argument : tricky) expected += argument + "\n";
    EXPECT_EQ(ReadAllOutput(*child), expected);
}

TEST(ChildProcessTest, TheChildHasNoInputAndOnlyThreeDescriptors) {
    auto reader = Start({CHILD_PROBE, "stdin"});
    EXPECT_EQ(ReadAllOutput(*reader), "eof\n");
    auto counter = Start({CHILD_PROBE, "fds"});
    EXPECT_EQ(ReadAllOutput(*counter), "fds:\n");
}

TEST(ChildProcessTest, ItStartsInTheGivenFolder) {
    ScratchFolder scratch;
    auto child = Start({CHILD_PROBE, "cwd"}, scratch.path());
    EXPECT_EQ(ReadAllOutput(*child), fs::canonical(scratch.path()).string() + "\n");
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
        auto child = ChildProcess::Start({program, "cwd"}, scratch / "work", error);
        EXPECT_TRUE(child) << program << ": error " << error;
        if (child) {
            EXPECT_EQ(ReadAllOutput(*child), fs::canonical(scratch / "work").string() + "\n") << program;
        }
    }
    fs::create_symlink(CHILD_PROBE, scratch / "probe");
    for (const char* searchPath : {"bin", ":", "", ".:bin:"}) {
        const ScopedEnv relative("PATH", searchPath);
        int error = 0;
        EXPECT_FALSE(ChildProcess::Start({"probe", "cwd"}, scratch / "work", error)) << searchPath;
        EXPECT_EQ(error, ENOENT) << searchPath;
    }
    fs::current_path(caller);
}

TEST(ChildProcessTest, AMissingProgramLeaksNothing) {
    const int before = OpenDescriptors();
    for (const std::string& name : {std::string("no-such-program-anywhere"), std::string("/no/such/program")}) {
        int error = 0;
        EXPECT_FALSE(ChildProcess::Start({name}, "", error));
        EXPECT_EQ(error, ENOENT) << name;
    }
    int error = 0;
    EXPECT_FALSE(ChildProcess::Start({CHILD_PROBE, "cwd"}, "/no/such/folder", error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ChildProcessTest, TheProgramFolderComesFirstAndExeIsDropped) {
    const fs::path probe(CHILD_PROBE);
    platform::SetProgramFolderForTesting(probe.parent_path().string());
    int error = 0;
    auto child = ChildProcess::Start({probe.filename().string() + ".EXE", "exit", "7"}, "", error);
    platform::SetProgramFolderForTesting("");
    ASSERT_TRUE(child) << error;
    EXPECT_TRUE(child->Wait());
    EXPECT_EQ(child->ExitCode(), 7);
}

TEST(ChildProcessTest, TwoChildrenStartedTogetherEachReportTheirOwnEnd) {
    std::unique_ptr<ChildProcess> quick, slow;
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
        while (!quitter->Wait(10)) {}
    }
    EXPECT_TRUE(IsGone(running)) << "a child still running is killed and reaped";
    EXPECT_TRUE(IsGone(ended));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ProgramPathTest, APathBeyond1024CharactersIsReadWhole) {
    ScratchFolder scratch;
    std::string folder = fs::canonical(scratch.path()).string();
    while (folder.size() <= 1100) folder += "/" + std::string(100, 'd');
    fs::create_directories(folder);
    const std::string copy = folder + "/child_probe";
    std::error_code linkError;
    fs::create_hard_link(CHILD_PROBE, copy, linkError);
    if (linkError) fs::copy_file(CHILD_PROBE, copy);

    auto child = Start({copy, "folder"});
    EXPECT_EQ(ReadAllOutput(*child), folder + "\n");
    EXPECT_EQ(platform::ProgramFolder(), fs::path(fs::canonical("/proc/self/exe")).parent_path().string());
}

}  // namespace
