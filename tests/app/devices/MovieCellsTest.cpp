/*
 * Checks with tables of exact results how a playing time is worded and where a thumbnail is placed
 * in its cell.
 */
#include <gtest/gtest.h>

#include "app/devices/MovieCells.h"

namespace {

TEST(MovieCellsTest, PlayingTimeShowsHoursAndMinutesOnlyWhenThereAreAnyButAlwaysTheSeconds) {
    // Hours never turn into days, and a part that is zero is left out unless it is the seconds.
    // The largest 64-bit value is 5124095576030431 hours and 15 seconds.
    const struct {
        std::uint64_t seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"0秒"},
        {45, L"45秒"},
        {60, L"1分0秒"},
        {61, L"1分1秒"},
        {3600, L"1時間0秒"},
        {3601, L"1時間1秒"},
        {3661, L"1時間1分1秒"},
        {7200, L"2時間0秒"},
        {86400, L"24時間0秒"},
        {90061, L"25時間1分1秒"},
        {18446744073709551615u, L"5124095576030431時間15秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayingTimeText(c.seconds), c.text) << c.seconds;
}

TEST(MovieCellsTest, AThumbnailIsOnlyShrunkKeepsItsShapeAndSitsLeftAndCentredAfterTheIndent) {
    // For 160x120, the width gives 80x60, then the height 56 gives 74x56, rounded down; the top is
    // 100 + (60 - 56) / 2 = 102. Level 4 indents by 5 * 20 = 100, the whole width.
    const TThumbnailRect cell{10, 100, 100, 60};  // 80 wide after an indent of 20, 56 high inside
    const struct {
        const char* name;
        unsigned level;
        int width;
        int height;
        TThumbnailRect at;
    } cases[] = {
        {"small stays small", 0, 40, 30, {30, 115, 40, 30}},
        {"wide to the width", 0, 160, 60, {30, 115, 80, 30}},
        {"tall to the height", 0, 28, 112, {30, 102, 14, 56}},
        {"both, width first", 0, 160, 120, {30, 102, 74, 56}},
        {"exactly the room", 0, 80, 56, {30, 102, 80, 56}},
        {"one level deeper", 1, 40, 30, {50, 115, 40, 30}},
        {"no room left", 4, 40, 30, {}},
        {"no picture", 0, 0, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ThumbnailRect(cell, c.level, 20, c.width, c.height), c.at) << c.name;
}

}  // namespace
