#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/schedule/SqliteStatement.h"
#include "tests/support/SettledWrites.h"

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

// Once the writes made so far have run: the messages of those that failed, as `errors` (a
// database's write-error handler) kept them.
inline std::vector<std::string> Written(WriteErrors& errors) {
    SettleWrites();
    return errors.Take();
}
