#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

struct sqlite3;

// Copies a database's write-ahead log back into the file on a thread and a connection of its
// own: the checkpoint flushes the disk, which the connection that commits must never wait for.
// Once it has copied the whole log it also starts the log over (StartLogOver), which flushes the
// new log's header. The thread starts with the first request and ends with the object, after the
// checkpoint it may be running.
class TWalCheckpointer {
public:
    // `path`: the database file, UTF-8; its connection waits for a writer as long as the program's.
    TWalCheckpointer(std::string path, int busyTimeoutMs) : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs) {}
    TWalCheckpointer(const TWalCheckpointer&) = delete;
    TWalCheckpointer& operator=(const TWalCheckpointer&) = delete;

    // Asks for a checkpoint soon; requests that come while one is due make one. Returns at once.
    void Request();

    // Writes the file's first page back unchanged (the user_version, which the programs leave at
    // 0). When the log has been copied whole, this write starts it over from its beginning and
    // flushes its new header, here rather than in the next commit of the program; otherwise it is
    // one more page in the log. Whether it was written.
    static bool StartLogOver(sqlite3* db);

private:
    void Run(std::stop_token stop);

    const std::string path_;
    const int busyTimeoutMs_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool due_ = false;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};
