/*
 * Looks for the Scheduler's icon on a real X screen by counting pixels in its colour, none before
 * the program starts and at least ten within 30 seconds after. On a Qt platform other than xcb the
 * test is skipped.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest/QTest>

#include "tests/support/BackgroundProgram.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The pixels of the screen in the orange of the program's mark.
int MarkPixels() {
    // RGB32 gives each pixel one 32-bit QRgb whatever the screen's own format, which is what
    // allows the cast of a whole line below.
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            // An orange such as (255, 150, 0) counts; pure red fails on green, and white on green
            // and blue.
            if (qRed(line[x]) > 200 && qGreen(line[x]) > 120 && qGreen(line[x]) < 190 && qBlue(line[x]) < 90) ++count;
        }
    }
    return count;
}

// Runs under tests/with-tray-host, which gives the test a screen with a notification area.
TEST(SchedulerTrayTest, TheSchedulersIconAppearsInTheNotificationArea) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs tests/with-tray-host";
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000));
    // Any orange already on the screen would make the later count prove nothing.
    EXPECT_EQ(MarkPixels(), 0);

    ScratchFolder data;
    ScopedEnv dataHome("XDG_DATA_HOME", data.path());
    BackgroundProgram scheduler({SCHEDULER_PROGRAM});
    ASSERT_TRUE(scheduler.Started());
    EXPECT_TRUE(QTest::qWaitFor([] { return MarkPixels() >= 10; }, 30000)) << scheduler.Output();
    EXPECT_TRUE(scheduler.Running()) << scheduler.Output();
}

}  // namespace
