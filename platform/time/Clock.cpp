#include "platform/time/Clock.h"

#include <atomic>
#include <ctime>
#include <sys/time.h>

namespace platform {
namespace {

SystemTime FromTm(const std::tm& tm, int milliseconds) {
    SystemTime t;
    t.Year = tm.tm_year + 1900;
    t.Month = tm.tm_mon + 1;
    t.DayOfWeek = tm.tm_wday;
    t.Day = tm.tm_mday;
    t.Hour = tm.tm_hour;
    t.Minute = tm.tm_min;
    t.Second = tm.tm_sec;
    t.Milliseconds = milliseconds;
    return t;
}

class SystemClock final : public Clock {
public:
    std::uint32_t TickCount() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
        return static_cast<std::uint32_t>(ms);
    }

    SystemTime LocalNow() override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::tm tm{};
        localtime_r(&tv.tv_sec, &tm);
        return FromTm(tm, static_cast<int>(tv.tv_usec / 1000));
    }

    SystemTime UtcNow() override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::tm tm{};
        gmtime_r(&tv.tv_sec, &tm);
        return FromTm(tm, static_cast<int>(tv.tv_usec / 1000));
    }
};

SystemClock systemClock;
std::atomic<Clock*> current{&systemClock};

}  // namespace

Clock& GetClock() { return *current.load(); }

void SetClock(Clock* clock) { current.store(clock ? clock : &systemClock); }

}  // namespace platform
