/*
 * Copies fields between two conventions: std::tm counts years from 1900 and months from 0, so
 * March 2011 is tm_year 111 and tm_mon 2. Nothing is range-checked, and TmFromSystemTime leaves
 * out the weekday and milliseconds.
 */
#include "platform/time/TmFields.h"

namespace platform {

SystemTime SystemTimeFromTm(const std::tm& tm, int milliseconds) {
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

std::tm TmFromSystemTime(const SystemTime& time) {
    std::tm tm{};
    tm.tm_year = time.Year - 1900;
    tm.tm_mon = time.Month - 1;
    tm.tm_mday = time.Day;
    tm.tm_hour = time.Hour;
    tm.tm_min = time.Minute;
    tm.tm_sec = time.Second;
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace platform
