// The task list's 500 ms tick with a full list: 1000 tasks in the window's real task manager, on
// the task engine's stand-in threads (20 hosts each with one download running, one waiting for the
// host's interval and 45 behind the host limit; 40 completed; 20 not started), offscreen, the list
// 150 and then 900 pixels high and scrolled to the busy rows: the 20 downloads, whose received
// bytes grow at every tick, and the 20 count-downs of the tasks waiting for their host. Times
// `tmTickTimer` (the scheduling step and the list's refresh) with the repaint it asks for, done at
// once, and prints the median and the worst of many ticks at each height with the verdict on the
// median (exit code 1 when one is missed, 2 when it could not measure; `--goal` judges by another
// median); for comparison also the same with the whole list repainted.
//
//     task_list_tick_bench [--ticks N] [--goal MS]
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinResource.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/PrivateFolders.h"
#include "bench/Verdicts.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/app/tasks/TaskTestAccess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHosts = 20;
constexpr int kQueuedPerHost = 45;
constexpr int kCompleted = 40;
constexpr int kNotStarted = 20;
constexpr int kListHeights[] = {150, 900};

const char* const kUsage = "usage: task_list_tick_bench [--ticks N] [--goal MS]";

struct Options {
    int ticks = 1000;
    double goalMs = 2.0;  // the median tick with its repaint, at most
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (const auto& [name, value] : OptionPairs(argc, argv, kUsage)) {
        if (name == "--ticks") options.ticks = IntegerOption(value, kUsage);
        else if (name == "--goal") options.goalMs = NumberOption(value, kUsage);
        else throw std::runtime_error(kUsage);
    }
    if (options.ticks < 1 || options.goalMs < 0) throw std::runtime_error(kUsage);
    return options;
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

TTaskRequest Download(const std::string& host, int number, bool start) {
    TTaskRequest request;
    request.Title = L"ベンチマーク動画 第" + std::to_wstring(number) + L"回";
    request.Url = "http://" + host + "/watch?v=" + std::to_string(number);
    request.StartNow = start;
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "task_list_tick_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
    const int ticks = options.ticks;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateFolders folders;  // settings of the run's own, never the user's
    const std::string downloads = folders.Root() + "/download/";
    std::filesystem::create_directories(downloads);
    platform::QtApplication application(argc, argv);
    platform::QtDispatcher dispatcher;
    SkinResource.Load();
    TConfigManager& config = *GetConfigManager();
    config.LoadSettings();
    config.Config.Dirs.Download = downloads;
    config.Config.Download.AutoStartTask = false;

    auto* threads = new TStandInTaskThreads;
    auto form = std::make_unique<TTranscodingForm>(nullptr, std::unique_ptr<TTaskThreadFactory>(threads));
    TranscodingForm = form.get();
    form->tmTick->SetEnabled(false);        // the bench ticks itself
    form->cmbVideoFormat->SetItemIndex(0);  // "ダウンロードのみ"
    form->resize(716, form->vstTask->y() + kListHeights[0] + 3);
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
        })) {
        std::fprintf(stderr, "task_list_tick_bench: the completed tasks did not complete\n");
        return kCouldNotMeasure;
    }

    // Running: every later download holds until the end of the run. Added host after host, so
    // that the first of each downloads and the second waits for its host, in the rows after the
    // completed ones.
    const auto gate = std::make_shared<TStandInGate>();
    threads->Downloads.Default.Gate = gate;
    int number = kCompleted;
    for (int i = 0; i < 2 + kQueuedPerHost; ++i) {
        for (int host = 0; host < kHosts; ++host) {
            form->AddTaskRequest(Download("host" + std::to_string(host) + ".example", number++, true));
        }
    }
    for (int i = 0; i < kNotStarted; ++i) form->AddTaskRequest(Download("idle.example", number++, false));
    if (!PumpMainThreadUntil([&] {
            tick();
            return countIn(tsDownloading) == kHosts && countIn(tsWaitHost) == kHosts;
        })) {
        std::fprintf(stderr, "task_list_tick_bench: the downloads and the waits for their hosts did not begin\n");
        return kCouldNotMeasure;
    }
    std::printf(
        "%zu tasks: %td downloading, %td waiting for their host, %td behind the host limit, %td completed, "
        "%td not started\n",
        manager.Tasks.size(), countIn(tsDownloading), countIn(tsWaitHost), countIn(tsWaitDownload),
        countIn(tsCompleted), countIn(tsNew));

    // The downloads' progress between two ticks, as their threads report it.
    std::vector<TTask*> downloading;
    for (const auto& task : manager.Tasks) {
        if (task->State == tsDownloading) downloading.push_back(task.get());
    }
    const auto advanceDownloads = [&] {
        for (TTask* task : downloading) {
            TTaskTestAccess::TotalBytes(*task) = 1 << 30;
            TTaskTestAccess::DoneBytes(*task) += 300000;
            TTaskTestAccess::Progress(*task) = static_cast<float>(TTaskTestAccess::DoneBytes(*task)) / (1 << 30);
        }
    };
    // What the window system would ask for next: the list's parts that the tick marked dirty.
    const auto repaintAskedFor = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); };
    const auto repaintWhole = [&] { form->vstTask->viewport()->repaint(); };
    Verdicts verdicts;
    for (const int height : kListHeights) {
        form->resize(716, form->vstTask->y() + height + 3);
        QCoreApplication::processEvents();
        form->vstTask->verticalScrollBar()->setValue(kCompleted);  // the first busy row at the top
        QCoreApplication::processEvents();
        for (const bool whole : {false, true}) {
            std::vector<double> times;
            for (int i = 0; i < ticks; ++i) {
                advanceDownloads();
                const Clock::time_point start = Clock::now();
                form->tmTickTimer(form->tmTick);
                if (whole) repaintWhole();
                else repaintAskedFor();
                times.push_back(Milliseconds(Clock::now() - start));
                platform::CheckSynchronize(0);
            }
            const double median = Median(times);
            if (whole) {
                std::printf("  for comparison, the whole list repainted at every tick: median %.3f ms\n", median);
                continue;
            }
            std::printf(
                "the list %d pixels high: median of %d ticks with their repaint %.3f ms (goal at most %g ms: "
                "%s), worst %.3f ms\n",
                form->vstTask->height(), ticks, median, options.goalMs, verdicts(median <= options.goalMs),
                *std::max_element(times.begin(), times.end()));
        }
    }

    gate->Open();
    form.reset();
    TranscodingForm = nullptr;
    return verdicts.ExitCode();
}
