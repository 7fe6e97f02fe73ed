/*
 * Converts between calendar dates and a signed day count by integer arithmetic alone. Both
 * directions use years that begin on 1 March, so that the leap day comes last, and eras of 400
 * years, which have 146097 days each. DaysFromCivil does not check its arguments; IsValidDate is
 * the separate check.
 */
#include "platform/time/Calendar.h"

namespace platform {

// After H. Hinnant's civil-date algorithms: exact for every day the 64-bit count can hold.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives -400 / 400 = era -1.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<std::int64_t>(year - era * 400);
    // Days before the month, counted from March: April is month 1, and (153 + 2) / 5 = 31.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing; the era's last day, 146096, gives 145999 / 365 =
    // 399, not 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.Day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.Month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.Year = yearOfEra + era * 400 + (date.Month <= 2);
    return date;
}

bool IsValidDate(std::int64_t year, int month, int day) {
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap);
}

int DayOfWeekFromDays(std::int64_t days) {
    const std::int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
    // The remainder keeps the sign of its dividend: day -5 gives -1, which becomes 6, a Saturday.
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

}  // namespace platform
