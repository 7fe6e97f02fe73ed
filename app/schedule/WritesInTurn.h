#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "app/schedule/SqliteStatement.h"

// Asks for the write of item `index`, with `then` as its answer, and answers true; or answers
// false for an item that needs none.
using TWriteOfItem = std::function<bool(std::size_t index, TWriteDone then)>;

// The writes of a loop over `count` items, made one after the other: each is asked for once the one
// before it has been written, so the loop ends at its first failed write, as it ended when a write
// raised, and the writes after it are not made. `ended` follows the last item, with the failure that
// ended the loop or nullptr; an Exception that `write` raises before it asked for its write ends
// the loop as a failure. The loop belongs to `owner` (a window's alive token): once it has gone,
// nothing more is asked and `ended` is not called.
void WriteInTurn(std::weak_ptr<void> owner, std::size_t count, TWriteOfItem write, TWriteDone ended);
