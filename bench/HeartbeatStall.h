#pragma once

// The main thread's stall while something runs: the lateness of a 5 ms heartbeat timer on the
// main thread's event loop, for the benchmarks that run work beside the loop. Needs a Qt
// application object.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr int kHeartbeatMs = 5;
// A frame at 60 Hz: a main thread later than this shows as a stutter.
constexpr double kFrameMs = 16;

// How late each heartbeat came, and what the owner's handler spent on the main thread.
struct Stall {
    std::vector<double> lateness;  // ms, one per heartbeat
    // ms of the main thread's own CPU time since the beat before, one per heartbeat: the program's
    // part of a stall, which the load of other processes leaves alone.
    std::vector<double> busy;
    double seconds = 0;  // how long it was measured
    int videos = 0;
    double handlerMs = 0;  // spent on the main thread in the owner's handler

    double Percentile(double share) const {
        std::vector<double> sorted = lateness;
        std::sort(sorted.begin(), sorted.end());
        const auto index = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1));
        return sorted[index];
    }
    double Max() const { return *std::max_element(lateness.begin(), lateness.end()); }
    // The time the main thread was late beyond a frame, all beats together: one long stall counts
    // for its whole length here, where a percentile counts it as one late beat.
    double LateBeyondFrame() const {
        double total = 0;
        for (const double late : lateness) total += std::max(0.0, late - kFrameMs);
        return total;
    }
};

// p50, p99, the longest stall and the time late beyond a frame, as every stall benchmark prints
// them.
inline std::string StallFigures(const Stall& stall) {
    char text[160];
    std::snprintf(text, sizeof text, "p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  beyond %.0f ms %7.1f ms in all",
                  stall.Percentile(0.5), stall.Percentile(0.99), stall.Max(), kFrameMs, stall.LateBeyondFrame());
    return text;
}

// The goal every stall benchmark is judged by: no frame missed at the 99th percentile and no
// stall a user notices as a freeze.
constexpr double kStallP99GoalMs = kFrameMs;
constexpr double kStallMaxGoalMs = 100;

// What a stall verdict allows: the goal above, unless a benchmark's option asks for another (one
// no run meets, such as 0, shows the verdict missed).
struct StallGoal {
    double p99Ms = kStallP99GoalMs;
    double longestMs = kStallMaxGoalMs;
};

inline bool StallGoalMet(const Stall& stall, const StallGoal& goal = {}) {
    return stall.Percentile(0.99) <= goal.p99Ms && stall.Max() <= goal.longestMs;
}

// Prints the verdict on `stall` ("met" or "missed") and answers whether it was met; a benchmark
// exits non-zero on a miss.
inline bool PrintStallVerdict(const char* what, const Stall& stall, const StallGoal& goal = {}) {
    const bool met = StallGoalMet(stall, goal);
    std::printf("%s: p99 %.2f ms (goal <= %g), longest %.2f ms (goal <= %g): %s\n", what, stall.Percentile(0.99),
                goal.p99Ms, stall.Max(), goal.longestMs, met ? "met" : "missed");
    return met;
}

// The verdict on one action of the user (a click whose handler runs on the main thread): its
// stall is one late beat, so only the longest is judged; the p99 of the few beats around it is that
// same beat. Prints "met" or "missed" and answers whether it was met.
inline bool PrintLongestStallVerdict(const char* what, const Stall& stall, double longestGoalMs = kStallMaxGoalMs) {
    const bool met = stall.Max() <= longestGoalMs;
    std::printf("%s: longest %.2f ms (goal <= %g), p99 %.2f ms: %s\n", what, stall.Max(), longestGoalMs,
                stall.Percentile(0.99), met ? "met" : "missed");
    return met;
}

// The calling thread's CPU time so far.
inline double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The calling thread's CPU time and its wait for a CPU so far, in ms, as the kernel counts them.
inline std::pair<double, double> ThreadSchedstat() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    double running = 0, waiting = 0;
    schedstat >> running >> waiting;
    return {running / 1e6, waiting / 1e6};
}

// Runs the main loop with the heartbeat until `start` has called its `done`; each heartbeat
// records how late it came.
inline Stall MeasureHeartbeat(const std::function<void(std::function<void()> done)>& start) {
    Stall stall;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(kHeartbeatMs);
    QElapsedTimer clock;
    qint64 last = 0;
    double lastCpu = ThreadCpuMs();
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = ThreadCpuMs();
        stall.lateness.push_back(std::max(0.0, static_cast<double>(now - last) / 1e6 - kHeartbeatMs));
        stall.busy.push_back(cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    clock.start();
    heartbeat.start();
    start([&loop] { loop.quit(); });
    loop.exec();
    heartbeat.stop();
    stall.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return stall;
}

inline Stall Idle(double seconds) {
    return MeasureHeartbeat(
        [seconds](std::function<void()> done) { QTimer::singleShot(static_cast<int>(seconds * 1000), done); });
}

inline void Print(const char* what, const Stall& stall) {
    std::printf("  %-44s %s  (%zu beats in %.2f s)\n", what, StallFigures(stall).c_str(), stall.lateness.size(),
                stall.seconds);
    if (stall.videos > 0) {
        std::printf("  %-44s %d videos, %.3f ms each in the handler on the main thread\n", "", stall.videos,
                    stall.handlerMs / stall.videos);
    }
}

// The stalls of all runs of one kind, pooled.
inline Stall Pool(const std::vector<Stall>& runs) {
    Stall pooled;
    for (const Stall& run : runs) {
        pooled.lateness.insert(pooled.lateness.end(), run.lateness.begin(), run.lateness.end());
        pooled.busy.insert(pooled.busy.end(), run.busy.begin(), run.busy.end());
        pooled.seconds += run.seconds;
        pooled.videos += run.videos;
        pooled.handlerMs += run.handlerMs;
    }
    return pooled;
}
