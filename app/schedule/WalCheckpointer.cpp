#include "app/schedule/WalCheckpointer.h"

#include <sqlite3.h>

#include "platform/debug/DebugTrace.h"

namespace {

void TraceFailure(const std::string& path, const char* what, sqlite3* db) {
    platform::DebugTrace(path + ": " + what + " failed: " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

bool TWalCheckpointer::StartLogOver(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    const bool read = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
                      sqlite3_step(stmt) == SQLITE_ROW;
    const int version = read ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    const std::string write = "PRAGMA user_version=" + std::to_string(version);
    return read && sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void TWalCheckpointer::Request() {
    {
        std::lock_guard lock(mutex_);
        due_ = true;
        if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
    wake_.notify_one();
}

void TWalCheckpointer::Run(std::stop_token stop) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        TraceFailure(path_, "opening the checkpoint's connection", db);
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs_);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return due_; })) break;
            due_ = false;
        }
        // A connection that has not read the file yet knows of no log to copy.
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
            TraceFailure(path_, "reading before a checkpoint", db);
            continue;
        }
        // Passive: copies what no reader still needs and waits for no one; a checkpoint the other
        // program runs meanwhile makes this one busy, which leaves the copy to that one.
        int logPages = 0;
        int copiedPages = 0;
        const int result = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
        if (result == SQLITE_BUSY) continue;
        if (result != SQLITE_OK) {
            TraceFailure(path_, "a checkpoint", db);
        } else if (logPages > 0 && copiedPages == logPages && !StartLogOver(db)) {
            TraceFailure(path_, "starting the log over", db);
        }
    }
    sqlite3_close(db);
}
