#pragma once

#include <cstdint>

#include "platform/time/Clock.h"

// Seconds since 1970-01-01 00:00 UTC, the count the C runtime's time functions answer.
namespace platform {

std::int64_t UnixTime(const SystemTime& utc);

// The current time of the clock in use (Clock.h), so tests can move it.
std::int64_t UnixTimeNow();

}  // namespace platform
