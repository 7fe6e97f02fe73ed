/*
 * Runs the window helpers on real Qt widgets with the offscreen platform, so no display is needed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/foundation/WindowHelpers.h"

namespace {

// Widgets need an application object first. QApplication keeps references to argc and argv, so
// they are static, and it reads the platform variable while being constructed.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

TEST(WindowHelpersTest, TheUserInterfaceFontIsOnePointSmaller) {
    App();
    QWidget widget;
    QFont font = widget.font();
    font.setPointSizeF(10);
    widget.setFont(font);
    ApplyVistaFont(&widget);
    EXPECT_EQ(widget.font().family(), "IPAGothic");
    EXPECT_DOUBLE_EQ(widget.font().pointSizeF(), 9);
}

TEST(WindowHelpersTest, ForceForegroundWindowShowsAndRaises) {
    App();
    QWidget window;
    window.showMinimized();
    ForceForegroundWindow(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    ForceForegroundWindow(nullptr);
}

}  // namespace
