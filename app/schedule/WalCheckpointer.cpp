#include "app/schedule/WalCheckpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "platform/debug/DebugTrace.h"

namespace {

// The wait before a checkpoint that left a part is tried again; it doubles up to the last.
constexpr std::chrono::milliseconds kFirstRetry{50};
constexpr std::chrono::milliseconds kLastRetry{2000};

std::mutex observerMutex;
TWalCheckpointer::Observer observer;

void TraceFailure(const std::string& path, const char* what, sqlite3* db) {
    platform::DebugTrace(path + ": " + what + " failed: " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Tell(const std::string& path, int log, int copied) {
    std::lock_guard lock(observerMutex);
    if (observer) observer(path, log, copied);
}

}  // namespace

void TWalCheckpointer::SetObserverForTesting(Observer told) {
    std::lock_guard lock(observerMutex);
    observer = std::move(told);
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
    std::chrono::milliseconds retry{0};  // none while no checkpoint is left to try again
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto due = [this] { return due_; };
            if (retry.count() == 0) {
                if (!wake_.wait(lock, stop, due)) break;
            } else {
                wake_.wait_for(lock, stop, retry, due);
                if (stop.stop_requested()) break;
            }
            due_ = false;
        }
        // A connection that has not read the file yet knows of no log to copy. It never writes, so
        // it waits for no lock: a read refused for a moment is tried again like a part left.
        int log = -1;
        int copied = -1;
        int result = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK) {
            // Passive: copies what no reader still needs and waits for no one; a checkpoint the
            // other program runs meanwhile makes this one busy.
            result = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        }
        if (result != SQLITE_OK && result != SQLITE_BUSY && result != SQLITE_LOCKED) {
            TraceFailure(path_, "a checkpoint", db);
        }
        const bool whole = result == SQLITE_OK && copied == log;
        Tell(path_, result == SQLITE_OK ? log : -1, result == SQLITE_OK ? copied : -1);
        // A log below its size is copied by the checkpoint that the commit growing it asks for.
        const bool busy = result == SQLITE_BUSY || result == SQLITE_LOCKED;
        const bool left = busy || (result == SQLITE_OK && !whole && log >= pages_);
        retry = left ? std::clamp(retry * 2, kFirstRetry, kLastRetry) : std::chrono::milliseconds(0);
    }
    sqlite3_close(db);
}
