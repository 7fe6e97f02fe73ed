#include "platform/html/ReaderTurns.h"

namespace platform::htmltree {

bool ReaderTurns::Enter(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    const auto ticket = nextTicket_++;
    const auto place = waiting_.insert(waiting_.end(), ticket);
    changed_.wait(lock, stop, [&] { return stopped_ || (waiting_.front() == ticket && taken_ < count_); });
    waiting_.erase(place);
    // The wait answers whether a turn is free, also for a thread stopped before it came.
    const bool take = !stopped_ && !stop.stop_requested();
    if (take) ++taken_;
    lock.unlock();
    // The next in line may take a turn now, or no longer waits behind this one.
    changed_.notify_all();
    return take;
}

void ReaderTurns::Leave() {
    {
        std::lock_guard lock(mutex_);
        --taken_;
    }
    changed_.notify_all();
}

std::size_t ReaderTurns::Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void ReaderTurns::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

}  // namespace platform::htmltree
