/*
 * Counts seconds straight from the calendar fields, without any time zone; milliseconds are
 * dropped and fields are not checked.
 */
#include "platform/time/UnixTime.h"

#include "platform/time/Calendar.h"

namespace platform {

std::int64_t UnixTime(const SystemTime& utc) {
    return DaysFromCivil(utc.Year, utc.Month, utc.Day) * 86400 + utc.Hour * 3600 + utc.Minute * 60 + utc.Second;
}

std::int64_t UnixTimeNow() { return UnixTime(GetClock().UtcNow()); }

}  // namespace platform
