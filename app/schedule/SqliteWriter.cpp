#include "app/schedule/SqliteWriter.h"

#include <sqlite3.h>

#include <set>

#include "app/schedule/WalCheckpointer.h"
#include "platform/debug/DebugTrace.h"
#include "platform/thread/MainThread.h"

namespace {

// The log's size, in pages, from which a commit asks for a checkpoint: SQLite's own default.
constexpr int kCheckpointPages = 1000;

// The first column of the statement's first row; "" when it gave none.
std::string Answer(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string answer;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (text) answer = text;
    }
    sqlite3_finalize(stmt);
    return answer;
}

// Called by SQLite after each commit to the log, on the writer's thread, with the log's pages.
int AfterCommit(void* checkpointer, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) static_cast<TWalCheckpointer*>(checkpointer)->Request();
    return SQLITE_OK;
}

// Every writer of the process, for WaitForEveryWriter.
struct Writers {
    std::mutex mutex;
    std::set<TSqliteWriter*> all;
};

Writers& EveryWriter() {
    static Writers writers;
    return writers;
}

}  // namespace

TSqliteWriter::TSqliteWriter(std::string path, int busyTimeoutMs, bool log)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs), log_(log) {
    Writers& writers = EveryWriter();
    std::lock_guard lock(writers.mutex);
    writers.all.insert(this);
}

TSqliteWriter::~TSqliteWriter() {
    {
        Writers& writers = EveryWriter();
        std::lock_guard lock(writers.mutex);
        writers.all.erase(this);
    }
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TSqliteWriter::Start() {
    std::lock_guard lock(mutex_);
    StartLocked();
}

void TSqliteWriter::StartLocked() {
    if (thread_.joinable() || ending_) return;
    busy_ = true;
    thread_ = std::thread([this] { Run(); });
}

void TSqliteWriter::Post(Write write, Then then) {
    {
        std::lock_guard lock(mutex_);
        StartLocked();
        jobs_.push_back({std::move(write), std::move(then)});
    }
    changed_.notify_all();
}

void TSqliteWriter::AfterWrites(std::function<void()> then) {
    {
        std::lock_guard lock(mutex_);
        if (busy_ || !jobs_.empty()) {
            jobs_.push_back({nullptr, [then = std::move(then)](bool) { then(); }});
            changed_.notify_all();
            return;
        }
    }
    then();
}

void TSqliteWriter::WaitForWrites() {
    std::unique_lock lock(mutex_);
    StartLocked();
    changed_.wait(lock, [this] { return !busy_ && jobs_.empty(); });
}

void TSqliteWriter::WaitForEveryWriter() {
    Writers& writers = EveryWriter();
    std::lock_guard lock(writers.mutex);
    for (TSqliteWriter* writer : writers.all) writer->WaitForWrites();
}

void TSqliteWriter::Run() {
    // A connection SQLite could not allocate fails every write.
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        platform::DebugTrace(
            path_ + ": the writer's connection did not open: " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }
    if (db_) {
        sqlite3_busy_timeout(db_, busyTimeoutMs_);
        // What SQLite's UTF-16 open gives a new file, as the reads' connection was opened.
        sqlite3_exec(db_, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr);
        ChooseJournal();
    }
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    changed_.notify_all();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        const bool worked = !job.write || (db_ && job.write(db_));
        if (job.then) platform::QueueOnMainThread([then = std::move(job.then), worked] { then(worked); });
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        changed_.notify_all();
    }
    // Its connection goes first, so that this one may be the file's last and end the log.
    if (db_) sqlite3_wal_hook(db_, nullptr, nullptr);
    checkpointer_.reset();
    sqlite3_close(db_);
}

void TSqliteWriter::ChooseJournal() {
    if (log_) {
        const std::string mode = Answer(db_, "PRAGMA journal_mode=WAL");
        if (mode == "wal") {
            sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            checkpointer_ = std::make_unique<TWalCheckpointer>(path_, kCheckpointPages);
            // In place of SQLite's automatic checkpoint, which would hold up the next write.
            sqlite3_wal_hook(db_, AfterCommit, checkpointer_.get());
            return;
        }
        platform::DebugTrace(path_ + ": the rollback journal, every commit flushed: " +
                             (mode.empty()
                                  ? std::string("the switch to the write-ahead log failed: ") + sqlite3_errmsg(db_)
                                  : "SQLite kept the journal \"" + mode + "\" for the write-ahead log"));
    }
    sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
}
