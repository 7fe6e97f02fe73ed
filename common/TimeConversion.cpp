/*
 * Converts through SystemTime and the platform's zone functions, with one shared helper that turns
 * an unusable result into nullopt. The two zone conversions raise on that, while the file time
 * conversion answers 0.
 */
#include "common/TimeConversion.h"

#include <optional>

#include "platform/time/TimeZone.h"
#include "platform/vcl/Exception.h"

namespace {

// TDateTime ends with the year 9999; the zone conversions reach further.
std::optional<TDateTime> ToDateTime(const std::optional<platform::SystemTime>& time) {
    if (!time || time->Year > 9999) return std::nullopt;
    return SystemTimeToDateTime(*time);
}

}  // namespace

TDateTime UtcToLocal(TDateTime utc) {
    const auto local = ToDateTime(platform::UtcToLocalTime(DateTimeToSystemTime(utc)));
    if (!local) throw Exception("UTCをローカル時刻に変換出来ません。");
    return *local;
}

TDateTime LocalToUtc(TDateTime local) {
    const auto utc = ToDateTime(platform::LocalToUtcTime(DateTimeToSystemTime(local)));
    if (!utc) throw Exception("ローカル時刻をUTCに変換出来ません。");
    return *utc;
}

TDateTime UnixTimeToDateTime(std::int64_t seconds) {
    // The day is the unit, so 43200 seconds give 25569.5, noon on 1970-01-01; negative seconds
    // give earlier moments.
    return EncodeDate(1970, 1, 1) + static_cast<double>(seconds) / 86400.0;
}

TDateTime FileTimeToLocalDateTime(const FILETIME& time) {
    // Zero is itself a valid file time, the start of 1601, so it needs its own test.
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0) return 0.0;
    return ToDateTime(platform::UtcToLocalTime(platform::FileTimeToSystemTime(time))).value_or(0.0);
}
