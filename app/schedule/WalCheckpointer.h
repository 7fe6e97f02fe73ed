#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

// Copies a database's write-ahead log back into the file on a thread and a connection of its
// own: the checkpoint flushes the disk, which the writes must not wait for. The next write after
// a whole copy starts the log over from its beginning. The thread starts with the first request
// and ends with the object, after the checkpoint it may be running.
class TWalCheckpointer {
public:
    // `path`: the database file, UTF-8.
    explicit TWalCheckpointer(std::string path) : path_(std::move(path)) {}
    TWalCheckpointer(const TWalCheckpointer&) = delete;
    TWalCheckpointer& operator=(const TWalCheckpointer&) = delete;

    // Asks for a checkpoint soon; requests that come while one is due make one. Returns at once.
    void Request();

private:
    void Run(std::stop_token stop);

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool due_ = false;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};
