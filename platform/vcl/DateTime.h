#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/AnsiString.h"
#include "platform/time/Clock.h"

// The VCL's date-time value: days since 1899-12-30 00:00, the fraction being the time of day, in
// whatever zone the caller means (the program's values are local unless a name says UTC). Before
// that day the integral part counts back and the fraction still runs forward (-1.25 is
// 1899-12-29 06:00).
class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr TDateTime(double value) : Val(value) {}
    constexpr operator double() const { return Val; }

    double Val = 0;
};

// Raise EConvertError for a date the calendar lacks (years 1 to 9999) or a time outside the day.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int milliseconds);

// The parts of a value, the time rounded to the nearest millisecond.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& milliseconds);

// The value as a whole count of milliseconds from day 0 on one time line, so that two points in
// time compare and subtract exactly (differences of the doubles can miss by a rounding step).
std::int64_t DateTimeToMilliseconds(TDateTime value);

platform::SystemTime DateTimeToSystemTime(TDateTime value);
// Raises EConvertError for fields that name no date or time.
TDateTime SystemTimeToDateTime(const platform::SystemTime& time);

// The local date and time of the program's clock.
TDateTime Now();

// The VCL's date-and-time text with the Japanese defaults, whatever the user's locale: the short
// date "yyyy/mm/dd", a space and the long time "h:nn:ss"; the time is left out when it is exactly
// midnight ("2011/03/05", "2011/03/05 9:05:03").
AnsiString DateTimeToStr(TDateTime value);
// The value by a VCL format: "yyyy" or "yy", "m" or "mm" (minutes right after an hour), "d" or
// "dd", "h" or "hh", "n" or "nn", "s" or "ss"; other characters, and text in double quotes, as they
// stand. The program uses "yyyy/mm/dd hh:nn:ss" and "yyyy/mm/dd".
AnsiString FormatDateTime(std::string_view format, TDateTime value);
