/*
 * Checks that a named mutex exists for as long as some handle to it is open, in this process or
 * another, and is gone after the last one. Holder runs a second program that creates the mutex,
 * reports over one pipe whether the name existed, and keeps it until it is killed or its input
 * pipe closes. A test has to look at that report first, because it proves that the other process
 * has the mutex.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ipc/NamedMutex.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

using platform::NamedMutex;

namespace {

// The holder program, run as another process; killed by its pid when the test ends. Only this
// process holds the writing end of the holder's input, so the holder also ends when this process
// does without killing it.
class Holder {
public:
    // When a pipe, the fork or the exec fails, said() stays empty, so the tests' comparison with
    // the expected report fails too.
    explicit Holder(const std::string& name) {
        int toChild[2], fromChild[2];
        // O_CLOEXEC closes these descriptors in the child at exec, while the copies made by dup2
        // stay open. Otherwise the holder would itself keep the writing end of its input open and
        // never see it close.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            execl(NAMED_MUTEX_HOLDER, NAMED_MUTEX_HOLDER, name.c_str(), nullptr);
            // Reached only when exec fails. _exit leaves out the exit handlers and buffered output
            // that the child copied from the test program.
            _exit(127);
        }
        close(toChild[0]);
        // With this copy closed, the read below returns 0 instead of blocking if the holder ends
        // without a word.
        close(fromChild[1]);
        input_ = toChild[1];
        char buffer[32] = {};
        // Waits for the holder's line, which it prints after creating the mutex, so the name is
        // already held when the constructor returns.
        const ssize_t n = read(fromChild[0], buffer, sizeof buffer - 1);
        if (n > 0) said_.assign(buffer, static_cast<std::size_t>(n));
        close(fromChild[0]);
    }
    ~Holder() { Kill(); }

    void Kill() {
        // Makes a second call harmless, as when the destructor follows an explicit Kill. It also
        // keeps -1 from reaching kill(), where it would mean every process that may be signalled.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        // Returns once the holder has ended, so a test may check the name straight afterwards.
        waitpid(pid_, nullptr, 0);
        close(input_);
        pid_ = -1;
    }
    const std::string& said() const { return said_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string said_;
};

TEST(NamedMutexTest, CreateTellsWhetherTheNameExisted) {
    // Starts as the opposite of the expected value, which shows that Create writes it in both
    // cases.
    bool existed = true;
    auto first = NamedMutex::Create("orbitClip3_Test_A", &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    auto second = NamedMutex::Create("orbitClip3_Test_A", &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    first.reset();
    EXPECT_TRUE(NamedMutex::Exists("orbitClip3_Test_A")) << "the second handle keeps the name";
    second.reset();
    EXPECT_FALSE(NamedMutex::Exists("orbitClip3_Test_A"));
    auto again = NamedMutex::Create("orbitClip3_Test_A", &existed);
    EXPECT_FALSE(existed);
}

TEST(NamedMutexTest, OpenFindsOnlyAnExistingName) {
    EXPECT_FALSE(NamedMutex::Open("orbitClip3_Test_B"));
    auto created = NamedMutex::Create("orbitClip3_Test_B");
    auto opened = NamedMutex::Open("orbitClip3_Test_B");
    ASSERT_TRUE(opened);
    created.reset();
    EXPECT_TRUE(NamedMutex::Exists("orbitClip3_Test_B"));
    opened.reset();
    EXPECT_FALSE(NamedMutex::Open("orbitClip3_Test_B"));
}

TEST(NamedMutexTest, AnotherProcessesMutexIsSeenWithoutBeingTakenAndVanishesWithIt) {
    Holder holder("orbitClip3_Test_C");
    ASSERT_EQ(holder.said(), "created\n");
    EXPECT_TRUE(NamedMutex::Exists("orbitClip3_Test_C"));
    EXPECT_TRUE(NamedMutex::Exists("orbitClip3_Test_C"));

    bool existed = false;
    // The handle is a temporary and closes with this statement, so after Kill nothing in this
    // process keeps the name.
    EXPECT_TRUE(NamedMutex::Create("orbitClip3_Test_C", &existed));
    EXPECT_TRUE(existed);

    holder.Kill();
    EXPECT_FALSE(NamedMutex::Exists("orbitClip3_Test_C")) << "a probe must not have kept the name";
}

TEST(NamedMutexTest, ASecondProcessSeesThatTheNameExisted) {
    auto mine = NamedMutex::Create("orbitClip3_Test_D");
    Holder holder("orbitClip3_Test_D");
    EXPECT_EQ(holder.said(), "existed\n");
}

TEST(NamedMutexTest, AChildProgramDoesNotKeepTheNameOfItsParent) {
    auto mutex = NamedMutex::Create("orbitClip3_Test_F");
    ASSERT_TRUE(mutex);
    int error = 0;
    // The sleep is still running when the name is checked, so an inherited lock descriptor would
    // keep the name alive.
    const auto child = platform::ChildProcess::Start({"sleep", "60"}, "", error);
    ASSERT_TRUE(child);
    mutex.reset();
    EXPECT_FALSE(NamedMutex::Exists("orbitClip3_Test_F")) << "the child inherited no lock descriptor";
}

TEST(NamedMutexTest, AHolderEndsWithTheProcessThatStartedIt) {
    // A process that starts a holder and ends without ending it, as a killed test does.
    const pid_t starter = fork();
    if (starter == 0) {
        Holder holder("orbitClip3_Test_H");
        // _exit runs no destructors, so the holder is not killed here. The end of this process
        // closes the writing end of the holder's input, and its read loop then ends.
        _exit(holder.said() == "created\n" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // waitpid covered the starter only. The holder ends a little later by itself, so its name is
    // polled for up to ten seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (NamedMutex::Exists("orbitClip3_Test_H") && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(NamedMutex::Exists("orbitClip3_Test_H")) << "the holder outlived its starter";
}

TEST(NamedMutexTest, ARuntimeFolderThatIsNoFolderGivesNoMutex) {
    const std::string folder = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/orbitClip3";
    const std::string aside = folder + ".aside";
    // Moves the real folder aside so that a plain file can take its name.
    std::rename(folder.c_str(), aside.c_str());
    std::ofstream(folder) << "blocked";
    EXPECT_FALSE(NamedMutex::Create("orbitClip3_Test_E"));
    EXPECT_FALSE(NamedMutex::Exists("orbitClip3_Test_E"));
    // The file has to go first, since a folder cannot be renamed onto a file.
    std::remove(folder.c_str());
    std::rename(aside.c_str(), folder.c_str());
}

TEST(NamedMutexTest, ProcessesMeetPastATempParentSomeoneElsePlanted) {
    ScratchFolder scratch;
    // Set before the holder starts, so that it inherits the same environment and both processes
    // look for the mutex in the same place.
    ScopedEnv temp("TMPDIR", scratch.path());
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const std::string planted = scratch / ("orbitClip3-" + std::to_string(geteuid()));
    ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so chmod is needed to make the folder writable for
    // everyone.
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);

    Holder holder("orbitClip3_Test_F");
    ASSERT_EQ(holder.said(), "created\n");
    EXPECT_TRUE(NamedMutex::Exists("orbitClip3_Test_F"));
    // rmdir removes only an empty folder, so its success is the check.
    EXPECT_EQ(rmdir(planted.c_str()), 0) << "nothing was put into the planted folder";
}

}  // namespace
