/*
 * Checks that WorkAreaFor chooses one screen for a window rectangle and answers that screen's work
 * area, using two screens side by side with different work areas.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/MonitorWorkArea.h"

namespace {

using platform::ScreenArea;
using platform::WorkAreaFor;

TEST(MonitorWorkAreaTest, AWindowBelongsToTheScreenItOverlapsMostElseToTheNearest) {
    const std::vector<ScreenArea> screens = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
        {{1920, 0, 1280, 1024}, {1920, 24, 1280, 1000}},
    };
    struct Case {
        QRect window;
        int screen;
    };
    // The window at x 1800 has 120 columns on the first screen and 680 on the second; at x 1500 it
    // has 420 against 380.
    for (const Case& c : std::vector<Case>{{{100, 100, 800, 600}, 0},
                                           {{1800, 100, 800, 600}, 1},  // more of it on the second
                                           {{1500, 100, 800, 600}, 0},
                                           {{5000, 200, 300, 200}, 1},  // off every screen: the nearest
                                           {{-3000, 2000, 300, 200}, 0},
                                           {{2500, -900, 300, 200}, 1}}) {
        SCOPED_TRACE(c.window.x());
        EXPECT_EQ(WorkAreaFor(c.window, screens), screens[c.screen].workArea);
    }
    // Without screens there is nothing to choose, and the answer is a null rectangle.
    EXPECT_EQ(WorkAreaFor({0, 0, 10, 10}, {}), QRect());
}

}  // namespace
