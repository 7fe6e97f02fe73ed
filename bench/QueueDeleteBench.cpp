// How long the main thread stalls when the favourite-search window empties a queue: the download
// queue and the transfer queue of Schedules.db, 1,000 rows each (the found videos with descriptions
// of 2,000 to 4,000 characters, as real finds have), listed in the shown window, then "すべて削除"
// of each list's menu, as the user clicks it, while threads of its own keep the disk busy with
// synced writes. A 5 ms heartbeat timer on the main thread runs from 100 ms before the click until
// 100 ms after the list was reloaded with what the delete left and the checkpoint the delete asked
// for has copied the log into the file: the moments the writer's and the checkpoint's threads are
// for fall inside the click. Each run clicks the other queue first, so that each queue's clicks
// take the log past a checkpoint's size in some runs and start it over in others. The heartbeat's
// lateness is the stall; an idle main thread for as long gives the floor. The databases are real
// files in folders of its own under $TMPDIR (or /tmp). What SQLite asked meanwhile is counted: the
// main thread's flushes and its waits for a lock (another thread's flush behind it), and the
// checkpoints and new logs of the file. It prints each click's figures and the verdicts on each
// queue: the longest stall (a click is one stall; `--longest-goal` judges by another) and no flush
// or wait on the main thread; it exits with 0 when all are met, 1 when one is missed, 2 when it
// could not measure (a bad option, a queue not emptied, a checkpoint that never came, no click that
// held a checkpoint or a new log). Not part of the tests; see docs/benchmarks.md.
//
//     queue_delete_bench [--rows N] [--runs N] [--synced-writes N] [--longest-goal MS]

#include <sqlite3.h>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/schedule/ScheduleDB.h"
#include "app/ui/FormMain.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "bench/DatabaseWork.h"
#include "bench/HeartbeatStall.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/OptionPairs.h"
#include "bench/PrivateFolders.h"
#include "bench/SyncedDiskWrites.h"
#include "bench/Verdicts.h"
#include "common/SettingsFolder.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/support/FavouriteSearchWindow.h"
#include "tests/support/SyncCountingVfs.h"

namespace {

// Before the click and after the handler: the beat late by the handler comes in the measure.
constexpr int kAroundMs = 100;
// The log's size, in pages, from which a commit of the program's writer asks for a checkpoint.
constexpr int kCheckpointPages = 1000;
// How long a click waits for the checkpoint its commit asked for.
constexpr int kCheckpointWaitSeconds = 60;

const char* const kUsage = "usage: queue_delete_bench [--rows N] [--runs N] [--synced-writes N] [--longest-goal MS]";

struct Options {
    int rows = 1000;
    int runs = 4;
    int syncedWrites = 2;
    double longestGoalMs = kStallMaxGoalMs;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (const auto& [name, value] : OptionPairs(argc, argv, kUsage)) {
        if (name == "--rows") options.rows = IntegerOption(value, kUsage);
        else if (name == "--runs") options.runs = IntegerOption(value, kUsage);
        else if (name == "--synced-writes") options.syncedWrites = IntegerOption(value, kUsage);
        else if (name == "--longest-goal") options.longestGoalMs = NumberOption(value, kUsage);
        else throw std::runtime_error(kUsage);
    }
    if (options.rows < 1 || options.runs < 1 || options.syncedWrites < 0 || options.longestGoalMs < 0)
        throw std::runtime_error(kUsage);
    return options;
}

// A connection of its own, as the Scheduler holds one, that fills a queue in one transaction. Like
// the programs' writers it leaves the checkpoints to the checkpointer of the program whose commit
// found the log grown: the window's deletes then make them.
class Filler {
public:
    explicit Filler(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(db_, 5000);  // as the programs' connections wait for each other
        sqlite3_wal_autocheckpoint(db_, 0);
    }
    ~Filler() { sqlite3_close(db_); }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }
    // The first column of the first row; -1 for none.
    long long Number(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        const long long number = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return number;
    }

private:
    sqlite3* db_ = nullptr;
};

// `rows` numbers from 1, for a SELECT that makes one row of each.
std::string Numbers(int rows) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) + ") ";
}

void FillDownloadQueue(Filler& filler, int rows) {
    filler.Exec(Numbers(rows) +
                "INSERT INTO download_queue (title,duration,description,url,format_name,auto_copy_destination) "
                "SELECT 'ベンチマーク動画 第' || i || '回', '4:05', printf('%.*c', 2000 + (i * 7919) % 2001, '説'), "
                "'http://www.youtube.com/watch?v=bench' || i, 'ダウンロードのみ', '' FROM n");
}

void FillCopyQueue(Filler& filler, int rows) {
    filler.Exec(Numbers(rows) +
                "INSERT INTO copy_queue (file_name,destination,path,status,message,date) "
                "SELECT 'clip' || i || '.mp4', 'PSP', '/home/user/ビデオ/psp/clip' || i || '.mp4', 0, '', 42037.5 "
                "FROM n");
}

struct Deletion {
    Stall stall;
    double mainCpuMs = 0;            // the main thread's own CPU time over the measure
    double mainWaitMs = 0;           // its time ready to run but waiting for a CPU
    double handlerMs = 0;            // the click's handler, from its call to its return
    DatabaseWork work;               // from the click until the list was reloaded and the checkpoint asked for ended
    bool checkpointMissing = false;  // asked for, it had not copied the log whole after the wait
};

// Calls `then` on the main thread once the file has had `flushes` flushes, with whether they came
// within the wait: a checkpoint that copies the whole log ends with a flush of the file.
std::future<void> AfterFlushesOf(const std::string& file, int flushes, std::function<void(bool came)> then) {
    return std::async(std::launch::async, [file, flushes, then = std::move(then)] {
        const bool came = SyncCountingVfs::WaitForSyncsOf(file, flushes, kCheckpointWaitSeconds);
        platform::QueueOnMainThread([then, came] { then(came); });
    });
}

// The click inside a heartbeat's measure, which ends once the list shows what the delete left and,
// when the delete's commit took the log to a checkpoint's size, once that checkpoint has copied it.
Deletion Click(const std::string& database, int pageBytes, const std::function<void()>& handler) {
    Deletion deletion;
    std::future<void> checkpointWait;
    const auto [cpuBefore, waitBefore] = ThreadSchedstat();
    deletion.stall = MeasureHeartbeat([&](const std::function<void()>& done) {
        QTimer::singleShot(kAroundMs, [&, done] {
            const DatabaseWorkMeter meter(database);
            const int fileFlushes = SyncCountingVfs::SyncsOf(database);
            QElapsedTimer clock;
            clock.start();
            handler();
            deletion.handlerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            // After the reload the handler asked for.
            MainForm->GetScheduleDB()->AfterWrites([&, done, meter, fileFlushes] {
                const auto end = [&, done, meter] {
                    deletion.work = meter.Counted();
                    QTimer::singleShot(kAroundMs, done);
                };
                if (LogPages(database, pageBytes) < kCheckpointPages) return end();
                checkpointWait = AfterFlushesOf(database, fileFlushes + 1, [&, end](bool came) {
                    deletion.checkpointMissing = !came;
                    end();
                });
            });
        });
    });
    const auto [cpuAfter, waitAfter] = ThreadSchedstat();
    deletion.mainCpuMs = cpuAfter - cpuBefore;
    deletion.mainWaitMs = waitAfter - waitBefore;
    return deletion;
}

struct Kind {
    const char* name;
    std::vector<Deletion> runs;
    std::vector<Stall> idle;

    Stall Pooled() const {
        std::vector<Stall> stalls;
        for (const Deletion& run : runs) stalls.push_back(run.stall);
        return Pool(stalls);
    }
    // Flushes and lock waits on the main thread, all clicks together.
    int MainThreadWaits() const {
        int waits = 0;
        for (const Deletion& run : runs) waits += run.work.mainFlushes + run.work.mainWaits;
        return waits;
    }
    // The clicks that held a checkpoint, and those that started a new log.
    int ClicksWithCheckpoints() const {
        return static_cast<int>(
            std::count_if(runs.begin(), runs.end(), [](const Deletion& run) { return run.work.checkpoints > 0; }));
    }
    int ClicksWithNewLogs() const {
        return static_cast<int>(
            std::count_if(runs.begin(), runs.end(), [](const Deletion& run) { return run.work.newLogs > 0; }));
    }
    void PrintFigures() const {
        std::vector<double> handler;
        for (const Deletion& run : runs) handler.push_back(run.handlerMs);
        std::printf("%s: the click's handler, median %.1f ms; clicks holding a checkpoint %d, a new log %d, of %zu\n",
                    name, Median(handler), ClicksWithCheckpoints(), ClicksWithNewLogs(), runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Deletion& run = runs[i];
            // The main thread's own CPU, in all and between two beats, is its part of the stall; its
            // wait for a CPU is the machine's.
            std::printf(
                "  click %zu: longest stall %.2f ms; handler %.1f ms; over %.0f ms the main thread's CPU %.1f ms, at "
                "most %.1f ms between two beats, waited for a CPU %.1f ms; %s\n",
                i + 1, run.stall.Max(), run.handlerMs, run.stall.seconds * 1000, run.mainCpuMs,
                *std::max_element(run.stall.busy.begin(), run.stall.busy.end()), run.mainWaitMs,
                run.work.Text().c_str());
        }
        Print("idle main thread", Pool(idle));
        Print(name, Pooled());
    }
};

int Run(const Options& options, int argc, char** argv) {
    const int rows = options.rows;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateFolders folders;
    const SyncCountingVfs flushes;  // before the window opens the databases
    platform::QtApplication qt(argc, argv);
    const platform::QtDispatcher dispatcher;
    const std::string database = platform::WideToUtf8(GetSettingsFolder().Text() + L"Schedules.db");
    const DatabaseWorkMeter starting(database);
    FavouriteSearchWindow window;
    TScheduleDownloadForm* form = window.form;
    form->show();
    QCoreApplication::processEvents();
    const DatabaseWork start = starting.Counted();
    // The queues exist once the window's writer has made its tables.
    MainForm->GetScheduleDB()->WaitForWrites();
    Filler filler(database);
    const int pageBytes = static_cast<int>(filler.Number("PRAGMA page_size"));

    Kind downloads{"download queue, すべて削除", {}, {}};
    Kind copies{"transfer queue, すべて削除", {}, {}};
    const auto click = [&](Kind& kind, const std::function<void()>& handler) {
        kind.runs.push_back(Click(database, pageBytes, handler));
        kind.idle.push_back(Idle(kind.runs.back().stall.seconds));
        if (kind.runs.back().checkpointMissing) {
            throw std::runtime_error(std::string(kind.name) + ", click " + std::to_string(kind.runs.size()) +
                                     ": the checkpoint its commit asked for had not copied the log into the file " +
                                     std::to_string(kCheckpointWaitSeconds) + " s later");
        }
    };
    const auto clickDownloads = [&] {
        click(downloads, [form] { form->miDownloadQueueDeleteAllClick(form->miDownloadQueueDeleteAll); });
    };
    const auto clickCopies = [&] {
        click(copies, [form] { form->miCopyQueueDeleteAllClick(form->miCopyQueueDeleteAll); });
    };
    const SyncedDiskWrites disk(folders.Root(), options.syncedWrites);
    const DatabaseWorkMeter allRuns(database);
    for (int run = 0; run < options.runs; ++run) {
        FillDownloadQueue(filler, rows);
        FillCopyQueue(filler, rows);
        form->ReloadDownloadQueue();
        form->ReloadCopyQueue();
        MainForm->GetScheduleDB()->WaitForWrites();
        QCoreApplication::processEvents();
        if (form->vstDownloadQueue->RootNodeCount() != static_cast<unsigned>(rows) ||
            form->vstCopyQueue->RootNodeCount() != static_cast<unsigned>(rows)) {
            throw std::runtime_error("the window listed " + std::to_string(form->vstDownloadQueue->RootNodeCount()) +
                                     " and " + std::to_string(form->vstCopyQueue->RootNodeCount()) + " rows of " +
                                     std::to_string(rows));
        }
        // The first click finds the log the fills grew, the second one the log its checkpoint copied.
        if (run % 2 == 0) {
            clickDownloads();
            clickCopies();
        } else {
            clickCopies();
            clickDownloads();
        }
        if (form->vstDownloadQueue->RootNodeCount() + form->vstCopyQueue->RootNodeCount() != 0 ||
            filler.Number("SELECT (SELECT count(*) FROM download_queue) + (SELECT count(*) FROM copy_queue)") != 0) {
            throw std::runtime_error("a queue kept rows after すべて削除");
        }
    }

    std::printf(
        "%d rows in each queue of Schedules.db under %s, listed in the shown window; %d runs, each clicking the "
        "other queue first; %d threads writing beside, %lld flushes of theirs; load %s\n",
        rows, folders.Root().c_str(), options.runs, options.syncedWrites, disk.Flushes(), LoadAverage().c_str());
    const DatabaseWork all = allRuns.Counted();
    std::printf("the file over the runs (the other program's fills among them): %d checkpoints, %d new logs\n",
                all.checkpoints, all.newLogs);
    std::printf("lateness of a %d ms heartbeat on the main thread around the click, runs pooled:\n", kHeartbeatMs);
    downloads.PrintFigures();
    copies.PrintFigures();
    if (downloads.ClicksWithCheckpoints() + copies.ClicksWithCheckpoints() == 0 ||
        downloads.ClicksWithNewLogs() + copies.ClicksWithNewLogs() == 0) {
        throw std::runtime_error(
            "no click held a checkpoint or none a new log: the rows are too few to grow the log "
            "to a checkpoint's size");
    }
    // Every verdict is printed, whichever misses.
    Verdicts verdicts;
    std::printf("the window's start on new files: flushes and lock waits on the main thread %d (goal 0): %s\n",
                start.mainFlushes + start.mainWaits, verdicts(start.mainFlushes + start.mainWaits == 0));
    for (const Kind* kind : {&downloads, &copies}) {
        verdicts.Judge(PrintLongestStallVerdict(kind->name, kind->Pooled(), options.longestGoalMs));
        const int waits = kind->MainThreadWaits();
        std::printf("%s: flushes and lock waits on the main thread %d (goal 0): %s\n", kind->name, waits,
                    verdicts(waits == 0));
    }
    return verdicts.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(ParseOptions(argc, argv), argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "queue_delete_bench: error: %s\n", e.what());
        return kCouldNotMeasure;
    }
}
