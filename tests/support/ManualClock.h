#pragma once

#include <chrono>

#include "platform/time/Clock.h"

// A clock that stands still until a test moves it; installed for the fixture's lifetime.
class ManualClock : public platform::Clock {
public:
    ManualClock();
    ~ManualClock() override;

    std::uint32_t TickCount() override { return tick; }
    platform::SystemTime LocalNow() override { return local; }
    platform::SystemTime UtcNow() override { return utc; }

    // Moves every reading on by `time`: the tick count and both calendar times.
    void Advance(std::chrono::milliseconds time);

    std::uint32_t tick = 0;
    platform::SystemTime local{2015, 2, 0, 1, 9, 30, 5, 499};
    platform::SystemTime utc{2015, 2, 0, 1, 0, 30, 5, 499};
};
