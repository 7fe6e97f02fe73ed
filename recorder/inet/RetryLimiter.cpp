/*
 * Applies two limits to each failure: a run counter the owner may reset, and a queue of times no
 * reset touches.
 */
#include "recorder/inet/RetryLimiter.h"

#include "platform/time/UnixTime.h"

bool RetryLimiter::Allow() {
    ++Count;
    FailureTimes.push(platform::UnixTimeNow());
    const std::size_t burst = static_cast<std::size_t>(MaxRetries) + 1;
    while (FailureTimes.size() > burst) FailureTimes.pop();
    // Four failures at 0, 20, 40 and 60 s span exactly Window, which still refuses.
    if (FailureTimes.size() == burst && FailureTimes.back() - FailureTimes.front() <= Window) return false;
    return Count < MaxRetries;
}
