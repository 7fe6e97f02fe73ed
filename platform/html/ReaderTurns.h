#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/html/HtmlReaderLimits.h"

namespace platform::htmltree {

// The turns in which readers run (TurnCounts): a parse takes one before it starts its reader and
// gives it back after, and its time starts once it has it.
class ReaderTurns {
public:
    using Clock = std::chrono::steady_clock;

    struct Turn {
        bool large;               // taken by a page larger than kSmallPageBytes
        Clock::time_point start;  // when the parse had it
    };

    explicit ReaderTurns(TurnCounts counts) : counts_(counts) {}

    // Waits for a turn that a page of `pageBytes` may take. None, and no turn taken, once `stop` is
    // requested, before the call or during the wait, or Stop was called.
    std::optional<Turn> Enter(const std::stop_token& stop, std::size_t pageBytes);
    void Leave(const Turn& turn);
    // Ends every wait and refuses every later turn.
    void Stop();

    TurnCounts Counts() const { return counts_; }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    const TurnCounts counts_;
    unsigned running_ = 0;
    unsigned runningLarge_ = 0;
    bool stopped_ = false;
};

}  // namespace platform::htmltree
