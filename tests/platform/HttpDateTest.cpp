/*
 * Pins ParseHttpDate to exact results: the accepted forms give seconds since 1970 in UTC, anything
 * else gives an empty optional.
 */
#include <gtest/gtest.h>

#include "platform/http/HttpDate.h"

namespace {

TEST(HttpDateTest, ReadsTheThreeFormsAndRefusesWhatIsNoDate) {
    // 1994-11-06 08:49:37 UTC, the example of RFC 9110 in all three forms.
    constexpr std::int64_t kExample = 784111777;
    for (const char* text :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
        EXPECT_EQ(platform::ParseHttpDate(text), kExample) << text;
    }
    EXPECT_EQ(platform::ParseHttpDate("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    // The epoch itself reads as 0, so failure needs nullopt, and a bare "0" is no date.
    for (const char* text : {"", "0", "-1", "soon"}) {
        EXPECT_EQ(platform::ParseHttpDate(text), std::nullopt) << text;
    }
}

}  // namespace
