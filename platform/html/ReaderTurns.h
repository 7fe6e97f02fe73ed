#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <stop_token>

namespace platform::htmltree {

// The turns in which readers are at work (ReaderTurnsFor): a parse takes one before it starts its
// reader and gives it back after. Waiting parses are served in the order they came, however long
// they wait.
class ReaderTurns {
public:
    explicit ReaderTurns(unsigned count) : count_(count) {}

    // Waits for a turn; false, and no turn taken, once `stop` is requested, before the call or
    // during the wait, or Stop was called.
    bool Enter(const std::stop_token& stop);
    void Leave();
    // Ends every wait and refuses every later turn.
    void Stop();

    unsigned Count() const { return count_; }
    // How many parses wait for a turn now.
    std::size_t Waiting();

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    const unsigned count_;
    unsigned taken_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::list<std::uint64_t> waiting_;
    bool stopped_ = false;
};

}  // namespace platform::htmltree
