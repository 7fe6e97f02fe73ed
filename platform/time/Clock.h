#pragma once

#include <cstdint>

// The clocks every part of the program reads, behind one seam so that tests can set the time.
namespace platform {

// A calendar time split into fields, as the program's formats and time conversions use it.
struct SystemTime {
    int Year = 0;
    int Month = 0;      // 1..12
    int DayOfWeek = 0;  // 0 = Sunday
    int Day = 0;        // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Milliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps around after 2^32 like the system tick count.
    virtual std::uint32_t TickCount() = 0;
    virtual SystemTime LocalNow() = 0;
    virtual SystemTime UtcNow() = 0;
};

// The clock in use: the system's, unless a test installed another.
Clock& GetClock();

// Installs `clock` (not owned) for the whole process; nullptr restores the system clock.
void SetClock(Clock* clock);

}  // namespace platform
