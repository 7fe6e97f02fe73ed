#include "bench/BenchProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// The process and every process below it, as /proc shows them now.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // process, parent
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t end = line.rfind(')');  // the name may hold spaces and parentheses
        if (end == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        std::istringstream(line.substr(end + 1)) >> state >> parent;
        parents.emplace_back(static_cast<pid_t>(std::stol(name)), parent);
    }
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
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ > 0) sampler_ = std::thread([this] { SamplePeak(); });
}

BenchProcess::~BenchProcess() {
    if (!Ended()) {
        Signal(SIGKILL);
        Wait(10s);
    }
    if (sampler_.joinable()) sampler_.join();
}

void BenchProcess::Signal(int signal) const {
    if (!Ended()) kill(pid_, signal);
}

bool BenchProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Ended()) {
        int status = 0;
        if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
            reaped_ = true;
            ended_ = true;
            if (sampler_.joinable()) sampler_.join();
            exitStatus_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);  // fine enough to time a whole program by
    }
    return true;
}

bool BenchProcess::Succeeded() const { return reaped_ && WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0; }

double BenchProcess::CpuSeconds() const {
    return usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec + (usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
}

double BenchProcess::RunningCpuSeconds() const { return Ended() ? 0 : ThreadCpuSeconds(pid_); }

double BenchProcess::RunningTreeCpuSeconds() const {
    if (Ended()) return 0;
    double seconds = 0;
    for (const pid_t process : ProcessTree(pid_)) seconds += ThreadCpuSeconds(process);
    return seconds;
}

void BenchProcess::SamplePeak() {
    const std::string status = "/proc/" + std::to_string(pid_) + "/status";
    while (!ended_) {
        std::ifstream file(status);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("VmHWM:", 0) == 0) peakKb_ = std::max(peakKb_.load(), std::atol(line.c_str() + 6));
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) {
            ended_ = true;
        }
        std::this_thread::sleep_for(10ms);
    }
}

bool RunToEnd(const std::vector<std::string>& argv, const std::string& output) {
    BenchProcess process(argv, output);
    return process.Wait(600s) && process.Succeeded();
}
