// How long the main thread stalls when the favourite-search window empties a queue: the download
// queue and the transfer queue of Schedules.db, 1,000 rows each (the found videos with descriptions
// of 2,000 to 4,000 characters, as real finds have, so that the deletes make checkpoints and new
// logs), listed in the shown window, then "すべて削除" of each list's menu, as the user clicks it,
// while threads of its own keep the disk busy with synced writes. A 5 ms heartbeat timer on the
// main thread runs from 100 ms before the click until 100 ms after the list was reloaded with
// what the delete left; its lateness is the stall. An idle main thread for as long gives the floor.
// The databases are real files in folders of its own under $TMPDIR (or /tmp). What SQLite asked
// meanwhile is counted: the main thread's flushes and its waits for a lock (another thread's
// flush behind it), and the checkpoints and new logs of the file. It prints each click's figures
// and the verdicts on each queue: the longest stall (a click is one stall) and no flush or wait
// on the main thread; it exits with 0 when all are met, 1 when one is missed, 2 when it could not
// measure (a queue not emptied). Not part of the tests; see docs/benchmarks.md.
//
//     queue_delete_bench [--rows N] [--runs N] [--synced-writes N]

#include <sqlite3.h>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
#include "bench/PrivateFolders.h"
#include "bench/SyncedDiskWrites.h"
#include "bench/Verdicts.h"
#include "common/SettingsFolder.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/QtDispatcher.h"
#include "platform/text/Encoding.h"
#include "tests/support/FavouriteSearchWindow.h"
#include "tests/support/SyncCountingVfs.h"

namespace {

// Before the click and after the handler: the beat late by the handler comes in the measure.
constexpr int kAroundMs = 100;

// A connection of its own, as the Scheduler holds one, that fills a queue in one transaction. Like
// the programs' writers it leaves the checkpoints to the checkpointer of the program whose commit
// found the log grown: the window's deletes then make them.
class Filler {
public:
    explicit Filler(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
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
    long long Count(const char* table) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &statement, nullptr);
        const long long count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return count;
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
    double handlerMs = 0;  // the click's handler, from its call to its return
    DatabaseWork work;     // from the click until the list was reloaded
};

// The click inside a heartbeat's measure, which ends once the list shows what the delete left.
Deletion Click(const std::string& database, const std::function<void()>& handler) {
    Deletion deletion;
    deletion.stall = MeasureHeartbeat([&](const std::function<void()>& done) {
        QTimer::singleShot(kAroundMs, [&, done] {
            const DatabaseWorkMeter meter(database);
            QElapsedTimer clock;
            clock.start();
            handler();
            deletion.handlerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            // After the reload the handler asked for.
            MainForm->GetScheduleDB()->AfterWrites([&, done, meter] {
                deletion.work = meter.Counted();
                QTimer::singleShot(kAroundMs, done);
            });
        });
    });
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
    void PrintFigures() const {
        std::vector<double> handler;
        for (const Deletion& run : runs) handler.push_back(run.handlerMs);
        std::printf("%s: the click's handler, median %.1f ms\n", name, Median(handler));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Deletion& run = runs[i];
            std::printf("  click %zu: longest stall %.2f ms; handler %.1f ms; %s\n", i + 1, run.stall.Max(),
                        run.handlerMs, run.work.Text().c_str());
        }
        Print("idle main thread", Pool(idle));
        Print(name, Pooled());
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rows = 1000;
    int runs = 3;
    int syncedWrites = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--synced-writes") == 0) syncedWrites = std::atoi(argv[i + 1]);
    }
    if (rows < 1 || runs < 1 || syncedWrites < 0) {
        std::fprintf(stderr,
                     "queue_delete_bench: error: --rows and --runs take a number of at least 1, --synced-writes of "
                     "at least 0\n");
        return kCouldNotMeasure;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateFolders folders;
    const SyncCountingVfs flushes;  // before the window opens the databases
    platform::QtApplication qt(argc, argv);
    const platform::QtDispatcher dispatcher;
    FavouriteSearchWindow window;
    TScheduleDownloadForm* form = window.form;
    form->show();
    QCoreApplication::processEvents();
    const std::string database = platform::WideToUtf8(GetSettingsFolder().Text() + L"Schedules.db");
    Filler filler(database);

    Kind downloads{"download queue, すべて削除", {}, {}};
    Kind copies{"transfer queue, すべて削除", {}, {}};
    const SyncedDiskWrites disk(folders.Root(), syncedWrites);
    const DatabaseWorkMeter allRuns(database);
    for (int run = 0; run < runs; ++run) {
        FillDownloadQueue(filler, rows);
        FillCopyQueue(filler, rows);
        form->ReloadDownloadQueue();
        form->ReloadCopyQueue();
        MainForm->GetScheduleDB()->WaitForWrites();
        QCoreApplication::processEvents();
        if (form->vstDownloadQueue->RootNodeCount() != static_cast<unsigned>(rows) ||
            form->vstCopyQueue->RootNodeCount() != static_cast<unsigned>(rows)) {
            std::fprintf(stderr, "queue_delete_bench: error: the window listed %u and %u rows of %d\n",
                         form->vstDownloadQueue->RootNodeCount(), form->vstCopyQueue->RootNodeCount(), rows);
            return kCouldNotMeasure;
        }
        downloads.runs.push_back(
            Click(database, [form] { form->miDownloadQueueDeleteAllClick(form->miDownloadQueueDeleteAll); }));
        downloads.idle.push_back(Idle(downloads.runs.back().stall.seconds));
        copies.runs.push_back(Click(database, [form] { form->miCopyQueueDeleteAllClick(form->miCopyQueueDeleteAll); }));
        copies.idle.push_back(Idle(copies.runs.back().stall.seconds));
        if (form->vstDownloadQueue->RootNodeCount() + form->vstCopyQueue->RootNodeCount() != 0 ||
            filler.Count("download_queue") + filler.Count("copy_queue") != 0) {
            std::fprintf(stderr, "queue_delete_bench: error: a queue kept rows after すべて削除\n");
            return kCouldNotMeasure;
        }
    }

    std::printf(
        "%d rows in each queue of Schedules.db under %s, listed in the shown window; %d runs; %d threads "
        "writing beside, %lld flushes of theirs; load %s\n",
        rows, folders.Root().c_str(), runs, syncedWrites, disk.Flushes(), LoadAverage().c_str());
    const DatabaseWork all = allRuns.Counted();
    std::printf("the file over the runs (the other program's fills among them): %d checkpoints, %d new logs\n",
                all.checkpoints, all.newLogs);
    std::printf("lateness of a %d ms heartbeat on the main thread around the click, runs pooled:\n", kHeartbeatMs);
    downloads.PrintFigures();
    copies.PrintFigures();
    // Every verdict is printed, whichever misses.
    Verdicts verdicts;
    for (const Kind* kind : {&downloads, &copies}) {
        verdicts.Judge(PrintLongestStallVerdict(kind->name, kind->Pooled()));
        const int waits = kind->MainThreadWaits();
        std::printf("%s: flushes and lock waits on the main thread %d (goal 0): %s\n", kind->name, waits,
                    verdicts(waits == 0));
    }
    return verdicts.ExitCode();
}
