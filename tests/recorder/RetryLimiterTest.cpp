#include <gtest/gtest.h>

#include "recorder/inet/RetryLimiter.h"
#include "tests/support/ManualClock.h"

namespace {

class RetryLimiterTest : public ::testing::Test {
protected:
    // Asks after failures at the given seconds from now, setting Count back to 0 each time when
    // `reset`, as the comment receiver does after every connection.
    std::vector<bool> Answers(std::initializer_list<int> seconds, bool reset) {
        std::vector<bool> answers;
        const int start = clock.utc.Minute * 60 + clock.utc.Second;
        for (int s : seconds) {
            clock.utc.Minute = (start + s) / 60;
            clock.utc.Second = (start + s) % 60;
            if (reset) limiter.Count = 0;
            answers.push_back(limiter.Allow());
        }
        return answers;
    }

    ManualClock clock;
    RetryLimiter limiter;
};

TEST_F(RetryLimiterTest, AllowsTwoRetriesPerRunOfFailures) {
    EXPECT_EQ(Answers({0, 1000, 2000, 3000}, false), (std::vector<bool>{true, true, false, false}));
}

TEST_F(RetryLimiterTest, RefusesTheFourthFailureWithinAMinute) {
    EXPECT_EQ(Answers({0, 1, 2, 60}, true), (std::vector<bool>{true, true, true, false}));
}

TEST_F(RetryLimiterTest, FailuresSpreadOverMoreThanAMinuteGoOn) {
    EXPECT_EQ(Answers({0, 30, 50, 61, 122, 183}, true), (std::vector<bool>(6, true)));
    EXPECT_EQ(limiter.FailureTimes.size(), 4u) << "only the last four are kept";
}

}  // namespace
