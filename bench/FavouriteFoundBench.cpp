// How long the main thread stalls while a favourite search reports what it found: a test
// collector reports 500 new videos (the schedule's maximum 1000) to the shown favourite-search
// window, whose handler looks each up in the download history and inserts it into the download
// queue's open batch on the main thread, and whose 500 ms timer commits the batch and reloads the
// list. A 5 ms heartbeat timer runs on the main thread meanwhile; its lateness until the list shows
// all 500 is the stall. An idle main thread for as long gives the floor. Then the handler alone is
// timed on more new videos, the commit of their batch, and one reload of the list. The databases are real files in a settings folder of its own under $TMPDIR
// (or /tmp). SQLite's flushes are counted and timed on the main thread: each run's, and the
// commit's share. It prints each run's longest stall and the verdict against the stall goals and
// exits with 1 when the window missed them. Not part of the tests; see docs/benchmarks.md.
//
//     favourite_found_bench [--videos N] [--runs N]

#include <unistd.h>
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/collector/FormScheduleDownload.h"
#include "bench/HeartbeatStall.h"
#include "bench/Verdicts.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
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
        videos.push_back({L"http://www.youtube.com/watch?v=bench" + id, L"ベンチマーク動画 第" + id + L"回",
                          L"お気に入り検索が見つけた動画の説明 " + id, L"投稿者", L"4:05"});
    }
    return videos;
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    try {
        int videos = 500;
        int runs = 3;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--videos") videos = std::atoi(argv[i + 1]);
            else if (option == "--runs") runs = std::atoi(argv[i + 1]);
            else throw std::runtime_error("usage: favourite_found_bench [--videos N] [--runs N]");
        }
        if (argc % 2 != 1 || videos < 1 || videos > kMaxCount || runs < 1) {
            throw std::runtime_error("usage: favourite_found_bench [--videos N<=1000] [--runs N]");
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
        FavouriteSearchWindow window;
        TScheduleDownloadForm* form = window.form;
        form->show();
        QCoreApplication::processEvents();
        const TScheduleTableRow schedule = window.AddSchedule(L"ベンチマーク", kMaxCount);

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
        std::vector<int> runFlushes;
        std::vector<double> runFlushMs;
        for (int run = 0; run < runs; ++run) {
            const int flushesBefore = SyncCountingVfs::CallingThreadSyncs();
            const double flushMsBefore = SyncCountingVfs::CallingThreadSyncMs();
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
            runFlushes.push_back(SyncCountingVfs::CallingThreadSyncs() - flushesBefore);
            runFlushMs.push_back(SyncCountingVfs::CallingThreadSyncMs() - flushMsBefore);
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
        const double commitFlushMsBefore = SyncCountingVfs::CallingThreadSyncMs();
        QElapsedTimer commit;
        commit.start();
        form->CommitFoundVideos();
        const double commitMs = Milliseconds(commit);
        const double commitFlushMs = SyncCountingVfs::CallingThreadSyncMs() - commitFlushMsBefore;
        QElapsedTimer reload;
        reload.start();
        form->ReloadDownloadQueue();
        const double reloadMs = Milliseconds(reload);
        const int rowsListed = list->rowCount();

        std::printf("%d new videos a run reported by a test collector (max_count %d) to the shown window, %d runs;\n",
                    videos, kMaxCount, runs);
        std::printf("Schedules.db and Downloads.db under %s\n", home.path.c_str());
        std::printf("lateness of a %d ms heartbeat on the main thread until the list showed them, runs pooled:\n",
                    kHeartbeatMs);
        const Stall pooledIdle = Pool(idle);
        const Stall pooledFound = Pool(found);
        Print("idle main thread", pooledIdle);
        Print("favourite-search window", pooledFound);
        for (int run = 0; run < runs; ++run) {
            std::printf("  run %d: longest stall %.2f ms; %d flushes on the main thread, %.1f ms\n", run + 1,
                        found[run].Max(), runFlushes[run], runFlushMs[run]);
        }
        std::printf(
            "the handler alone: %.3f ms a video (a history look-up and one insert into the open batch); the "
            "batch's commit: %.3f ms, of it flushing %.3f ms (%.0f%%); a reload of %d rows: %.3f ms\n",
            handlerMs / videos, commitMs, commitFlushMs, 100 * commitFlushMs / std::max(commitMs, 0.001), rowsListed,
            reloadMs);
        std::printf("ratio window / idle: p99 %.2f, max %.2f\n",
                    pooledFound.Percentile(0.99) / std::max(pooledIdle.Percentile(0.99), 0.001),
                    pooledFound.Max() / std::max(pooledIdle.Max(), 0.001));
        return PrintStallVerdict("favourite-search window", pooledFound) ? kAllMet : kMissed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "favourite_found_bench: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
