#include "platform/time/TimeZone.h"

#include <ctime>

#include "platform/time/Calendar.h"

namespace platform {
namespace {

bool IsConvertible(const SystemTime& t) {
    return t.Year >= 1601 && t.Year <= 30827 && IsValidDate(t.Year, t.Month, t.Day) && t.Hour >= 0 && t.Hour < 24 &&
           t.Minute >= 0 && t.Minute < 60 && t.Second >= 0 && t.Second < 60 && t.Milliseconds >= 0 &&
           t.Milliseconds < 1000;
}

std::tm ToTm(const SystemTime& t) {
    std::tm tm{};
    tm.tm_year = t.Year - 1900;
    tm.tm_mon = t.Month - 1;
    tm.tm_mday = t.Day;
    tm.tm_hour = t.Hour;
    tm.tm_min = t.Minute;
    tm.tm_sec = t.Second;
    tm.tm_isdst = -1;
    return tm;
}

std::optional<SystemTime> FromTm(const std::tm& tm, int milliseconds) {
    SystemTime t;
    t.Year = tm.tm_year + 1900;
    t.Month = tm.tm_mon + 1;
    t.Day = tm.tm_mday;
    t.DayOfWeek = tm.tm_wday;
    t.Hour = tm.tm_hour;
    t.Minute = tm.tm_min;
    t.Second = tm.tm_sec;
    t.Milliseconds = milliseconds;
    if (!IsConvertible(t)) return std::nullopt;
    return t;
}

}  // namespace

std::optional<SystemTime> UtcToLocalTime(const SystemTime& utc) {
    if (!IsConvertible(utc)) return std::nullopt;
    tzset();  // follow a TZ that changed since the last conversion
    const std::time_t seconds = (DaysFromCivil(utc.Year, utc.Month, utc.Day) * 24 + utc.Hour) * 3600LL +
                                utc.Minute * 60LL + utc.Second;
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    return FromTm(local, utc.Milliseconds);
}

std::optional<SystemTime> LocalToUtcTime(const SystemTime& local) {
    if (!IsConvertible(local)) return std::nullopt;
    std::tm tm = ToTm(local);
    tm.tm_wday = -1;  // mktime sets it only on success; -1 is also a valid result time
    const std::time_t seconds = std::mktime(&tm);
    if (tm.tm_wday < 0) return std::nullopt;
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return std::nullopt;
    return FromTm(utc, local.Milliseconds);
}

}  // namespace platform
