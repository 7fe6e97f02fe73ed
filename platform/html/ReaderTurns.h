#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <stop_token>

#include "platform/html/HtmlReaderLimits.h"

namespace platform::htmltree {

// The turns in which readers are at work (TurnCounts): a parse takes one before it starts its
// reader and gives it back after. Waiting parses are served in the order they came; the first may
// take one of the turns beyond the ordinary ones once it has waited `passAfter`.
class ReaderTurns {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReaderTurns(TurnCounts counts, Clock::duration passAfter = std::chrono::seconds(1))
        : counts_(counts), passAfter_(passAfter) {}

    // Waits for a turn; false, and no turn taken, once `stop` is requested, before the call or
    // during the wait, or Stop was called.
    bool Enter(const std::stop_token& stop);
    void Leave();
    // Ends every wait and refuses every later turn.
    void Stop();

    TurnCounts Counts() const { return counts_; }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    const TurnCounts counts_;
    const Clock::duration passAfter_;
    unsigned taken_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::list<std::uint64_t> waiting_;
    bool stopped_ = false;
};

}  // namespace platform::htmltree
