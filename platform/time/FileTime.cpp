/*
 * Converts between 100-nanosecond ticks since 1601, Unix times and calendar fields. The
 * conversions into FILETIME compute in signed 64-bit ticks with overflow checks, and a failed
 * check or a negative result becomes the all-zero "no time". The way back splits the ticks into
 * whole days, which the calendar functions turn into a date, and a rest for the time of day.
 */
#include "platform/time/FileTime.h"

#include <optional>

#include "platform/time/Calendar.h"

namespace platform {
namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
// 1601-01-01 in the calendar's count of days from 1970-01-01.
constexpr std::int64_t kFileTimeEpochDays = -134774;

// The sign must be tested before the cast, which would turn a time before 1601 into a huge
// unsigned count.
FILETIME FromSignedTicks(std::int64_t ticks) {
    return ticks < 0 ? FILETIME{} : FileTimeFromTicks(static_cast<std::uint64_t>(ticks));
}

// `value` times `factor` plus `addend`, or nothing when that passes the 64-bit range: a date from
// outside (a cached answer's header) can name any year.
std::optional<std::int64_t> CheckedTicks(std::int64_t value, std::int64_t factor, std::int64_t addend) {
    std::int64_t product = 0;
    std::int64_t sum = 0;
    // The product must fit by itself, even where a negative addend would bring the sum back into
    // range.
    if (__builtin_mul_overflow(value, factor, &product) || __builtin_add_overflow(product, addend, &sum)) {
        return std::nullopt;
    }
    return sum;
}

}  // namespace

std::uint64_t FileTimeTicks(const FILETIME& time) {
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

FILETIME FileTimeFromTicks(std::uint64_t ticks) {
    // The first cast keeps the low 32 bits, the reverse of the shift in FileTimeTicks.
    return FILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    std::int64_t sinceEpoch = 0;
    // Subtracting the negative epoch adds 11644473600 seconds, so Unix time 0 becomes
    // 116444736000000000 ticks.
    if (__builtin_sub_overflow(seconds, kFileTimeEpochDays * 86400, &sinceEpoch)) return FILETIME{};
    const std::optional<std::int64_t> ticks = CheckedTicks(sinceEpoch, kTicksPerSecond, nanoseconds / 100);
    return ticks ? FromSignedTicks(*ticks) : FILETIME{};
}

// Zero gets no special treatment here: "no time" comes out as 1601-01-01 00:00, so a caller who
// cares must test for it first.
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
    // Rebases the count to 1601: 1970-01-01 is day 0 in the calendar and day 134774 here.
    const std::int64_t days = DaysFromCivil(time.Year, time.Month, time.Day) - kFileTimeEpochDays;
    const std::int64_t seconds = (time.Hour * 60LL + time.Minute) * 60 + time.Second;
    // The time fields are summed without a range check, so hour 24 carries into midnight of the
    // next day.
    const std::optional<std::int64_t> ticks =
        CheckedTicks(days, kTicksPerDay, seconds * kTicksPerSecond + time.Milliseconds * kTicksPerMillisecond);
    return ticks ? FromSignedTicks(*ticks) : FILETIME{};
}

}  // namespace platform
