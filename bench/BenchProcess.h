#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// A program a benchmark measures: started with its output into a file, reaped with its CPU time.
// Its end is waited for as the kernel's event (a pidfd), so a program that ends is seen at once.
// Its peak memory is sampled from /proc while it runs: the kernel's own peak would include the
// spawning process, whose memory the child shares until it runs its program.
class BenchProcess {
public:
    // Starts argv[0] (searched in PATH when it has no "/"), standard input from /dev/null,
    // standard output and error into `output`. A program that cannot be started counts as ended
    // without success.
    BenchProcess(const std::vector<std::string>& argv, const std::string& output);
    // Kills a program still running.
    ~BenchProcess();
    BenchProcess(const BenchProcess&) = delete;
    BenchProcess& operator=(const BenchProcess&) = delete;

    // Whether a Wait has seen it end.
    bool Ended() const { return pid_ < 0 || reaped_; }
    void Signal(int signal) const;
    // Waits for its end for at most `limit` and reaps it; true once it has ended. A loop that
    // waits for something else waits here between its looks, so a program that dies is seen at
    // once.
    bool Wait(std::chrono::milliseconds limit);
    // Whether it ended with exit code 0.
    bool Succeeded() const;

    // The CPU time of the whole run, once reaped (from wait4).
    double CpuSeconds() const;
    // The CPU time used so far while it runs, from the kernel's per-thread counters in
    // nanoseconds (/proc/<pid>/stat counts in 10 ms ticks); threads that ended already are left
    // out. 0 once reaped.
    double RunningCpuSeconds() const;
    // The same for it and every program below it that still runs (a walk of all of /proc).
    double RunningTreeCpuSeconds() const;
    // The page faults (minor and major) of it and every program below it that still runs, by all
    // their threads so far. 0 once reaped.
    long RunningTreePageFaults() const;
    long PeakKilobytes() const { return peakKb_; }

private:
    // Until the child ends, so its pid cannot be someone else's yet.
    void SamplePeak();

    // Whether its pidfd says it ended within `limit`.
    bool WaitForEndEvent(std::chrono::milliseconds limit) const;

    pid_t pid_ = -1;
    int endEvent_ = -1;  // the pidfd, readable once the program has ended
    std::atomic<bool> ended_{false};
    std::atomic<long> peakKb_{0};
    std::thread sampler_;
    std::atomic<bool> reaped_{false};
    int exitStatus_ = 0;
    rusage usage_{};
};

// Runs a program to its end (at most 10 minutes); whether it succeeded.
bool RunToEnd(const std::vector<std::string>& argv, const std::string& output);
