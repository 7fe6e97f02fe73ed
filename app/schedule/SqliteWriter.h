#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;
class TWalCheckpointer;

// The writes of one database file, made on a thread and a connection of their own, one after the
// other in the order they came. The thread that asks for them never waits for the disk: not for a
// commit, nor for the flush of the log's new header that the first commit after a checkpoint
// makes, nor for another program's write that holds the file's write lock meanwhile.
//
// The thread starts with the first write, or when Start is called: the reads that come before
// it (the schema, a count at the program's start) never meet its setting up. Its connection then
// picks the file's journal: the write-ahead log with the synchronous level NORMAL (a commit appends
// to the log and flushes nothing; it survives a kill of the program, and a power cut may lose the
// last commits but never damages the file), copied back into the file by a TWalCheckpointer of its
// own once it has grown. Switching a file of the rollback journal to the log holds the file a
// moment and flushes it. Where the log is not to be used (a network file system), or when SQLite
// refuses it, the file keeps the rollback journal with every commit flushed, and the debug trace
// says why. Its end makes every write that came first; as the file's last connection it then
// copies the rest of the log into the file and removes it.
class TSqliteWriter {
public:
    // Runs on the writer's thread with its connection; whether the write worked.
    using Write = std::function<bool(sqlite3* db)>;
    // Runs on the main thread once the write has run.
    using Then = std::function<void(bool worked)>;

    // `path`: the file, UTF-8. A statement that finds it locked by another connection waits up to
    // `busyTimeoutMs` for it. `log`: whether to keep the write-ahead log.
    TSqliteWriter(std::string path, int busyTimeoutMs, bool log);
    ~TSqliteWriter();
    TSqliteWriter(const TSqliteWriter&) = delete;
    TSqliteWriter& operator=(const TSqliteWriter&) = delete;

    // Starts the thread, which sets its connection up, unless it runs already.
    void Start();
    // Queues a write and returns at once; `then`, when given, follows on the main thread.
    void Post(Write write, Then then = {});
    // Runs `then` on the main thread once every write queued before has run: at once when none is
    // waiting or running.
    void AfterWrites(std::function<void()> then);
    // Starts the thread, then returns once it has set its connection up and every write queued
    // before has run. For the ends of programs and for tests.
    void WaitForWrites();
    // WaitForWrites of every writer of this process. For tests.
    static void WaitForEveryWriter();

private:
    struct Job {
        Write write;  // none: a mark that AfterWrites left
        Then then;
    };
    void StartLocked();
    void Run();
    // The connection's journal, picked when the thread starts (see the class).
    void ChooseJournal();

    const std::string path_;
    const int busyTimeoutMs_;
    const bool log_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<TWalCheckpointer> checkpointer_;  // while the file keeps the log
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;  // a job taken and not yet done, or the connection not yet set up
    bool ending_ = false;
    std::thread thread_;  // once started
};
