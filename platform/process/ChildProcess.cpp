/*
 * Runs a child program over pipes and collects how it ended. Start finds the program, makes the
 * pipes, spawns the child and hands the parent's ends to the new object. Waiting, asking for the
 * exit code or usage, and destruction all go through ReapIfEnded, which records the result once.
 * The mutex guards that record and keeps the kill and the reaping apart, so that a signal goes
 * only to a pid still held by this child.
 */
#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "platform/process/ChildSpawn.h"
#include "platform/process/ProgramLookup.h"

namespace platform {
namespace {

// A pipe whose ends are closed on every way out unless taken.
struct Pipe {
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        for (const int end : ends) {
            if (end >= 0) close(end);
        }
    }
    bool Open() { return pipe2(ends, O_CLOEXEC) == 0; }
    int Take(int which) { return std::exchange(ends[which], -1); }
    int ends[2] = {-1, -1};
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& arguments, const std::string& folder,
                                                  int& error, ChildStreams streams, ChildLifetime lifetime) {
    const std::string program =
        arguments.empty() ? std::string() : FindProgram(arguments[0], ProgramSearch::ProgramFolderThenPath);
    if (program.empty()) {
        error = ENOENT;
        return nullptr;
    }
    const bool filter = streams == ChildStreams::Filter;
    // Unopened ends stay -1, so without a filter the input pipe has nothing to close.
    Pipe output, input;
    if (!output.Open() || (filter && !input.Open())) {
        error = errno;
        return nullptr;
    }

    const ChildStdio stdio =
        filter ? ChildStdio{input.ends[0], output.ends[1], -1} : ChildStdio{-1, output.ends[1], output.ends[1]};
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const bool endsWithThread = lifetime == ChildLifetime::EndsWithStartingThread;
    if (const int result = SpawnChild(program, argv.data(), folder, stdio, endsWithThread, pid)) {
        error = result;
        return nullptr;
    }
    // Only the parent's ends are taken; the child's ends close here as the pipes go out of scope.
    // If the parent kept the output's write end, ReadOutput would never see the end of the output.
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, output.Take(0), filter ? input.Take(1) : -1));
}

ChildProcess::~ChildProcess() {
    if (!ReapIfEnded(false)) {
        Terminate(-1);
        // This wait can block because the child has just been sent SIGKILL, which it cannot catch
        // or ignore.
        ReapIfEnded(true);
    }
    close(output_);
    CloseInput();
}

void ChildProcess::CloseInput() {
    // Setting -1 makes a second call, or the destructor after one, harmless: the number may by
    // then belong to another descriptor.
    if (input_ >= 0) close(std::exchange(input_, -1));
}

int ChildProcess::ReadOutput(void* buffer, int size) {
    // A negative size would turn into a huge count in the cast below.
    if (size <= 0) return 0;
    for (;;) {
        const ssize_t n = read(output_, buffer, static_cast<std::size_t>(size));
        if (n >= 0 || errno != EINTR) return static_cast<int>(n);
    }
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    // Rounded up, 0.4 ms left gives 1; cut to 0, it would make poll return at once and end the
    // wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool ChildProcess::Wait(int timeoutMs) {
    if (timeoutMs < 0) return ReapIfEnded(true);
    if (ReapIfEnded(false)) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A descriptor of the process becomes readable at its end, so a short child is seen at once.
    if (const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)); process >= 0) {
        pollfd end{process, POLLIN, 0};
        // After a signal, only what is left of the time.
        while (poll(&end, 1, MillisecondsUntil(deadline)) < 0 && errno == EINTR) {}
        close(process);
        // The poll's own result is not consulted: whether it timed out or failed, this look
        // decides.
        return ReapIfEnded(false);
    }
    // Without a process descriptor the child is looked at in steps of at most 5 ms: a 12 ms wait
    // sleeps about 5, 5 and 2.
    for (;;) {
        if (ReapIfEnded(false)) return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(5)));
    }
}

std::optional<int> ChildProcess::ExitCode() {
    // Done before locking, since ReapIfEnded takes the same mutex, which is not recursive.
    ReapIfEnded(false);
    std::lock_guard lock(mutex_);
    return exitCode_;
}

std::optional<ChildUsage> ChildProcess::Usage() {
    ReapIfEnded(false);
    std::lock_guard lock(mutex_);
    return usage_;
}

bool ChildProcess::Terminate(int exitCode) {
    // Held across the test and the kill, so that no other thread can reap the child in between.
    std::lock_guard lock(mutex_);
    if (reaped_) return true;
    // Until it is reaped the pid stays ours, even once the child has ended.
    terminateCode_ = exitCode;
    return kill(pid_, SIGKILL) == 0;
}

// Looks without reaping first, so that Terminate never signals a pid that was reaped and reused.
bool ChildProcess::ReapIfEnded(bool block) {
    {
        std::lock_guard lock(mutex_);
        if (reaped_) return true;
    }
    siginfo_t info{};
    int result;
    do {
        // WNOWAIT leaves the ended child unreaped, so this wait needs no lock, and a thread
        // blocked here does not hold up Terminate in another.
        result = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (result != 0 && errno == EINTR);
    // With WNOHANG a running child also gives 0, and only the si_pid left at zero tells it apart.
    // A failed waitid goes on to wait4, whose failure marks the child as reaped.
    if (result == 0 && info.si_pid == 0) return false;

    std::lock_guard lock(mutex_);
    // Another thread may have reaped the child since the first test.
    if (reaped_) return true;
    int status = 0;
    rusage usage{};
    pid_t reaped;
    do {
        reaped = wait4(pid_, &status, 0, &usage);
    } while (reaped < 0 && errno == EINTR);
    reaped_ = true;
    if (reaped != pid_) return true;  // someone else reaped it: the exit code is lost
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    // Linux counts ru_maxrss in kilobytes, so 2048 becomes 2097152 bytes.
    usage_ =
        ChildUsage{seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<std::size_t>(usage.ru_maxrss) * 1024};
    // Terminate's code counts only if SIGKILL ended the child. One that exited with 0 just before
    // keeps 0, and one that died of SIGSEGV (11) reports 139; a SIGKILL without Terminate reports
    // 137.
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status) && terminateCode_ && WTERMSIG(status) == SIGKILL) exitCode_ = terminateCode_;
    else if (WIFSIGNALED(status)) exitCode_ = 128 + WTERMSIG(status);
    return true;
}

}  // namespace platform
