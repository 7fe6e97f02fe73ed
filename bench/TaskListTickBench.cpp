// The task list's 500 ms tick with a full list: 1000 tasks in the window's real task manager, on
// the task engine's stand-in threads (20 hosts each with one download running, one waiting for the
// host's interval and 45 behind the host limit; 40 completed; 20 not started), the list 150 pixels
// high offscreen. Times `tmTickTimer` (the scheduling step and the list's invalidation) plus a
// synchronous repaint of the list's viewport, and prints the median and the worst of many ticks.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinResource.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "bench/Median.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/app/tasks/StandInTaskThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHosts = 20;
constexpr int kQueuedPerHost = 45;
constexpr int kCompleted = 40;
constexpr int kNotStarted = 20;
constexpr int kTicks = 1000;
constexpr int kListHeight = 150;
constexpr double kGoalMilliseconds = 2.0;

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

TTaskRequest Download(const std::string& host, int number, bool start) {
    TTaskRequest request;
    request.Title = L"ベンチマーク動画 第" + std::to_wstring(number) + L"回";
    request.Url = "http://" + host + "/watch?v=" + std::to_string(number);
    request.StartNow = start;
    return request;
}

// Settings and folders of the run's own, never the user's.
std::string PrivateFolders() {
    char pattern[] = "/tmp/task-list-tick-bench-XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    std::filesystem::create_directory(root + "/run");
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    std::filesystem::create_directories(root + "/download");
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string root = PrivateFolders();
    platform::QtApplication application(argc, argv);
    platform::QtDispatcher dispatcher;
    SkinResource.Load();
    TConfigManager& config = *GetConfigManager();
    config.LoadSettings();
    config.Config.Dirs.Download = root + "/download/";
    config.Config.Download.AutoStartTask = false;

    auto* threads = new TStandInTaskThreads;
    auto form = std::make_unique<TTranscodingForm>(nullptr, std::unique_ptr<TTaskThreadFactory>(threads));
    TranscodingForm = form.get();
    form->tmTick->SetEnabled(false);        // the bench ticks itself
    form->cmbVideoFormat->SetItemIndex(0);  // "ダウンロードのみ"
    form->resize(716, form->vstTask->y() + kListHeight + 3);
    form->show();
    QCoreApplication::processEvents();
    const auto tick = [&] {
        form->tmTickTimer(form->tmTick);
        platform::CheckSynchronize(0);
    };

    // Completed: downloads on hosts of their own that end at once.
    for (int i = 0; i < kCompleted; ++i)
        form->AddTaskRequest(Download("done" + std::to_string(i) + ".example", i, true));
    TTaskManager& manager = form->GetTaskManager();
    const auto countIn = [&](TTaskState state) {
        return std::count_if(manager.Tasks.begin(), manager.Tasks.end(),
                             [&](const auto& task) { return task->State == state; });
    };
    if (!PumpMainThreadUntil([&] {
            tick();
            return countIn(tsCompleted) == kCompleted;
        }))
        return 1;

    // Running: every later download holds until the end of the run.
    const auto gate = std::make_shared<TStandInGate>();
    threads->Downloads.Default.Gate = gate;
    int number = kCompleted;
    for (int host = 0; host < kHosts; ++host) {
        for (int i = 0; i < 2 + kQueuedPerHost; ++i) {
            form->AddTaskRequest(Download("host" + std::to_string(host) + ".example", number++, true));
        }
    }
    for (int i = 0; i < kNotStarted; ++i) form->AddTaskRequest(Download("idle.example", number++, false));
    if (!PumpMainThreadUntil([&] {
            tick();
            return countIn(tsDownloading) == kHosts && countIn(tsWaitHost) == kHosts;
        })) {
        return 1;
    }
    std::printf(
        "%zu tasks: %td downloading, %td waiting for their host, %td behind the host limit, %td completed, "
        "%td not started; the list %d pixels high\n",
        manager.Tasks.size(), countIn(tsDownloading), countIn(tsWaitHost), countIn(tsWaitDownload),
        countIn(tsCompleted), countIn(tsNew), form->vstTask->height());

    std::vector<double> times;
    for (int i = 0; i < kTicks; ++i) {
        const Clock::time_point start = Clock::now();
        form->tmTickTimer(form->tmTick);
        form->vstTask->viewport()->repaint();
        times.push_back(Milliseconds(Clock::now() - start));
        platform::CheckSynchronize(0);
    }
    const double median = Median(times);
    std::printf("median of %d ticks with a repaint: %.3f ms (goal at most %.1f ms: %s), worst %.3f ms\n", kTicks,
                median, kGoalMilliseconds, median <= kGoalMilliseconds ? "met" : "missed",
                *std::max_element(times.begin(), times.end()));

    gate->Open();
    form.reset();
    TranscodingForm = nullptr;
    std::filesystem::remove_all(root);
    return 0;
}
