// How long the main thread stalls while a favourite search reports what it found: a test
// collector reports 500 new videos (the schedule's maximum 1000) with descriptions of 2,000 to
// 4,000 characters, as real finds have, to the shown favourite-search window, whose handler looks
// each up in the download history and asks for its insert into the download queue's open batch,
// and whose 500 ms timer asks for the batch's commit and reloads the list once it is written; the
// batches make checkpoints and new logs of the file. Threads of its own keep the disk busy with
// synced writes meanwhile. A 5 ms heartbeat timer runs on the main thread; its lateness until the
// list shows all 500 is the stall. An idle main thread for as long gives the floor. Then the
// handler alone is timed on more new videos, the commit's call, and one reload of the list. The
// databases are real files in a settings folder of its own under $TMPDIR (or /tmp). What SQLite
// asked meanwhile is counted: the main thread's flushes and its waits for a lock (another thread's
// flush behind it), and the checkpoints and new logs of the file. It prints each run's figures and
// the verdicts (the stall goals, or those `--p99-goal` and `--longest-goal` give; no flush or wait on
// the main thread) and exits with 1 when one is missed. Not part of the tests; see
// docs/benchmarks.md.
//
//     favourite_found_bench [--videos N] [--runs N] [--synced-writes N] [--p99-goal MS] [--longest-goal MS]

#include <unistd.h>
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/FormMain.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "bench/DatabaseWork.h"
#include "bench/HeartbeatStall.h"
#include "bench/LoadAverage.h"
#include "bench/OptionPairs.h"
#include "bench/SyncedDiskWrites.h"
#include "bench/Verdicts.h"
#include "common/SettingsFolder.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/text/Encoding.h"
#include "tests/support/FavouriteSearchWindow.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/SyncCountingVfs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxCount = 1000;

// The benchmark's own folder, removed on every way out.
struct ScratchHome {
    fs::path path;
    ~ScratchHome() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// `count` videos no run reported before.
std::vector<TMovieEntry> NewVideos(int first, int count) {
    std::vector<TMovieEntry> videos;
    for (int n = first; n < first + count; ++n) {
        const std::wstring id = std::to_wstring(n);
        const std::wstring description(2000 + static_cast<std::size_t>(n * 7919 % 2001), L'説');
        videos.push_back({L"http://www.youtube.com/watch?v=bench" + id, L"ベンチマーク動画 第" + id + L"回",
                          description, L"投稿者", L"4:05"});
    }
    return videos;
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    try {
        int videos = 500;
        int runs = 3;
        int syncedWrites = 2;
        StallGoal goal;
        const char* usage =
            "usage: favourite_found_bench [--videos N] [--runs N] [--synced-writes N] [--p99-goal MS] "
            "[--longest-goal MS]: videos 1 to 1000, runs at least 1, goals at least 0 (0 misses)";
        for (const auto& [name, value] : OptionPairs(argc, argv, usage)) {
            if (name == "--videos") videos = IntegerOption(value, usage);
            else if (name == "--runs") runs = IntegerOption(value, usage);
            else if (name == "--synced-writes") syncedWrites = IntegerOption(value, usage);
            else if (name == "--p99-goal") goal.p99Ms = NumberOption(value, usage);
            else if (name == "--longest-goal") goal.longestMs = NumberOption(value, usage);
            else throw std::runtime_error(usage);
        }
        if (videos < 1 || videos > kMaxCount || runs < 1 || syncedWrites < 0 || goal.p99Ms < 0 || goal.longestMs < 0) {
            throw std::runtime_error(usage);
        }

        // Settings and databases of its own: the user's are never touched.
        const char* tmp = std::getenv("TMPDIR");
        const ScratchHome home{fs::path(tmp && *tmp ? tmp : "/tmp") /
                               ("favourite-found-bench-" + std::to_string(getpid()))};
        fs::create_directories(home.path / "run");
        fs::permissions(home.path / "run", fs::perms::owner_all);
        setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home.path / "run").c_str(), 1);
        unsetenv("ORBITCLIP3_TRACE_FILE");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

        const SyncCountingVfs flushes;  // before the window opens the databases
        platform::QtApplication qt(argc, argv);
        const platform::QtDispatcher dispatcher;
        ScriptedCollectors collectors;
        const std::string database = platform::WideToUtf8(GetSettingsFolder().Text() + L"Schedules.db");
        const DatabaseWorkMeter starting(database);
        FavouriteSearchWindow window;
        TScheduleDownloadForm* form = window.form;
        form->show();
        QCoreApplication::processEvents();
        const DatabaseWork start = starting.Counted();
        const TScheduleTableRow schedule = window.AddSchedule(L"ベンチマーク", kMaxCount);

        const SyncedDiskWrites disk(home.path.string(), syncedWrites);
        QAbstractItemModel* list = form->vstDownloadQueue->model();
        QAbstractItemModel* schedules = form->vstSchedules->model();
        // A run, started as the tick starts a waiting one once the run before has ended; the tick
        // itself would also turn a queued video into a task each time.
        const auto startRun = [&] {
            while (schedules->data(schedules->index(0, 1)).toString() == "実行中") {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            form->ExecuteSchedule(schedule);
        };
        std::vector<Stall> found;
        std::vector<Stall> idle;
        std::vector<DatabaseWork> work;
        const DatabaseWorkMeter allRuns(database);
        for (int run = 0; run < runs; ++run) {
            const DatabaseWorkMeter meter(database);
            collectors.Script({.Entries = NewVideos(run * videos, videos)});
            const int listed = (run + 1) * videos;
            QMetaObject::Connection listedAll;
            found.push_back(MeasureHeartbeat([&](std::function<void()> done) {
                listedAll = QObject::connect(list, &QAbstractItemModel::rowsInserted, list, [list, listed, done] {
                    if (list->rowCount() >= listed) done();
                });
                startRun();
            }));
            QObject::disconnect(listedAll);
            work.push_back(meter.Counted());
            idle.push_back(Idle(found.back().seconds));
        }

        // The handler alone, on videos of a run of its own, and one reload of the whole list.
        collectors.Script({.HoldUntilTerminated = true});
        startRun();
        double handlerMs = 0;
        for (const TMovieEntry& video : NewVideos(runs * videos, videos)) {
            bool goOn = true;
            QElapsedTimer handler;
            handler.start();
            form->OnMovieFound(nullptr, video, goOn);
            handlerMs += Milliseconds(handler);
            if (!goOn) throw std::runtime_error("the run stopped early");
        }
        form->miStopClick(form->miStop);
        QElapsedTimer commit;
        commit.start();
        form->CommitFoundVideos();
        const double commitMs = Milliseconds(commit);
        // The reload below then reads what the commit wrote.
        MainForm->GetScheduleDB()->WaitForWrites();
        QElapsedTimer reload;
        reload.start();
        form->ReloadDownloadQueue();
        const double reloadMs = Milliseconds(reload);
        const int rowsListed = list->rowCount();

        std::printf("%d new videos a run reported by a test collector (max_count %d) to the shown window, %d runs;\n",
                    videos, kMaxCount, runs);
        std::printf(
            "Schedules.db and Downloads.db under %s; %d threads writing beside, %lld flushes of theirs; load %s\n",
            home.path.c_str(), syncedWrites, disk.Flushes(), LoadAverage().c_str());
        std::printf("lateness of a %d ms heartbeat on the main thread until the list showed them, runs pooled:\n",
                    kHeartbeatMs);
        const Stall pooledIdle = Pool(idle);
        const Stall pooledFound = Pool(found);
        Print("idle main thread", pooledIdle);
        Print("favourite-search window", pooledFound);
        const DatabaseWork all = allRuns.Counted();
        std::printf("the file over the runs: %d checkpoints, %d new logs\n", all.checkpoints, all.newLogs);
        int waits = 0;
        for (int run = 0; run < runs; ++run) {
            std::printf("  run %d: longest stall %.2f ms; %s\n", run + 1, found[run].Max(), work[run].Text().c_str());
            waits += work[run].mainFlushes + work[run].mainWaits;
        }
        std::printf(
            "the handler alone: %.3f ms a video (a history look-up and the insert asked of the writer); the "
            "batch's commit asked: %.3f ms; a reload of %d rows: %.3f ms\n",
            handlerMs / videos, commitMs, rowsListed, reloadMs);
        std::printf("ratio window / idle: p99 %.2f, max %.2f\n",
                    pooledFound.Percentile(0.99) / std::max(pooledIdle.Percentile(0.99), 0.001),
                    pooledFound.Max() / std::max(pooledIdle.Max(), 0.001));
        Verdicts verdicts;
        std::printf("the window's start on new files: flushes and lock waits on the main thread %d (goal 0): %s\n",
                    start.mainFlushes + start.mainWaits, verdicts(start.mainFlushes + start.mainWaits == 0));
        verdicts.Judge(PrintStallVerdict("favourite-search window", pooledFound, goal));
        std::printf("favourite-search window: flushes and lock waits on the main thread %d (goal 0): %s\n", waits,
                    verdicts(waits == 0));
        return verdicts.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "favourite_found_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
