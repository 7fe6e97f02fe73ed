#pragma once

#include <cstdint>

// Proleptic Gregorian day arithmetic shared by the date-time types. Days count from 1970-01-01.
namespace platform {

struct CivilDate {
    std::int64_t Year = 1970;
    int Month = 1;
    int Day = 1;
};

std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
CivilDate CivilFromDays(std::int64_t days);
bool IsValidDate(std::int64_t year, int month, int day);
// 0 = Sunday.
int DayOfWeekFromDays(std::int64_t days);

}  // namespace platform
