/*
 * Tests the window helpers on bare widgets by the font and window state they leave behind.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "app/ui/WindowHelpers.h"

namespace {

TEST(WindowHelpersTest, TheUserInterfaceFontIsOnePointSmaller) {
    QWidget widget;
    QFont font = widget.font();
    // A fixed 10 points makes the expected 9 independent of the platform's default font.
    font.setPointSizeF(10);
    widget.setFont(font);
    ApplyVistaFont(&widget);
    EXPECT_EQ(widget.font().family(), "IPAGothic");
    EXPECT_DOUBLE_EQ(widget.font().pointSizeF(), 9);
}

TEST(WindowHelpersTest, ForceForegroundWindowShowsAndRaises) {
    QWidget window;
    window.showMinimized();
    ForceForegroundWindow(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    // Null must be accepted; returning at all is the check.
    ForceForegroundWindow(nullptr);
}

}  // namespace
