/*
 * Runs the real Scheduler program as a child process and judges it from outside, by its exit code,
 * its named mutex, its trace and the files it leaves. The fixture sets the environment before a
 * test starts the program, so the child inherits the offscreen platform and the scratch folders. A
 * signal is sent only once /proc shows a handler for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/MutexNames.h"
#include "platform/debug/DebugTrace.h"
#include "platform/ipc/NamedMutex.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

using namespace std::chrono_literals;

namespace {

// Whether the process has a handler for the signal, read from /proc.
bool Catches(pid_t pid, int signal) {
    std::istringstream status(ReadTextFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        // The mask follows the seven characters of "SigCgt:" as a hex number; stoull skips the tab
        // between them.
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        // Signal n is bit n - 1: SIGTERM, 15, is bit 14 (0x4000), and SIGHUP, 1, is bit 0.
        return (caught >> (signal - 1)) & 1;
    }
    return false;
}

// Without this wait an early signal would take its default action and kill the program, which then
// has no exit code 0 to show. Gives up at once if the program ends, otherwise after 30 seconds.
bool WaitUntilCatching(BackgroundProgram& program, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!Catches(program.Id(), signal)) {
        if (!program.Running() || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The Scheduler as the user starts it, without a screen: boxes go to the trace.
class SchedulerProgramTest : public testing::Test {
protected:
    ScratchFolder scratch;
    ScopedEnv qtPlatform{"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv dataHome{"XDG_DATA_HOME", scratch / "data"};
    ScopedEnv trace{platform::kTraceFileVariable, scratch / "trace"};
};

TEST_F(SchedulerProgramTest, ASecondSchedulerEndsWith255AndTheFirstEndsWith0OnTheSessionsSignals) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        BackgroundProgram first({SCHEDULER_PROGRAM});
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(WaitUntilCatching(first, signal)) << first.Output();
        EXPECT_TRUE(platform::NamedMutex::Exists(mutexnames::kScheduler));

        const ProgramResult second = RunProgram({SCHEDULER_PROGRAM});
        EXPECT_EQ(second.exitCode, 255) << second.output;
        EXPECT_TRUE(first.Running()) << "the first one is left alone";

        first.Signal(signal);
        ASSERT_TRUE(first.Wait(30000)) << signal;
        EXPECT_EQ(first.ExitCode(), 0) << signal;
        // The mutex must be gone before the next round, whose first Scheduler would otherwise end
        // with 255 as a second one does.
        EXPECT_FALSE(platform::NamedMutex::Exists(mutexnames::kScheduler));
    }
    EXPECT_TRUE(std::filesystem::exists(scratch / "data/HERON Devices/orbitClip3/Schedules.db"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "data/HERON Devices/orbitClip3/LiveSchedules.db"));
}

TEST_F(SchedulerProgramTest, ASettingsFolderThatCannotBeMadeIsToldInTheTraceAndTheProgramEndsWith0) {
    std::filesystem::create_directories(scratch / "data");
    // A plain file in the place of the parent folder makes creating the subfolder fail whatever
    // rights the user has.
    WriteTextFile(scratch / "data/HERON Devices", "a file where the folder belongs");
    const ProgramResult run = RunProgram({SCHEDULER_PROGRAM});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(
        ReadTextFile(scratch / "trace")
            .find("設定ファイルを保存するフォルダを作成できません。\n" + scratch / "data/HERON Devices/orbitClip3/"),
        std::string::npos)
        << ReadTextFile(scratch / "trace");
    EXPECT_FALSE(platform::NamedMutex::Exists(mutexnames::kScheduler));
}

}  // namespace
