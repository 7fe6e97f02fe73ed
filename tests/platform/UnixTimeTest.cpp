/*
 * Pins the conversion of broken-down UTC times to Unix seconds, and that the current time is read
 * through the replaceable clock.
 */
#include <gtest/gtest.h>

#include "platform/time/UnixTime.h"
#include "tests/support/ManualClock.h"

using platform::SystemTime;
using platform::UnixTime;

namespace {

TEST(UnixTimeTest, CountsSecondsSince1970Utc) {
    // The third value is the day of the week with Sunday as 0, so Thursday, 1 January 1970, has 4.
    const std::pair<SystemTime, std::int64_t> cases[] = {
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 0},
        {{2000, 2, 2, 29, 23, 59, 59, 999}, 951868799},  // a leap day; milliseconds do not round up
        {{2038, 1, 2, 19, 3, 14, 8, 0}, 2147483648},     // past 32 bits
        {{1969, 12, 3, 31, 23, 59, 59, 0}, -1},
    };
    for (const auto& [time, seconds] : cases) EXPECT_EQ(UnixTime(time), seconds) << time.Year;
}

TEST(UnixTimeTest, NowFollowsTheClockInUse) {
    ManualClock clock;
    EXPECT_EQ(platform::UnixTimeNow(), 1422750605);  // the manual clock's 2015-02-01 00:30:05 UTC
    // One minute later must add exactly 60 seconds.
    clock.utc.Minute = 31;
    EXPECT_EQ(platform::UnixTimeNow(), 1422750665);
}

}  // namespace
