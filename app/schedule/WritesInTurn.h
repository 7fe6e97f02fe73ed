#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "app/schedule/SqliteStatement.h"

// The work of item `index` of a loop, on the main thread: the write the item needs, or none.
using TWriteOfItem = std::function<std::optional<TDatabaseWrite>(std::size_t index)>;

namespace writes_in_turn {
// Asks the loop's database for a write with its answer.
using Ask = std::function<void(TDatabaseWrite write, TWriteDone then)>;
void Run(std::weak_ptr<void> owner, Ask ask, std::size_t count, TWriteOfItem step, TWriteDone ended);
}  // namespace writes_in_turn

// A loop over `count` items whose steps do work of their own before their writes (a file copied,
// then its row written). The loop asks `db` for the write a step answers as soon as the step has
// returned it, so a write for work done is made whatever ends meanwhile (the program's end makes
// the writes that came); the next step runs once that write has been written. The first write that
// fails ends the loop, as a write that raised did, and no step after it runs. `ended` follows the
// last item, with the failure that ended the loop or nullptr; an Exception that a step raises ends
// the loop as a failure. The steps and `ended` belong to `owner` (a window's alive token): once it
// has gone, no step runs and `ended` is not called. A loop whose writes need no work between them
// hands them to its database whole (WriteInTurn of TScheduleDB and TLiveScheduleDB).
template <class Database>
void WriteInTurn(std::weak_ptr<void> owner, const std::shared_ptr<Database>& db, std::size_t count, TWriteOfItem step,
                 TWriteDone ended) {
    // Not held: the database goes at the program's end, which makes the writes it was asked for.
    writes_in_turn::Run(
        std::move(owner),
        [database = std::weak_ptr<Database>(db)](TDatabaseWrite write, TWriteDone then) {
            if (const std::shared_ptr<Database> open = database.lock()) open->Write(std::move(write), std::move(then));
        },
        count, std::move(step), std::move(ended));
}
