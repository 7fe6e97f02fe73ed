#include "platform/html/ReaderTurns.h"

namespace platform::htmltree {

bool ReaderTurns::Enter(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    const auto arrived = Clock::now();
    const auto ticket = nextTicket_++;
    const auto place = waiting_.insert(waiting_.end(), ticket);
    const auto mayTake = [&] {
        if (stopped_ || waiting_.front() != ticket) return false;
        return taken_ < counts_.ordinary || (taken_ < counts_.most && Clock::now() - arrived >= passAfter_);
    };
    // Until the pass is due the wait also ends then, to look again.
    changed_.wait_until(lock, stop, arrived + passAfter_, [&] { return stopped_ || mayTake(); });
    changed_.wait(lock, stop, [&] { return stopped_ || mayTake(); });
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

void ReaderTurns::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

}  // namespace platform::htmltree
