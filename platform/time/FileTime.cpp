#include "platform/time/FileTime.h"

#include "platform/time/Calendar.h"

namespace platform {
namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
// 1601-01-01 in the calendar's count of days from 1970-01-01.
constexpr std::int64_t kFileTimeEpochDays = -134774;

FILETIME FromSignedTicks(std::int64_t ticks) {
    return ticks < 0 ? FILETIME{} : FileTimeFromTicks(static_cast<std::uint64_t>(ticks));
}

}  // namespace

std::uint64_t FileTimeTicks(const FILETIME& time) {
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

FILETIME FileTimeFromTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    return FromSignedTicks((seconds - kFileTimeEpochDays * 86400) * kTicksPerSecond + nanoseconds / 100);
}

SystemTime FileTimeToSystemTime(const FILETIME& time) {
    const std::uint64_t ticks = FileTimeTicks(time);
    const std::int64_t days = static_cast<std::int64_t>(ticks / kTicksPerDay) + kFileTimeEpochDays;
    const auto ofDay = static_cast<std::int64_t>(ticks % kTicksPerDay);
    const CivilDate date = CivilFromDays(days);
    SystemTime t;
    t.Year = static_cast<int>(date.Year);
    t.Month = date.Month;
    t.Day = date.Day;
    t.DayOfWeek = DayOfWeekFromDays(days);
    t.Hour = static_cast<int>(ofDay / (kTicksPerSecond * 3600));
    t.Minute = static_cast<int>(ofDay / (kTicksPerSecond * 60) % 60);
    t.Second = static_cast<int>(ofDay / kTicksPerSecond % 60);
    t.Milliseconds = static_cast<int>(ofDay / kTicksPerMillisecond % 1000);
    return t;
}

FILETIME SystemTimeToFileTime(const SystemTime& time) {
    const std::int64_t days = DaysFromCivil(time.Year, time.Month, time.Day) - kFileTimeEpochDays;
    const std::int64_t seconds = (time.Hour * 60LL + time.Minute) * 60 + time.Second;
    return FromSignedTicks(days * kTicksPerDay + seconds * kTicksPerSecond + time.Milliseconds * kTicksPerMillisecond);
}

}  // namespace platform
