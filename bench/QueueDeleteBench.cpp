// How long the main thread stalls when the favourite-search window empties a queue: the download
// queue and the transfer queue of Schedules.db, 1,000 rows each, listed in the shown window, then
// "すべて削除" of each list's menu, as the user clicks it. A 5 ms heartbeat timer on the main thread
// runs from 100 ms before the click until 100 ms after the handler returned; its lateness is the
// stall. An idle main thread for as long gives the floor. The databases are real files in folders
// of its own under $TMPDIR (or /tmp). SQLite's flushes are counted and timed on the main thread,
// so each click shows the flush's share of its handler. It prints each click's longest stall and
// the verdict on each queue's longest stall (a click is one stall) and exits with 0 when both are
// met, 1 when one is missed, 2 when it could not measure (a queue not emptied). Not part of the
// tests; see docs/benchmarks.md.
//
//     queue_delete_bench [--rows N] [--runs N]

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

#include "app/ui/collector/FormScheduleDownload.h"
#include "bench/HeartbeatStall.h"
#include "bench/LoadAverage.h"
#include "bench/Median.h"
#include "bench/PrivateFolders.h"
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

// A connection of its own, as the Scheduler holds one, that fills a queue in one transaction.
class Filler {
public:
    explicit Filler(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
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
                "SELECT 'ベンチマーク動画 第' || i || '回', '4:05', 'お気に入り検索が見つけた動画の説明 ' || i, "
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
    int flushes = 0;       // SQLite's flushes on the main thread in the handler
    double flushMs = 0;    // and their time
};

// The click inside a heartbeat's measure.
Deletion Click(const std::function<void()>& handler) {
    Deletion deletion;
    deletion.stall = MeasureHeartbeat([&](const std::function<void()>& done) {
        QTimer::singleShot(kAroundMs, [&, done] {
            const int flushes = SyncCountingVfs::CallingThreadSyncs();
            const double flushMs = SyncCountingVfs::CallingThreadSyncMs();
            QElapsedTimer clock;
            clock.start();
            handler();
            deletion.handlerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            deletion.flushes = SyncCountingVfs::CallingThreadSyncs() - flushes;
            deletion.flushMs = SyncCountingVfs::CallingThreadSyncMs() - flushMs;
            QTimer::singleShot(kAroundMs, done);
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
    void PrintFigures() const {
        std::vector<double> handler;
        for (const Deletion& run : runs) handler.push_back(run.handlerMs);
        std::printf("%s: the click's handler, median %.1f ms\n", name, Median(handler));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Deletion& run = runs[i];
            std::printf("  click %zu: longest stall %.2f ms; handler %.1f ms, of it %d flushes %.1f ms (%.0f%%)\n",
                        i + 1, run.stall.Max(), run.handlerMs, run.flushes, run.flushMs,
                        100 * run.flushMs / std::max(run.handlerMs, 0.001));
        }
        Print("idle main thread", Pool(idle));
        Print(name, Pooled());
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rows = 1000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    if (rows < 1 || runs < 1) {
        std::fprintf(stderr, "queue_delete_bench: error: --rows and --runs take a number of at least 1\n");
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
    for (int run = 0; run < runs; ++run) {
        FillDownloadQueue(filler, rows);
        FillCopyQueue(filler, rows);
        form->ReloadDownloadQueue();
        form->ReloadCopyQueue();
        if (form->vstDownloadQueue->RootNodeCount() != static_cast<unsigned>(rows) ||
            form->vstCopyQueue->RootNodeCount() != static_cast<unsigned>(rows)) {
            std::fprintf(stderr, "queue_delete_bench: error: the window listed %u and %u rows of %d\n",
                         form->vstDownloadQueue->RootNodeCount(), form->vstCopyQueue->RootNodeCount(), rows);
            return kCouldNotMeasure;
        }
        downloads.runs.push_back(
            Click([form] { form->miDownloadQueueDeleteAllClick(form->miDownloadQueueDeleteAll); }));
        downloads.idle.push_back(Idle(downloads.runs.back().stall.seconds));
        copies.runs.push_back(Click([form] { form->miCopyQueueDeleteAllClick(form->miCopyQueueDeleteAll); }));
        copies.idle.push_back(Idle(copies.runs.back().stall.seconds));
        if (form->vstDownloadQueue->RootNodeCount() + form->vstCopyQueue->RootNodeCount() != 0 ||
            filler.Count("download_queue") + filler.Count("copy_queue") != 0) {
            std::fprintf(stderr, "queue_delete_bench: error: a queue kept rows after すべて削除\n");
            return kCouldNotMeasure;
        }
    }

    std::printf("%d rows in each queue of Schedules.db under %s, listed in the shown window; %d runs; load %s\n", rows,
                folders.Root().c_str(), runs, LoadAverage().c_str());
    std::printf("lateness of a %d ms heartbeat on the main thread around the click, runs pooled:\n", kHeartbeatMs);
    downloads.PrintFigures();
    copies.PrintFigures();
    // Both verdicts are printed, whichever misses.
    const bool downloadsMet = PrintLongestStallVerdict(downloads.name, downloads.Pooled());
    const bool copiesMet = PrintLongestStallVerdict(copies.name, copies.Pooled());
    return downloadsMet && copiesMet ? kAllMet : kMissed;
}
