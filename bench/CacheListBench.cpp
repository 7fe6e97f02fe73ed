// The browser-cache viewer listing a cache of 10,000 video entries: from the click on Refresh until
// the walk has ended and the list shows its last row, with a 5 ms heartbeat timer on the main
// thread whose lateness is the main thread's stall (p50, p99, max), and the main thread's own CPU
// time (in all, between two beats) and its wait for a CPU, which tell the program's part of a stall
// from the machine's load. The first listing copies every body into the temporary folder; a second
// one finds the copies there. The peer is `cp -r` of the same cache folder, which reads and writes
// the same bytes once with nothing shown. The verdict on each listing is the stall goal of
// bench/HeartbeatStall.h, unless `--p99-goal` and `--longest-goal` give others; it exits with 1
// when one is missed, 2 when it could not measure. Not part of the tests; see docs/benchmarks.md.
//
//     cache_list_bench [--entries N] [--runs N] [--p99-goal MS] [--longest-goal MS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browser/BrowserCacheFolder.h"
#include "app/foundation/ConfigManager.h"
#include "app/foundation/TempFolder.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinResource.h"
#include "app/ui/browser/FormIECacheViewer.h"
#include "app/ui/controls/KxPaintButton.h"
#include "bench/BenchProcess.h"
#include "bench/HeartbeatStall.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/PrivateFolders.h"
#include "bench/Verdicts.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "tests/support/CacheEntryBytes.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBodyBytes = 4096;

const char* const kUsage = "usage: cache_list_bench [--entries N] [--runs N] [--p99-goal MS] [--longest-goal MS]";

struct Options {
    int entries = 10000;
    int runs = 3;
    StallGoal goal;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (const auto& [name, value] : OptionPairs(argc, argv, kUsage)) {
        if (name == "--entries") options.entries = IntegerOption(value, kUsage);
        else if (name == "--runs") options.runs = IntegerOption(value, kUsage);
        else if (name == "--p99-goal") options.goal.p99Ms = NumberOption(value, kUsage);
        else if (name == "--longest-goal") options.goal.longestMs = NumberOption(value, kUsage);
        else throw std::runtime_error(kUsage);
    }
    if (options.entries < 1 || options.runs < 1 || options.goal.p99Ms < 0 || options.goal.longestMs < 0)
        throw std::runtime_error(kUsage);
    return options;
}

struct Listing {
    double ms = 0;  // from the click until the last row shows
    Stall stall;
    double mainCpuMs = 0;   // the main thread's own CPU time meanwhile
    double mainWaitMs = 0;  // the time it was ready to run but waited for a CPU
};

// One refresh of the shown viewer, measured from the event loop.
Listing List(TIECacheViewerForm& viewer) {
    Listing listing;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(kHeartbeatMs);
    const auto [cpuBefore, waitBefore] = ThreadSchedstat();
    listing.stall = MeasureHeartbeat([&](std::function<void()> done) {
        QObject::connect(&poll, &QTimer::timeout, [&, done] {
            if (viewer.Walking()) return;
            // The walk's end event ran: the last row is made visible and painted.
            viewer.vstListView->ScrollIntoView(viewer.vstListView->GetLastVisible());
            viewer.vstListView->viewport()->repaint();
            listing.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            poll.stop();
            done();
        });
        clock.start();
        poll.start();
        viewer.btnRefresh_Click(viewer.pbtnRefresh);
    });
    const auto [cpuAfter, waitAfter] = ThreadSchedstat();
    listing.mainCpuMs = cpuAfter - cpuBefore;
    listing.mainWaitMs = waitAfter - waitBefore;
    return listing;
}

Stall Pooled(const std::vector<Listing>& runs) {
    std::vector<Stall> stalls;
    for (const Listing& run : runs) stalls.push_back(run.stall);
    return Pool(stalls);
}

double CopyWithCp(const fs::path& root) {
    std::error_code ignored;
    fs::remove_all(root / "cp-copy", ignored);
    QElapsedTimer clock;
    clock.start();
    RunToEnd({"cp", "-r", BrowserCacheFolder(), (root / "cp-copy").string()}, (root / "cp.out").string());
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void PrintStall(const char* what, const std::vector<Listing>& runs) {
    std::vector<double> times, cpu, wait;
    for (const Listing& run : runs) {
        times.push_back(run.ms);
        cpu.push_back(run.mainCpuMs);
        wait.push_back(run.mainWaitMs);
    }
    const Stall stall = Pooled(runs);
    std::printf("  %-36s median %8.1f ms;  stall %s  (%zu beats)\n", what, Median(times), StallFigures(stall).c_str(),
                stall.lateness.size());
    std::vector<double> busy = stall.busy;
    std::sort(busy.begin(), busy.end());
    std::printf(
        "  %-36s main thread: cpu median %7.1f ms, waited for a cpu %7.1f ms; its cpu between beats "
        "p99 %.2f ms, max %.2f ms\n",
        "", Median(cpu), Median(wait), busy[static_cast<std::size_t>(0.99 * static_cast<double>(busy.size() - 1))],
        busy.back());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cache_list_bench: error: %s\n", e.what());
        return kCouldNotMeasure;
    }
    const int entries = options.entries;
    const int runs = options.runs;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateFolders folders;
    platform::QtApplication application(argc, argv);
    platform::QtDispatcher dispatcher;
    SkinResource.Load();
    GetConfigManager()->LoadSettings();

    for (int i = 0; i < entries; ++i) {
        CacheEntrySpec spec;
        spec.key = "1/0/http://v" + std::to_string(i % 50) + ".example.test/clip" + std::to_string(i) + ".flv";
        spec.headers = {"Content-Type: video/x-flv", "Cache-Control: max-age=3600",
                        "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"};
        spec.body = std::string(kBodyBytes, static_cast<char>('a' + i % 26));
        WriteCacheEntry(BrowserCacheFolder(), spec);
    }

    const FormPtr<TTranscodingForm> taskList = MakeForm<TTranscodingForm>(nullptr);
    TranscodingForm = taskList.get();
    const FormPtr<TIECacheViewerForm> viewer = MakeForm<TIECacheViewerForm>(nullptr);
    viewer->resize(900, 600);
    viewer->show();
    QCoreApplication::processEvents();
    const std::string copies = std::string(GetAppTempFolder()) + "BrowserCache";

    CopyWithCp(folders.Root());  // warms the page cache
    std::vector<Listing> first, again;
    std::vector<double> cp;
    for (int run = 0; run < runs; ++run) {
        std::error_code ignored;
        fs::remove_all(copies, ignored);
        if (run % 2 == 0) cp.push_back(CopyWithCp(folders.Root()));
        first.push_back(List(*viewer));
        if (viewer->vstListView->RootNodeCount() != static_cast<unsigned>(entries)) {
            std::fprintf(stderr, "cache_list_bench: error: the viewer listed %u rows of %d entries\n",
                         viewer->vstListView->RootNodeCount(), entries);
            return kCouldNotMeasure;
        }
        again.push_back(List(*viewer));
        if (run % 2 == 1) cp.push_back(CopyWithCp(folders.Root()));
    }

    std::printf("a cache of %d video entries, %zu bytes of body each; %d runs\n", entries, kBodyBytes, runs);
    PrintStall("first listing (bodies copied)", first);
    PrintStall("listing again (copies found)", again);
    std::vector<double> firstTimes;
    for (const Listing& run : first) firstTimes.push_back(run.ms);
    std::printf("  %-36s median %8.1f ms\n", "peer: cp -r of the cache folder", Median(cp));
    std::printf("ratio first listing / cp -r: %.2f\n", Median(firstTimes) / Median(cp));
    // Both verdicts are printed, whichever misses.
    const bool firstMet = PrintStallVerdict("stall of the first listing", Pooled(first), options.goal);
    const bool againMet = PrintStallVerdict("stall of the listing again", Pooled(again), options.goal);
    TranscodingForm = nullptr;
    return firstMet && againMet ? kAllMet : kMissed;
}
