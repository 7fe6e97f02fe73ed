#pragma once

#include <sys/types.h>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A child program started without a shell, its standard streams joined as `ChildStreams` says, to
// pipes whose other ends only this object holds. The child inherits descriptors 0 to 2 and nothing
// else, so two children started at once never hold each other's pipes. The object always reaps
// its child.
namespace platform {

// What the child's standard streams are joined to.
enum class ChildStreams {
    // Output and errors into the pipe that ReadOutput reads; input /dev/null.
    OutputAndErrors,
    // A filter: input from a pipe that the caller writes (InputHandle), output into the pipe that
    // ReadOutput reads, errors to /dev/null.
    Filter,
};

// What ends the child besides Terminate and its own end.
enum class ChildLifetime {
    // Nothing: it may outlive this program.
    Own,
    // The end of the thread that started it, or of this program however it ends (a SIGKILL that
    // the system sends, arranged before the child's program runs). It runs in a session (and
    // process group) of its own, so that pausing it never leaves a stopped process in this
    // program's group, and a busy machine's processors are shared with it as with a program.
    EndsWithStartingThread,
};

// What a child took, as the system counted it when the child was reaped.
struct ChildUsage {
    // User and system time.
    double cpuSeconds;
    // Its largest resident size; a child that shared or copied the parent's memory until it ran
    // its program counts what the parent held then.
    std::size_t peakBytes;
};

class ChildProcess {
public:
    // Starts arguments[0] with the arguments in `folder` (empty: the caller's current folder).
    // A name without "/" is looked up in the program folder first, then in PATH; a trailing
    // ".exe" (any case) is dropped. A relative path is found from the caller's current folder,
    // not from `folder`. nullptr with `error` set to an errno value when it cannot
    // start; nothing stays open then. It returns once the child's program runs.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments, const std::string& folder,
                                               int& error, ChildStreams streams = ChildStreams::OutputAndErrors,
                                               ChildLifetime lifetime = ChildLifetime::Own);

    // Kills a child that still runs, then reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Blocks until output comes: the bytes read, 0 once the child and everything it started
    // have closed their ends, -1 on failure.
    int ReadOutput(void* buffer, int size);

    // Waits at most `timeoutMs` (negative: for ever) for the end; true when it has ended.
    bool Wait(int timeoutMs = -1);
    // The exit code once the child has ended. A child ended by Terminate reports the code given
    // there; one ended by another signal reports 128 + the signal number.
    std::optional<int> ExitCode();
    // Once the child has been reaped (Wait, ExitCode): what it took.
    std::optional<ChildUsage> Usage();
    // Kills the child (SIGKILL). true when it is ending or had already ended.
    bool Terminate(int exitCode);

    pid_t Id() const { return pid_; }

    // The pipes' ends, for poll: output is read here; input (a filter's, else -1) written here.
    int OutputHandle() const { return output_; }
    int InputHandle() const { return input_; }
    // Closes the input, so that the child reads its end.
    void CloseInput();

private:
    ChildProcess(pid_t pid, int output, int input) : pid_(pid), output_(output), input_(input) {}
    bool ReapIfEnded(bool block);

    const pid_t pid_;
    const int output_;
    int input_;
    std::mutex mutex_;
    bool reaped_ = false;
    std::optional<int> exitCode_;
    std::optional<ChildUsage> usage_;
    std::optional<int> terminateCode_;
};

// The whole milliseconds from now to `deadline`, rounded up; 0 once it has passed: the time a
// wait on a child's descriptors takes again after a signal broke it off.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace platform
