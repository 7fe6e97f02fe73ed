/*
 * Starts a program, watches it through a pidfd and measures its CPU time, page faults and peak
 * memory. A sampler thread reads the peak from /proc while the program runs, and the running
 * figures are read from /proc on request. Wait is the step that ends it all: it sees the end
 * event, joins the sampler and only then reaps the process, which yields the exit status and the
 * final CPU time. The destructor kills and reaps a program that has not been waited for.
 */
#include "bench/BenchProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// The fields of /proc/<pid>/stat after the name, from the state on; none once the process is gone.
std::vector<std::string> StatFields(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');  // the name may hold spaces and parentheses
    if (end == std::string::npos) return {};
    // Index 0 is the state, field 3 in the kernel's numbering, so field n is at n - 3: the parent
    // (4) at 1, minor faults (10) at 7 and major faults (12) at 9.
    std::istringstream rest(line.substr(end + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// The process and every process below it, as /proc shows them now.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // process, parent
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t process = static_cast<pid_t>(std::stol(name));
        const std::vector<std::string> fields = StatFields(process);
        if (fields.size() > 1) parents.emplace_back(process, static_cast<pid_t>(std::stol(fields[1])));
    }
    // The list grows while it is walked, so grandchildren are found in later rounds. It is indexed
    // because push_back may move the elements.
    std::vector<pid_t> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [process, parent] : parents) {
            if (parent == tree[i]) tree.push_back(process);
        }
    }
    return tree;
}

double ThreadCpuSeconds(pid_t process) {
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0;
        // The first number in schedstat is the thread's time on the CPU in nanoseconds.
        if (schedstat >> nanoseconds) seconds += nanoseconds / 1e9;
    }
    return seconds;
}

}  // namespace

BenchProcess::BenchProcess(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of standard output: both then share one open file and its offset, so
    // they do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawnp returns an error number and leaves the pid unspecified on failure. Setting -1
    // makes Ended true, so later calls do nothing.
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ < 0) return;
    // Not reaped yet, so the pid is still the program's. (glibc 2.36's header declares pidfd_open
    // without C linkage.)
    endEvent_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (endEvent_ < 0) {
        // Without the pidfd the end cannot be waited for, so the child is killed and reaped and
        // counts as not started.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    // Started last, because the thread uses pid_ and endEvent_.
    sampler_ = std::thread([this] { SamplePeak(); });
}

BenchProcess::~BenchProcess() {
    if (!Ended()) {
        Signal(SIGKILL);
        Wait(10s);
    }
    // Stops the sampler even if the wait above ran out. It must be joined before the pidfd it
    // polls is closed.
    ended_ = true;
    if (sampler_.joinable()) sampler_.join();
    if (endEvent_ >= 0) close(endEvent_);
}

void BenchProcess::Signal(int signal) const {
    if (!Ended()) kill(pid_, signal);
}

bool BenchProcess::Wait(std::chrono::milliseconds limit) {
    if (Ended()) return true;
    if (!WaitForEndEvent(limit)) return false;
    ended_ = true;
    if (sampler_.joinable()) sampler_.join();  // before the reap frees the pid for another process
    int status = 0;
    while (wait4(pid_, &status, 0, &usage_) < 0 && errno == EINTR) {}
    exitStatus_ = status;
    // Set only after the status and usage are filled in, since Ended tells other callers that the
    // process is finished.
    reaped_ = true;
    return true;
}

bool BenchProcess::WaitForEndEvent(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd end{endEvent_, POLLIN, 0};
    for (;;) {
        // Rounded up, so a remainder of 0.4 ms polls for 1 ms instead of spinning at 0. The clamp
        // keeps out negative values, which would make poll wait without end. A limit of 0 still
        // looks once, and an interrupted poll goes on with the time left.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (poll(&end, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX))) > 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

bool BenchProcess::Succeeded() const { return reaped_ && WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0; }

double BenchProcess::CpuSeconds() const {
    return usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec + (usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
}

// Once reaped, the pid may belong to another process, so /proc is not read.
double BenchProcess::RunningCpuSeconds() const { return Ended() ? 0 : ThreadCpuSeconds(pid_); }

double BenchProcess::RunningTreeCpuSeconds() const {
    if (Ended()) return 0;
    double seconds = 0;
    for (const pid_t process : ProcessTree(pid_)) seconds += ThreadCpuSeconds(process);
    return seconds;
}

long BenchProcess::RunningTreePageFaults() const {
    if (Ended()) return 0;
    long faults = 0;
    for (const pid_t process : ProcessTree(pid_)) {
        const std::vector<std::string> fields = StatFields(process);
        if (fields.size() > 9) faults += std::stol(fields[7]) + std::stol(fields[9]);  // minflt, majflt
    }
    return faults;
}

void BenchProcess::SamplePeak() {
    const std::string status = "/proc/" + std::to_string(pid_) + "/status";
    while (!ended_) {
        std::ifstream file(status);
        for (std::string line; std::getline(file, line);) {
            // The number follows the six characters of "VmHWM:"; atol skips the blanks before it
            // and stops at the unit.
            if (line.rfind("VmHWM:", 0) == 0) peakKb_ = std::max(peakKb_.load(), std::atol(line.c_str() + 6));
        }
        // This is both the 10 ms pause between samples and the way to stop at once when the
        // program ends.
        if (WaitForEndEvent(10ms)) break;
    }
}

bool RunToEnd(const std::vector<std::string>& argv, const std::string& output) {
    BenchProcess process(argv, output);
    // If the ten minutes run out, this gives false, and the destructor kills the program on
    // return.
    return process.Wait(600s) && process.Succeeded();
}
