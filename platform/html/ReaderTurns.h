#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>

namespace platform::htmltree {

// The turns in which readers are at work (ReaderTurnsFor): a parse takes one before it starts its
// reader and gives it back after. Waiting parses are served in the order they came, however long
// they wait; only the first in line is woken when a turn is free, so that a parse that comes takes
// its place at once however many wait.
class ReaderTurns {
public:
    explicit ReaderTurns(unsigned count) : count_(count) {}

    // Waits for a turn; the parse's place in line, which grows with every parse that comes, or
    // none, and no turn taken, once `stop` is requested, before the call or during the wait, or
    // Stop was called.
    std::optional<std::uint64_t> Enter(const std::stop_token& stop);
    void Leave();
    // Ends every wait and refuses every later turn.
    void Stop();

    unsigned Count() const { return count_; }
    // How many parses wait for a turn now.
    std::size_t Waiting();

private:
    struct Waiter {
        std::condition_variable_any woken;
    };
    // Wakes the first in line, should there be one: a turn may be free for it.
    void WakeFirst();

    std::mutex mutex_;
    const unsigned count_;
    unsigned taken_ = 0;
    std::uint64_t nextPlace_ = 0;
    std::list<Waiter*> waiting_;
    bool stopped_ = false;
};

}  // namespace platform::htmltree
