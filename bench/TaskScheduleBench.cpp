// The task list's scheduling step over 1000 tasks on 20 hosts: 40 downloading (stand-in threads
// that hold), 20 waiting for their host's interval, 900 behind the two-per-host limit and 40
// completed. Prints the median and worst of 1000 steps and the verdict on the median against the
// goal of at most 1 ms a step (exit code 1 when it is missed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/tasks/TaskManager.h"
#include "bench/Median.h"
#include "bench/Verdicts.h"
#include "platform/time/Clock.h"
#include "tests/app/tasks/StandInTaskThreads.h"

namespace {

using Stopwatch = std::chrono::steady_clock;

constexpr int kHosts = 20;
constexpr int kSteps = 1000;
constexpr double kGoalMilliseconds = 1;

// A tick count that moves only when the benchmark says so.
class SteppedClock final : public platform::Clock {
public:
    std::uint32_t TickCount() override { return tick; }
    platform::SystemTime LocalNow() override { return {2015, 2, 1, 2, 10, 0, 0, 0}; }
    platform::SystemTime UtcNow() override { return {2015, 2, 1, 2, 1, 0, 0, 0}; }
    std::uint32_t tick = 1000;
};

std::string Url(int host, int video) {
    return "http://host" + std::to_string(host) + ".example/watch?v=" + std::to_string(video);
}

}  // namespace

int main() {
    SteppedClock clock;
    platform::SetClock(&clock);
    auto* threads = new TStandInTaskThreads;
    const auto gate = std::make_shared<TStandInGate>();
    threads->Downloads.Default.Gate = gate;
    TTaskManager manager{std::unique_ptr<TTaskThreadFactory>(threads)};

    TTaskRequest request;
    request.DownloadFolder = L"/nonexistent";
    request.Format.Commands = {"convert"};
    int video = 0;
    // Two downloads a host: the second starts once the host's interval has passed.
    for (int host = 0; host < kHosts; ++host) {
        for (int i = 0; i < 2; ++i) {
            request.Url = Url(host, video++);
            manager.AddTask(request, true);
        }
    }
    manager.Schedule();
    clock.tick += 20001;
    manager.Schedule();
    for (int host = 0; host < kHosts; ++host) {
        request.Url = Url(host, video++);
        manager.AddTask(request, false);
        manager.Tasks.back()->State = tsWaitHost;
        for (int i = 0; i < 45; ++i) {
            request.Url = Url(host, video++);
            manager.AddTask(request, true);
        }
        for (int i = 0; i < 2; ++i) {
            request.Url = Url(host, video++);
            manager.AddTask(request, false);
            manager.Tasks.back()->State = tsCompleted;
        }
    }
    int counts[13] = {};
    for (const auto& task : manager.Tasks) ++counts[task->State];
    std::printf("%zu tasks on %d hosts: %d downloading, %d waiting for the host, %d waiting, %d completed\n",
                manager.Tasks.size(), kHosts, counts[tsDownloading], counts[tsWaitHost], counts[tsWaitDownload],
                counts[tsCompleted]);

    std::vector<double> steps;
    for (int i = 0; i < kSteps; ++i) {
        const auto start = Stopwatch::now();
        manager.Schedule();
        steps.push_back(std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count());
    }
    const double median = Median(steps);
    Verdicts verdicts;
    std::printf("%d steps: median %.3f ms (goal at most %.0f ms: %s), worst %.3f ms\n", kSteps, median,
                kGoalMilliseconds, verdicts(median <= kGoalMilliseconds),
                *std::max_element(steps.begin(), steps.end()));

    gate->Open();
    manager.Tasks.clear();
    platform::SetClock(nullptr);
    return verdicts.ExitCode();
}
