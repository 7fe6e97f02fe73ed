/*
 * Runs a child to its end, reading its output here while a watchdog thread keeps the time limit. A
 * failed start returns the defaults, exit code -1 and no output.
 */
#include "tests/support/ChildProgram.h"

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "tests/support/ChildOutput.h"

ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::string& folder) {
    ProgramResult result;
    int error = 0;
    const auto child = platform::ChildProcess::Start(argv, folder, error);
    if (!child) return result;

    std::atomic<bool> timedOut{false};
    std::thread watchdog([&] {
        if (!child->Wait(static_cast<int>(timeout.count()))) {
            timedOut = true;
            child->Terminate(128 + SIGKILL);
        }
    });
    // Read before waiting, as a child blocked on a full pipe would never end.
    result.output = ReadAllOutput(*child);
    watchdog.join();
    child->Wait();
    result.timedOut = timedOut;
    result.exitCode = child->ExitCode().value_or(-1);
    return result;
}
