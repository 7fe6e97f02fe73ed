/*
 * Checks the conversions between the program's forms of time: TDateTime, a number of days with the
 * time of day as its fraction, FILETIME, a count of 100-nanosecond ticks since 1601, and the
 * calendar fields of SystemTime. The edges tried are days before zero, midnight, impossible dates
 * and years out of range, and the texts made from a date are compared too. Several checks pack
 * fields into one number, such as 20091025, to compare them at once.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/time/FileTime.h"
#include "platform/vcl/DateTime.h"
#include "platform/vcl/Exception.h"
#include "tests/support/ManualClock.h"

namespace {

using platform::SystemTime;

// DayOfWeek is not set: the conversions take the date from the other fields and work the weekday
// out on the way back.
SystemTime Fields(int year, int month, int day, int hour, int minute, int second, int ms) {
    SystemTime t;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    t.Milliseconds = ms;
    return t;
}

TEST(DateTimeTest, DaysCountFromTheEndOf1899) {
    const struct {
        int year, month, day;
        double value;
    } cases[] = {
        {1899, 12, 30, 0},    {1899, 12, 29, -1}, {1900, 1, 1, 2},         {1970, 1, 1, 25569},
        {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day).Val, c.value) << c.year << "-" << c.month << "-" << c.day;
        int y, m, d;
        DecodeDate(c.value, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day) << c.value;
    }
}

TEST(DateTimeTest, ImpossibleDatesAndTimesRaise) {
    EXPECT_THROW(EncodeDate(2015, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2015, 13, 1), EConvertError);
    // Year 1 is the first that can be encoded, so year 0 is refused.
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(10, 75, 0, 0), EConvertError);
    EXPECT_THROW(SystemTimeToDateTime(Fields(2015, 2, 30, 0, 0, 0, 0)), EConvertError);
}

TEST(DateTimeTest, BeforeDayZeroTheTimeStillRunsForward) {
    int y, m, d, h, mi, s, ms;
    // The sign belongs to the whole days and the fraction still counts from midnight: -1.25 is day
    // -1, December 29, plus a quarter of a day, 06:00. Read as a plain number it would be 18:00 on
    // day -2.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(SystemTimeToDateTime(Fields(1899, 12, 29, 6, 0, 0, 0)).Val, -1.25);
}

TEST(DateTimeTest, MillisecondsSurviveTheRoundTrip) {
    const SystemTime t = Fields(2009, 10, 25, 23, 59, 59, 999);
    const SystemTime back = DateTimeToSystemTime(SystemTimeToDateTime(t));
    EXPECT_EQ(back.Year * 10000 + back.Month * 100 + back.Day, 20091025);
    EXPECT_EQ(back.Hour * 10000 + back.Minute * 100 + back.Second, 235959);
    EXPECT_EQ(back.Milliseconds, 999);
    EXPECT_EQ(back.DayOfWeek, 0) << "a Sunday";

    // A fraction a hair short of midnight rounds into the next day, not to hour 24.
    const SystemTime next = DateTimeToSystemTime(EncodeDate(2009, 10, 25) + 0.9999999999);
    // The fraction is 0.0000000001 of a day short of midnight, less than a hundredth of a
    // millisecond, so rounding has to carry into the date.
    EXPECT_EQ(next.Day, 26);
    EXPECT_EQ(next.Hour, 0);
}

TEST(DateTimeTest, MillisecondCountsMeasureExactDifferences) {
    const TDateTime due = EncodeDate(2015, 2, 1) + EncodeTime(10, 0, 0, 0);
    const TDateTime later = EncodeDate(2015, 2, 1) + EncodeTime(10, 1, 0, 0);
    // A minute is 1/1440 of a day, which a double cannot hold exactly. Whole milliseconds can be
    // subtracted and compared without an error.
    EXPECT_EQ(DateTimeToMilliseconds(later) - DateTimeToMilliseconds(due), 60000);
    EXPECT_EQ(DateTimeToMilliseconds(0), 0);
    EXPECT_EQ(DateTimeToMilliseconds(-1.25), -18 * 3600000) << "day -1 at 06:00 lies 18 hours before day 0";
    // Day 1 at one millisecond past midnight: 86400000 for the day, plus 1.
    EXPECT_EQ(DateTimeToMilliseconds(EncodeDate(1899, 12, 31) + EncodeTime(0, 0, 0, 1)), 86400001);
}

TEST(DateTimeTest, NowReadsTheProgramClock) {
    // Now takes its time from this object's local fields, so the result does not depend on when
    // the test runs.
    ManualClock clock;
    clock.local = Fields(2015, 2, 1, 9, 30, 5, 500);
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2015, 2, 1) + EncodeTime(9, 30, 5, 500));
}

TEST(DateTimeTest, DateTimeTextsUseTheJapaneseDefaults) {
    const std::pair<TDateTime, const char*> cases[] = {
        {EncodeDate(2011, 3, 5) + EncodeTime(9, 5, 3, 0), "2011/03/05 9:05:03"},
        {EncodeDate(2011, 3, 5) + EncodeTime(21, 0, 0, 0), "2011/03/05 21:00:00"},
        {EncodeDate(2011, 3, 5), "2011/03/05"},  // exactly midnight: the date alone
        {EncodeDate(2011, 3, 5) + EncodeTime(0, 0, 0, 1), "2011/03/05 0:00:00"},
        {0, "1899/12/30"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(DateTimeToStr(value), text) << text;
}

TEST(DateTimeTest, FormatPatterns) {
    const TDateTime value = EncodeDate(2012, 3, 4) + EncodeTime(7, 8, 9, 0);
    // The letters mm mean the month unless they follow an hour, so nn is the sure way to ask for
    // minutes. A single letter drops the leading zero, and quoted text is copied.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy/mm/dd hh:nn:ss", "2012/03/04 07:08:09"},
        {"yyyy/mm/dd", "2012/03/04"},
        {"hh:mm", "07:08"},  // minutes right after an hour
        {"yy/m/d h:n:s", "12/3/4 7:8:9"},
        {"\"at\" hh", "at 07"},
    };
    for (const auto& [format, text] : cases) EXPECT_EQ(FormatDateTime(format, value), text) << format;
}

TEST(FileTimeTest, TheUnixEpochIsARealTime) {
    const FILETIME epoch = platform::FileTimeFromUnix(0, 0);
    // From 1601 to 1970 there are 11644473600 seconds, each of ten million ticks.
    EXPECT_EQ(platform::FileTimeTicks(epoch), 116444736000000000ULL);
    const SystemTime t = platform::FileTimeToSystemTime(epoch);
    EXPECT_EQ(t.Year * 10000 + t.Month * 100 + t.Day, 19700101);

    // This is one second before 1601 begins. The tick count is unsigned, so an unchecked result
    // would wrap round to a huge time.
    EXPECT_EQ(platform::FileTimeTicks(platform::FileTimeFromUnix(-11644473601LL, 0)), 0u) << "before 1601: no time";
    const SystemTime fields = Fields(2008, 7, 6, 5, 4, 3, 210);
    const SystemTime back = platform::FileTimeToSystemTime(platform::SystemTimeToFileTime(fields));
    EXPECT_EQ(back.Year * 10000 + back.Month * 100 + back.Day, 20080706);
    EXPECT_EQ(back.Hour * 10000 + back.Minute * 100 + back.Second, 50403);
    EXPECT_EQ(back.Milliseconds, 210);
}

TEST(FileTimeTest, TimesPastTheFileTimesRangeAreNoTime) {
    // 9999-12-31 23:59:59 UTC, the last second of the last four-digit year.
    constexpr std::int64_t kLastOf9999 = 253402300799;
    const SystemTime last = platform::FileTimeToSystemTime(platform::FileTimeFromUnix(kLastOf9999, 0));
    EXPECT_EQ(last.Year * 10000 + last.Month * 100 + last.Day, 99991231);

    // A header's "Wed, 21 Oct 201570 00:00:00 GMT", and the ends of the seconds' range.
    const std::int64_t seconds[] = {6298792934400LL, INT64_MAX, INT64_MIN, 910692730085LL};
    for (const std::int64_t value : seconds) {
        EXPECT_EQ(platform::FileTimeTicks(platform::FileTimeFromUnix(value, 999999999)), 0u) << value;
    }
    // A signed 64-bit count of ticks runs out during the year 30828, so 30829 is the first year
    // wholly past it.
    for (const int year : {30829, 201570, INT32_MAX}) {
        EXPECT_EQ(platform::FileTimeTicks(platform::SystemTimeToFileTime(Fields(year, 10, 21, 0, 0, 0, 0))), 0u)
            << year;
    }
}

}  // namespace
