#include "app/schedule/WalCheckpointer.h"

#include <sqlite3.h>

#include "platform/debug/DebugTrace.h"

namespace {

void TraceFailure(const std::string& path, const char* what, sqlite3* db) {
    platform::DebugTrace(path + ": " + what + " failed: " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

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
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return due_; })) break;
            due_ = false;
        }
        // A connection that has not read the file yet knows of no log to copy. It never writes, so
        // it waits for no lock: a read refused for a moment leaves the copy to the next request.
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
            TraceFailure(path_, "reading before a checkpoint", db);
            continue;
        }
        // Passive: copies what no reader still needs and waits for no one; a checkpoint the other
        // program runs meanwhile makes this one busy, which leaves the copy to that one.
        const int result = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (result != SQLITE_OK && result != SQLITE_BUSY) TraceFailure(path_, "a checkpoint", db);
    }
    sqlite3_close(db);
}
