/*
 * Converts between the VCL's floating-point date-time, calendar fields and text. Decoding goes
 * through SplitValue, which rounds to whole milliseconds, so the date, the time and the
 * millisecond count agree about which day a value belongs to. Encoding validates the fields first
 * and throws EConvertError. The text functions build on the decoders.
 */
#include "platform/vcl/DateTime.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/time/Calendar.h"
#include "platform/vcl/Exception.h"

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86400000;
// Day 0 of TDateTime in the calendar's count from 1970-01-01.
constexpr std::int64_t kDateTimeEpochDays = -25569;
// Far beyond 9999-12-31; keeps the arithmetic defined for any double a caller hands in.
constexpr double kLargestDays = 1e9;

// The time part is never negative, also for values before day 0, because their fraction runs
// forward.
struct Split {
    std::int64_t days;  // since 1970-01-01
    std::int64_t millisecondOfDay;
};

Split SplitValue(double value) {
    // NaN and the infinities count as day 0, since they have no whole part to convert.
    if (!std::isfinite(value)) value = 0;
    // The clamp must come before the cast: converting a double outside the integer's range is
    // undefined. It also keeps the decoded year within an int.
    value = std::fmax(-kLargestDays, std::fmin(kLargestDays, value));
    const double whole = std::trunc(value);
    auto days = static_cast<std::int64_t>(whole);
    // The sign is dropped from the fraction, so -1.25 gives day -1 and 21600000 ms, which is
    // 06:00.
    auto milliseconds = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMillisecondsPerDay));
    // Rounding can reach a full day: 0.999999999 gives 86400000 ms, which becomes midnight of day
    // 1 rather than hour 24.
    if (milliseconds >= kMillisecondsPerDay) {
        milliseconds -= kMillisecondsPerDay;
        days += value < 0 ? -1 : 1;
    }
    return {days + kDateTimeEpochDays, milliseconds};
}

bool IsValidTime(int hour, int minute, int second, int milliseconds) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && milliseconds >= 0 &&
           milliseconds < 1000;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || !platform::IsValidDate(year, month, day)) {
        throw EConvertError("Invalid argument to date encode");
    }
    // Moves the origin from 1970 to 1899-12-30, so 1970-01-01 encodes as 25569.
    return static_cast<double>(platform::DaysFromCivil(year, month, day) - kDateTimeEpochDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int milliseconds) {
    if (!IsValidTime(hour, minute, second, milliseconds)) throw EConvertError("Invalid argument to time encode");
    // The long long factor keeps the sum in 64 bits; 06:00 is 21600000 ms and encodes as 0.25.
    const std::int64_t total = ((hour * 60LL + minute) * 60 + second) * 1000 + milliseconds;
    return static_cast<double>(total) / kMillisecondsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const platform::CivilDate date = platform::CivilFromDays(SplitValue(value).days);
    year = static_cast<int>(date.Year);
    month = date.Month;
    day = date.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& milliseconds) {
    const std::int64_t ms = SplitValue(value).millisecondOfDay;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    milliseconds = static_cast<int>(ms % 1000);
}

std::int64_t DateTimeToMilliseconds(TDateTime value) {
    const Split split = SplitValue(value);
    // Adding the time to the signed day gives a true time line: -1.25 becomes -86400000 + 21600000
    // = -64800000, which is 18 hours before day 0. Scaling the double directly would give 30
    // hours.
    return (split.days - kDateTimeEpochDays) * kMillisecondsPerDay + split.millisecondOfDay;
}

platform::SystemTime DateTimeToSystemTime(TDateTime value) {
    platform::SystemTime time;
    DecodeDate(value, time.Year, time.Month, time.Day);
    DecodeTime(value, time.Hour, time.Minute, time.Second, time.Milliseconds);
    time.DayOfWeek = platform::DayOfWeekFromDays(SplitValue(value).days);
    return time;
}

TDateTime SystemTimeToDateTime(const platform::SystemTime& time) {
    const double date = EncodeDate(time.Year, time.Month, time.Day);
    const double timeOfDay = EncodeTime(time.Hour, time.Minute, time.Second, time.Milliseconds);
    // Before day 0 the time is subtracted, so that it extends the fraction away from zero:
    // 1899-12-29 06:00 is -1 - 0.25 = -1.25, the form SplitValue reads back.
    return date >= 0 ? date + timeOfDay : date - timeOfDay;
}

TDateTime Now() { return SystemTimeToDateTime(platform::GetClock().LocalNow()); }

AnsiString DateTimeToStr(TDateTime value) {
    int hour, minute, second, milliseconds;
    DecodeTime(value, hour, minute, second, milliseconds);
    // Tested after rounding to milliseconds; half a second past midnight still prints its time, as
    // "0:00:00".
    if (hour == 0 && minute == 0 && second == 0 && milliseconds == 0) return FormatDateTime("yyyy/mm/dd", value);
    return FormatDateTime("yyyy/mm/dd h:nn:ss", value);
}

AnsiString FormatDateTime(std::string_view format, TDateTime value) {
    int year, month, day, hour, minute, second, milliseconds;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, milliseconds);
    AnsiString text;
    // Pads with zeros up to the width but never shortens: 5 at width 2 gives "05".
    const auto number = [&](int n, std::size_t width) {
        std::string digits = std::to_string(n);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        text += digits;
    };
    bool afterHour = false;  // "m" right after an hour counts minutes
    for (std::size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        // Measures the run of one letter, ignoring case, because its length selects the field's
        // width.
        std::size_t run = 1;
        while (i + run < format.size() &&
               std::tolower(static_cast<unsigned char>(format[i + run])) == static_cast<unsigned char>(c)) {
            ++run;
        }
        switch (c) {
        // Three or more letters give the four-digit year; fewer give its last two digits, so 2011
        // prints as "11".
        case 'y': number(run >= 3 ? year : year % 100, run >= 3 ? 4 : 2); break;
        case 'm': number(afterHour ? minute : month, run >= 2 ? 2 : 1); break;
        case 'd': number(day, run >= 2 ? 2 : 1); break;
        case 'h': number(hour, run >= 2 ? 2 : 1); break;
        case 'n': number(minute, run >= 2 ? 2 : 1); break;
        case 's': number(second, run >= 2 ? 2 : 1); break;
        case '"': {
            const std::size_t end = format.find('"', i + 1);
            // A missing closing quote makes the rest of the format literal text.
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            text.append(format.substr(i + 1, stop - i - 1));
            i = stop == format.size() ? stop : stop + 1;
            continue;
        }
        default:
            // Literals are copied from the format itself, keeping their case. The continue skips
            // the update of afterHour, so in "hh:mm" the colon does not stop "mm" from meaning
            // minutes.
            text.append(format.substr(i, run));
            i += run;
            continue;
        }
        // Any other field ends the hour's effect: in "h:nn mm" the "mm" is the month again.
        afterHour = c == 'h';
        i += run;
    }
    return text;
}
