/*
 * Installs itself as the platform's clock while it lives, and moves its tick count and both
 * calendar times together.
 */
#include "tests/support/ManualClock.h"

#include "platform/time/FileTime.h"

namespace {

// A file time counts units of 100 ns, so Advance(5 ms) adds 50000 of them; going through ticks
// carries over seconds, days and months.
constexpr std::int64_t kTicksPerMillisecond = 10000;

platform::SystemTime Later(const platform::SystemTime& time, std::chrono::milliseconds by) {
    const std::uint64_t ticks = platform::FileTimeTicks(platform::SystemTimeToFileTime(time));
    return platform::FileTimeToSystemTime(
        platform::FileTimeFromTicks(ticks + static_cast<std::uint64_t>(by.count() * kTicksPerMillisecond)));
}

}  // namespace

ManualClock::ManualClock() { platform::SetClock(this); }

ManualClock::~ManualClock() { platform::SetClock(nullptr); }

void ManualClock::Advance(std::chrono::milliseconds time) {
    tick += static_cast<std::uint32_t>(time.count());
    local = Later(local, time);
    utc = Later(utc, time);
}
