/*
 * Checks the conversions between UTC, local time, Unix time and file times under fixed time zones.
 * Each test picks its zone first, builds values with At and compares them through Text, which
 * shows milliseconds, so a rounding slip becomes visible.
 */
#include <gtest/gtest.h>

#include <optional>

#include "common/TimeConversion.h"
#include "platform/text/Format.h"
#include "platform/vcl/Exception.h"
#include "tests/support/TimeZoneScope.h"

namespace {

// Runs the test in one time zone and restores the machine's afterwards.
class TimeConversionTest : public testing::Test {
protected:
    void UseZone(const char* zone) {
        // The earlier scope ends before the next begins, so the new one finds the machine's zone
        // to restore, not the previous test zone.
        zone_.reset();
        zone_.emplace(zone);
    }

private:
    std::optional<TimeZoneScope> zone_;
};

TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms) {
    // A TDateTime counts days from 1899-12-30 with the time as a fraction, so the two parts can
    // simply be added from that day on.
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, ms);
}

std::string Text(TDateTime value) {
    const platform::SystemTime t = DateTimeToSystemTime(value);
    return platform::Format("%04d-%02d-%02d %02d:%02d:%02d.%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second,
                            t.Milliseconds);
}

TEST_F(TimeConversionTest, TokyoIsNineHoursAhead) {
    UseZone("Asia/Tokyo");
    EXPECT_EQ(Text(UtcToLocal(At(2009, 7, 1, 15, 0, 0, 123))), "2009-07-02 00:00:00.123");
    // Nine hours back from the morning of 1 January also changes the day, month and year.
    EXPECT_EQ(Text(LocalToUtc(At(2009, 1, 1, 8, 59, 59, 999))), "2008-12-31 23:59:59.999");
}

TEST_F(TimeConversionTest, BerlinFollowsSummerTimeOfTheDateConverted) {
    UseZone("Europe/Berlin");
    EXPECT_EQ(Text(UtcToLocal(At(2009, 1, 15, 10, 0, 0, 456))), "2009-01-15 11:00:00.456");
    // The same UTC hour gives 11:00 in January and 12:00 in July, so the offset must come from the
    // converted date, not from today's.
    EXPECT_EQ(Text(UtcToLocal(At(2009, 7, 15, 10, 0, 0, 456))), "2009-07-15 12:00:00.456");
    EXPECT_EQ(Text(LocalToUtc(At(2009, 7, 15, 12, 0, 0, 7))), "2009-07-15 10:00:00.007");
    // Clocks went from 2:00 to 3:00 on 29 March and from 3:00 to 2:00 on 25 October. The hour
    // between is missing or doubled, so these times lie just outside it.
    for (const TDateTime local :
         {At(2009, 3, 29, 1, 59, 0, 0), At(2009, 3, 29, 3, 0, 0, 1), At(2009, 10, 25, 3, 0, 0, 0)}) {
        EXPECT_EQ(Text(UtcToLocal(LocalToUtc(local))), Text(local)) << "round trip outside the changed hours";
    }
    const FILETIME summer = platform::SystemTimeToFileTime(DateTimeToSystemTime(At(2009, 7, 15, 10, 0, 0, 250)));
    EXPECT_EQ(Text(FileTimeToLocalDateTime(summer)), "2009-07-15 12:00:00.250");
}

TEST_F(TimeConversionTest, OutOfRangeValuesRaise) {
    UseZone("Europe/Berlin");
    try {
        UtcToLocal(EncodeDate(1500, 1, 1));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "UTCをローカル時刻に変換出来ません。");
    }
    try {
        // The last day before 1601, where file times begin.
        LocalToUtc(EncodeDate(1600, 12, 31));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "ローカル時刻をUTCに変換出来ません。");
    }
}

TEST_F(TimeConversionTest, UnixAndFileTimes) {
    UseZone("UTC");
    EXPECT_EQ(UnixTimeToDateTime(0).Val, 25569.0);
    EXPECT_EQ(UnixTimeToDateTime(86400).Val, 25570.0);
    // Minus 90000 seconds is 25 hours before 1970, so the count must also work backwards over
    // midnight.
    EXPECT_EQ(Text(UnixTimeToDateTime(-86400 - 3600)), "1969-12-30 23:00:00.000");
    EXPECT_EQ(FileTimeToLocalDateTime(FILETIME{}).Val, 0.0) << "a zero file time is no date";
    EXPECT_EQ(FileTimeToLocalDateTime(platform::FileTimeFromUnix(0, 0)).Val, 25569.0) << "1970 is a date like any";
}

}  // namespace
