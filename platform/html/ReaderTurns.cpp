#include "platform/html/ReaderTurns.h"

namespace platform::htmltree {

std::optional<ReaderTurns::Turn> ReaderTurns::Enter(const std::stop_token& stop, std::size_t pageBytes) {
    const bool large = pageBytes > kSmallPageBytes;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop,
                  [&] { return stopped_ || (running_ < counts_.all && (!large || runningLarge_ < counts_.large)); });
    // The wait answers whether a turn is free, also for a thread stopped before it came.
    if (stopped_ || stop.stop_requested()) return std::nullopt;
    ++running_;
    if (large) ++runningLarge_;
    return Turn{large, Clock::now()};
}

void ReaderTurns::Leave(const Turn& turn) {
    {
        std::lock_guard lock(mutex_);
        --running_;
        if (turn.large) --runningLarge_;
    }
    // Small and large pages wait for different turns: the one woken must be one that may take it.
    changed_.notify_all();
}

void ReaderTurns::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

}  // namespace platform::htmltree
