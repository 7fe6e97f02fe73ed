/*
 * Moves calendar fields between UTC and local time by way of a Unix time and the C library's zone
 * functions. Fields are checked before the conversion and again after it, because the offset can
 * push a time out of the supported years: 30827-12-31 23:00 UTC is already 30828 in a zone nine
 * hours ahead.
 */
#include "platform/time/TimeZone.h"

#include <ctime>

#include "platform/time/Calendar.h"
#include "platform/time/TmFields.h"
#include "platform/time/UnixTime.h"

namespace platform {
namespace {

// DayOfWeek is not looked at; the results take theirs from the C library.
bool IsConvertible(const SystemTime& t) {
    return t.Year >= 1601 && t.Year <= 30827 && IsValidDate(t.Year, t.Month, t.Day) && t.Hour >= 0 && t.Hour < 24 &&
           t.Minute >= 0 && t.Minute < 60 && t.Second >= 0 && t.Second < 60 && t.Milliseconds >= 0 &&
           t.Milliseconds < 1000;
}

std::optional<SystemTime> Checked(const SystemTime& time) {
    if (!IsConvertible(time)) return std::nullopt;
    return time;
}

}  // namespace

std::optional<SystemTime> UtcToLocalTime(const SystemTime& utc) {
    if (!IsConvertible(utc)) return std::nullopt;
    tzset();  // follow a TZ that changed since the last conversion
    const std::time_t seconds = UnixTime(utc);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    // std::tm has no milliseconds, so they are carried around the conversion.
    return Checked(SystemTimeFromTm(local, utc.Milliseconds));
}

std::optional<SystemTime> LocalToUtcTime(const SystemTime& local) {
    if (!IsConvertible(local)) return std::nullopt;
    std::tm tm = TmFromSystemTime(local);
    tm.tm_wday = -1;  // mktime sets it only on success; -1 is also a valid result time
    const std::time_t seconds = std::mktime(&tm);
    if (tm.tm_wday < 0) return std::nullopt;
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return std::nullopt;
    return Checked(SystemTimeFromTm(utc, local.Milliseconds));
}

}  // namespace platform
