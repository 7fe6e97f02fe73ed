#include "platform/html/ReaderTurns.h"

namespace platform::htmltree {

std::optional<std::uint64_t> ReaderTurns::Enter(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    const auto place = nextPlace_++;
    Waiter waiter;
    const auto inLine = waiting_.insert(waiting_.end(), &waiter);
    waiter.woken.wait(lock, stop, [&] { return stopped_ || (waiting_.front() == &waiter && taken_ < count_); });
    waiting_.erase(inLine);
    // The wait answers whether a turn is free, also for a thread stopped before it came.
    const bool take = !stopped_ && !stop.stop_requested();
    if (take) ++taken_;
    // The next in line may take a turn now, or no longer waits behind this one.
    WakeFirst();
    if (!take) return std::nullopt;
    return place;
}

void ReaderTurns::Leave() {
    std::lock_guard lock(mutex_);
    --taken_;
    WakeFirst();
}

std::size_t ReaderTurns::Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void ReaderTurns::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (Waiter* waiter : waiting_) waiter->woken.notify_one();
}

void ReaderTurns::WakeFirst() {
    if (!waiting_.empty()) waiting_.front()->woken.notify_one();
}

}  // namespace platform::htmltree
