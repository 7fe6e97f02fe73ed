#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/ChildProcess.h"

// A program a test runs beside itself, such as a server or a publisher. Its output is collected
// so that it never blocks on a full pipe. The program is killed by its pid and reaped when the
// object goes, also when the test fails.
class BackgroundProgram {
public:
    // Starts argv[0] (searched in PATH when it has no "/"); Running() tells whether it started.
    explicit BackgroundProgram(const std::vector<std::string>& argv);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Started() const { return child_ != nullptr; }
    pid_t Id() const { return child_ ? child_->Id() : -1; }
    // Whether it still runs.
    bool Running();
    // Waits at most `timeoutMs` (negative: for ever) for its end; true when it has ended.
    bool Wait(int timeoutMs);
    // Sends it the signal while it runs.
    void Signal(int signal);
    // Its exit code once it has ended.
    int ExitCode();
    // What it wrote so far (standard output and standard error).
    std::string Output() const;
    // Waits at most `timeoutMs` until what it wrote satisfies `wanted` or its output has closed;
    // whether it satisfies `wanted`.
    bool WaitForOutput(const std::function<bool(const std::string&)>& wanted, int timeoutMs);
    // Waits at most `timeoutMs` until its output has closed, so that Output() holds all of it;
    // true when it has. The program's end alone does not tell: its last lines may still be in
    // the pipe.
    bool WaitForOutputEnd(int timeoutMs);

private:
    std::unique_ptr<platform::ChildProcess> child_;
    std::thread drain_;
    mutable std::mutex mutex_;
    std::condition_variable outputChanged_;
    std::string output_;
    bool outputClosed_ = false;
};
