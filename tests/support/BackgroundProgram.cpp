/*
 * Starts a child and lets a second thread collect its output, so that the test can wait for a
 * certain text. That thread shares output_ and outputClosed_ with the callers under mutex_ and
 * announces each change through outputChanged_. After a failed start child_ is null and no thread
 * exists, which the methods check for.
 */
#include "tests/support/BackgroundProgram.h"

#include <chrono>
#include <csignal>

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv) {
    int error = 0;
    child_ = platform::ChildProcess::Start(argv, "", error);
    if (!child_) return;
    drain_ = std::thread([this] {
        char buffer[4096];
        int n;
        while ((n = child_->ReadOutput(buffer, sizeof buffer)) > 0) {
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(n));
            outputChanged_.notify_all();
        }
        std::lock_guard lock(mutex_);
        outputClosed_ = true;
        outputChanged_.notify_all();
    });
}

BackgroundProgram::~BackgroundProgram() {
    if (!child_) return;
    child_->Terminate(128 + SIGKILL);
    child_->Wait();
    // The thread uses child_ and the buffers, so it must have ended before the members go.
    drain_.join();
}

bool BackgroundProgram::Running() { return child_ && !child_->Wait(0); }

bool BackgroundProgram::Wait(int timeoutMs) { return !child_ || child_->Wait(timeoutMs); }

void BackgroundProgram::Signal(int signal) {
    // Not reaped yet, so the pid is still its own.
    if (child_ && !child_->Wait(0)) kill(child_->Id(), signal);
}

int BackgroundProgram::ExitCode() { return child_ ? child_->ExitCode().value_or(-1) : -1; }

bool BackgroundProgram::WaitForOutput(const std::function<bool(const std::string&)>& wanted, int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!child_) return wanted(output_);
    // Closed output ends the wait early, as no more text can come. `wanted` runs with mutex_ held,
    // so it must not call Output() on this object.
    outputChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return outputClosed_ || wanted(output_); });
    return wanted(output_);
}

bool BackgroundProgram::WaitForOutputEnd(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return !child_ ||
           outputChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return outputClosed_; });
}

std::string BackgroundProgram::Output() const {
    std::lock_guard lock(mutex_);
    return output_;
}
