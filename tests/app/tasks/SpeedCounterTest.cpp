/*
 * Drives a TSpeedCounter with a clock set by hand and checks the speed as a number and as text.
 * StartAt makes the first count, which only opens a sample; each Sample call then moves the clock
 * and adds bytes. A sample closes once it has lasted 500 ms, and the speed is the bytes of the
 * closed samples over the time from the start of the oldest one until now.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app/tasks/SpeedCounter.h"
#include "tests/support/ManualClock.h"

namespace {

class SpeedCounterTest : public ::testing::Test {
protected:
    // Starts the open sample at `tick`.
    void StartAt(std::uint32_t tick) {
        clock.tick = tick;
        // The large count would stand out in every result if the first bytes were counted.
        counter.AddBytes(999999);
    }
    // Closes one sample of `bytes` after `milliseconds`.
    void Sample(std::uint64_t bytes, std::uint32_t milliseconds) {
        clock.tick += milliseconds;
        counter.AddBytes(bytes);
    }

    // Declared before the counter, so it is constructed first and destroyed last.
    ManualClock clock;
    TSpeedCounter counter{30};
};

TEST_F(SpeedCounterTest, TheFirstCountOnlyStarts) {
    StartAt(1000);
    EXPECT_EQ(counter.GetSpeed(), 0);
    Sample(2000, 1000);
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 2000) << "the first count's bytes are not counted";

    counter.Reset();
    StartAt(5000);
    Sample(3000, 1000);
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 3000);
}

TEST_F(SpeedCounterTest, NothingBeforeTheFirstSampleCloses) {
    StartAt(1000);
    Sample(5000, 499);
    EXPECT_EQ(counter.GetSpeed(), 0);
    EXPECT_EQ(counter.GetSpeedText(), L"0B/s");
    // 5000 bytes over 0.5 s make 10000 bytes per second.
    Sample(0, 1);  // 500 ms: the sample closes with what it counted
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 10000);
}

TEST_F(SpeedCounterTest, Texts) {
    // The unit changes only above the limit: 1024 is still shown in B and 1025 in KB. KB values
    // are cut, so 2047 gives 1KB; MB has two decimals and is the largest unit.
    const std::pair<std::uint64_t, const wchar_t*> cases[] = {
        {0, L"0B/s"},           {1023, L"1023B/s"},     {1024, L"1024B/s"},
        {1025, L"1KB/s"},       {2047, L"1KB/s"},       {1048576, L"1024KB/s"},
        {1048577, L"1.00MB/s"}, {1572864, L"1.50MB/s"}, {10737418240ULL, L"10240.00MB/s"},
    };
    for (const auto& [bytesPerSecond, text] : cases) {
        counter.Reset();
        StartAt(1000);
        Sample(bytesPerSecond, 1000);
        EXPECT_EQ(counter.GetSpeedText(), text) << bytesPerSecond;
    }
}

TEST_F(SpeedCounterTest, TheWindowKeepsTheLatestSamples) {
    StartAt(1000);
    Sample(1000000, 1000);
    for (int i = 0; i < 29; ++i) Sample(1000, 1000);
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), (1000000 + 29 * 1000) / 30.0);
    Sample(1000, 1000);  // the 31st sample pushes out the first
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 1000) << "measured from the start of the second sample";
}

TEST_F(SpeedCounterTest, TheSpeedFallsWhileNothingArrives) {
    StartAt(1000);
    Sample(4000, 1000);
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 4000);
    Sample(1000000, 100);  // counted in the open sample only
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 4000 / 1.1);
    clock.tick += 900;
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 2000);
}

TEST_F(SpeedCounterTest, ATickCountThatWrappedStartsAgain) {
    StartAt(0xFFFFFC18);  // 1000 ms before the wrap
    Sample(5000, 500);
    EXPECT_GT(counter.GetSpeed(), 0);
    // The tick goes from 0xFFFFFE0C past zero to 500. This count acts as a new first count, so its
    // 7000 bytes are dropped and the next 3000 are measured over 1 s.
    Sample(7000, 1000);  // now below the sample's start
    EXPECT_EQ(counter.GetSpeed(), 0) << "the samples are forgotten";
    Sample(3000, 1000);
    EXPECT_DOUBLE_EQ(counter.GetSpeed(), 3000) << "the count after the wrap is not kept";
}

}  // namespace
