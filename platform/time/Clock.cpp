/*
 * Hands out one process-wide clock through an atomic pointer, which starts at the system clock and
 * which SetClock can swap at run time. An installed clock must outlive its use, including
 * references that callers already got from GetClock.
 */
#include "platform/time/Clock.h"

#include <sys/time.h>
#include <atomic>
#include <ctime>

#include "platform/time/TmFields.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    std::uint32_t TickCount() override {
        timespec ts{};
        // The monotonic clock does not jump when someone sets the wall time, so intervals stay
        // right.
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
        // Dropping the high bits gives the wrap, after about 49.7 days.
        return static_cast<std::uint32_t>(ms);
    }

    SystemTime LocalNow() override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::tm tm{};
        localtime_r(&tv.tv_sec, &tm);
        return SystemTimeFromTm(tm, static_cast<int>(tv.tv_usec / 1000));
    }

    SystemTime UtcNow() override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::tm tm{};
        gmtime_r(&tv.tv_sec, &tm);
        return SystemTimeFromTm(tm, static_cast<int>(tv.tv_usec / 1000));
    }
};

SystemClock systemClock;
std::atomic<Clock*> current{&systemClock};

}  // namespace

Clock& GetClock() { return *current.load(); }

void SetClock(Clock* clock) { current.store(clock ? clock : &systemClock); }

}  // namespace platform
