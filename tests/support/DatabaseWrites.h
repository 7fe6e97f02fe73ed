#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/schedule/SqliteStatement.h"
#include "platform/thread/MainThread.h"

// The errors that a database's writes report, kept as the program would show them.
class WriteErrors {
public:
    TWriteErrorHandler Handler() {
        return [this](const Exception& e) { messages_.push_back(e.Message); };
    }
    // The messages kept since the last call, in the order the writes failed.
    std::vector<std::string> Take() { return std::exchange(messages_, {}); }

private:
    std::vector<std::string> messages_;
};

// Returns once the writes made so far on `db` (a TScheduleDB, TLiveScheduleDB or TDownloadHistory)
// have run, and the calls they queued for the main thread with them. Main thread only.
template <class Database>
void Settle(Database& db) {
    db.WaitForWrites();
    while (platform::CheckSynchronize()) {}
}

// Once the writes made so far on `db` have run: the messages of those that failed, as `errors`
// (its write-error handler) kept them.
template <class Database>
std::vector<std::string> Written(Database& db, WriteErrors& errors) {
    Settle(db);
    return errors.Take();
}
