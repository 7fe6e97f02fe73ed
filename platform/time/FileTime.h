#pragma once

#include <cstdint>

#include "platform/time/Clock.h"

// A point in time as the file system reports it: 100-nanosecond intervals since 1601-01-01 UTC,
// split into two halves as the program's code reads them. Both halves zero means "no time";
// every real time, 1970-01-01 included, is non-zero.
struct FILETIME {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

namespace platform {

std::uint64_t FileTimeTicks(const FILETIME& time);
FILETIME FileTimeFromTicks(std::uint64_t ticks);

// From seconds and nanoseconds since 1970-01-01 UTC; a time before 1601, or one past the file
// time's range (after the year 30828), gives "no time".
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);

// The calendar fields of the same instant, no zone applied (milliseconds rounded down).
SystemTime FileTimeToSystemTime(const FILETIME& time);
// The fields read as they are, whatever zone they were meant in; a date before 1601 or past the
// file time's range gives "no time".
FILETIME SystemTimeToFileTime(const SystemTime& time);

}  // namespace platform
