#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

// Copies a database's write-ahead log back into the file on a thread and a connection of its
// own: the checkpoint flushes the disk, which the writes must not wait for. The next write after
// a whole copy starts the log over from its beginning. A checkpoint that copied only a part of a
// log of `pages` pages or more (a reader still needed the rest) or met another one is tried again
// a moment later, and again, waiting longer each time, until the log has been copied whole or
// has started over: the log is copied whole once the writers are idle, not only at the next
// commit. The thread starts with the first request and ends with the object, after the checkpoint
// it may be running.
class TWalCheckpointer {
public:
    // `path`: the database file, UTF-8.
    TWalCheckpointer(std::string path, int pages) : path_(std::move(path)), pages_(pages) {}
    TWalCheckpointer(const TWalCheckpointer&) = delete;
    TWalCheckpointer& operator=(const TWalCheckpointer&) = delete;

    // Asks for a checkpoint soon; requests that come while one is due make one. Returns at once.
    void Request();

    // What a checkpoint did: the file, the log's pages as the checkpoint found it and those of
    // them copied into the file (both -1 when it failed or met another one).
    using Observer = std::function<void(const std::string& path, int logPages, int copiedPages)>;
    // For tests: told of every checkpoint, on its thread, once it has ended.
    static void SetObserverForTesting(Observer observer);

private:
    void Run(std::stop_token stop);

    const std::string path_;
    const int pages_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool due_ = false;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};
