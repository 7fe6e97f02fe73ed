/*
 * Plays synthetic mouse drags on an offscreen window and compares the geometry that
 * platform::StartMoveResize leaves. Each test starts with a shown window of 400 x 300 at (100,
 * 100), and Drag presses, starts the move or resize, moves and releases. Targets are screen
 * points, because window points shift as the window moves.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/gui/ManualMoveResize.h"

namespace {

// Offscreen there is no window manager: the window follows the mouse itself.
class ManualMoveResizeTest : public testing::Test {
protected:
    ManualMoveResizeTest() {
        window.setMinimumSize(200, 150);
        window.setGeometry(100, 100, 400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A left press at the window point, the moves to the screen points, the release.
    void Drag(Qt::Edges edges, QPoint pressedAt, std::initializer_list<QPoint> moves) {
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, pressedAt);
        platform::StartMoveResize(&window, edges, window.mapToGlobal(QPointF(pressedAt)));
        QPoint last = window.mapToGlobal(pressedAt);
        for (const QPoint& screenPoint : moves) {
            // mouseMove wants window coordinates, and the previous move may have shifted the
            // window, so each screen point is mapped only when its turn comes.
            QTest::mouseMove(window.windowHandle(), window.mapFromGlobal(screenPoint));
            last = screenPoint;
        }
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, window.mapFromGlobal(last));
    }

    QWidget window;
};

TEST_F(ManualMoveResizeTest, AMoveFollowsTheMouseUntilTheRelease) {
    // The press is at (150, 110) on the screen and the last move ends at (180, 90), 30 right and
    // 20 up, which takes the origin from (100, 100) to (130, 80).
    Drag({}, QPoint(50, 10), {QPoint(160, 120), QPoint(180, 90)});
    EXPECT_EQ(window.geometry(), QRect(130, 80, 400, 300));
    // After the release the mouse moves nothing.
    QTest::mouseMove(window.windowHandle(), QPoint(5, 5));
    EXPECT_EQ(window.geometry(), QRect(130, 80, 400, 300));
}

TEST_F(ManualMoveResizeTest, AResizeMovesOnlyTheGrippedEdges) {
    struct Case {
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    };
    // A left or top edge moves the origin and changes the size the other way: -20 on the left edge
    // gives x 80 and width 420, while the 5 downwards counts for nothing.
    const Case cases[] = {
        {Qt::RightEdge, {30, 40}, {100, 100, 430, 300}},
        {Qt::BottomEdge | Qt::RightEdge, {30, 40}, {100, 100, 430, 340}},
        {Qt::LeftEdge, {-20, 5}, {80, 100, 420, 300}},
        {Qt::TopEdge | Qt::RightEdge, {20, -10}, {100, 90, 420, 310}},
        {Qt::TopEdge | Qt::LeftEdge, {10, 10}, {110, 110, 390, 290}},
    };
    for (const Case& c : cases) {
        window.setGeometry(100, 100, 400, 300);
        const QPoint press(200, 150);
        Drag(c.edges, press, {window.mapToGlobal(press) + c.delta});
        EXPECT_EQ(window.geometry(), c.expected) << c.edges;
    }
}

TEST_F(ManualMoveResizeTest, AResizeStopsAtTheMinimumSizeWithTheOppositeEdgesKept) {
    const QPoint press(10, 10);
    // The mouse asks for 50 x 50. Right and bottom stay at 500 and 400, so the origin stops at 500
    // - 200 = 300 and 400 - 150 = 250.
    Drag(Qt::TopEdge | Qt::LeftEdge, press, {window.mapToGlobal(press) + QPoint(350, 250)});
    EXPECT_EQ(window.geometry(), QRect(300, 250, 200, 150));
    window.setGeometry(100, 100, 400, 300);
    Drag(Qt::BottomEdge | Qt::RightEdge, press, {window.mapToGlobal(press) - QPoint(350, 250)});
    EXPECT_EQ(window.geometry(), QRect(100, 100, 200, 150));
}

}  // namespace
