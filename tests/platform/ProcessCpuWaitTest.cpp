// How long a process waited for a processor while it could run.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessCpuTime.h"
#include "platform/process/ProcessCpuWait.h"
#include "tests/support/ProcessorsTaken.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using platform::SchedstatCpuWait;

TEST(ProcessCpuWaitTest, TheWaitIsTheSecondFigureOfSchedstat) {
    struct Case {
        const char* text;
        std::optional<std::chrono::nanoseconds> wait;
    };
    const Case cases[] = {
        {"15046175 30479108 11\n", 30479108ns},
        {"1 2 3", 2ns},
        {"0 0 0\n", 0ns},
        {"1 2\n", std::nullopt},
        {"", std::nullopt},
        {"1 x 3\n", std::nullopt},
        {"1 2 3 4\n", std::nullopt},
        {"-1 2 3\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SchedstatCpuWait(c.text), c.wait) << '"' << c.text << '"';
    EXPECT_EQ(platform::ProcessCpuWait(0), std::nullopt) << "no process 0";
}

// Two loops on one processor: while one runs the other waits, so each waits about as long as the
// other has run.
TEST(ProcessCpuWaitTest, ProcessesThatShareOneProcessorWaitForIt) {
    if (!platform::ProcessCpuWait(getpid())) GTEST_SKIP() << "the system does not count the wait";
    int error = 0;
    std::unique_ptr<platform::ChildProcess> first, second;
    {
        const ProcessorsTaken one(1);
        ASSERT_TRUE(one.Taken());
        first = platform::ChildProcess::Start({"sh", "-c", "while :; do :; done"}, "", error);
        second = platform::ChildProcess::Start({"sh", "-c", "while :; do :; done"}, "", error);
    }
    ASSERT_TRUE(first && second) << "error " << error;
    const auto cpu = [](const platform::ChildProcess& child) {
        return platform::ProcessCpuTime(child.Id()).value_or(0ns);
    };
    ASSERT_TRUE(WaitUntil([&] { return cpu(*first) >= 300ms && cpu(*second) >= 300ms; }, 120s));
    const auto firstWaited = platform::ProcessCpuWait(first->Id());
    const auto secondWaited = platform::ProcessCpuWait(second->Id());
    ASSERT_TRUE(firstWaited && secondWaited);
    // The first may have run alone for the moment before the second started.
    EXPECT_GE(*firstWaited, 250ms);
    EXPECT_GE(*secondWaited, 250ms);
}

}  // namespace
