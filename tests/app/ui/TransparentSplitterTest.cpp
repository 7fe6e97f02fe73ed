/*
 * Drives the splitter with mouse events in a small window and checks the sizes it offers, the line
 * it shows while dragging and the layout after the release. A drag asks OnCanResize at each move,
 * keeps the last accepted size, and resizes the neighbour and calls OnMoved at the release. One
 * test sends events straight to the splitter to cover a hidden window, and another renders it to
 * an image to check its painting.
 */
#include <vector>

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QRubberBand>
#include <QTest>

#include "app/ui/controls/KxTransparentSplitter.h"
#include "platform/gui/FormLayout.h"

namespace {

// A window as the main window lays out its task panel: the client area, a splitter 9 high and
// the panel 60 high, both aligned to the bottom.
class TransparentSplitterTest : public testing::Test {
protected:
    TransparentSplitterTest()
        : client(new QWidget(&window)),
          splitter(new TKxTransparentSplitter(&window)),
          panel(new QWidget(&window)),
          layout(&window, QSize(300, 200)) {
        window.resize(300, 200);
        // The alignment tells the splitter which neighbour to resize: at the bottom it is the
        // panel below, which grows when the line is dragged up.
        splitter->SetAlign(alBottom);
        // The three heights fill the window: 131 + 9 + 60 = 200. The tests' expected positions
        // follow from these numbers.
        layout.Add(panel, QRect(0, 140, 300, 60), alBottom);
        layout.Add(splitter, QRect(0, 131, 300, 9), alBottom);
        layout.Add(client, QRect(0, 0, 300, 131), alClient);
        splitter->OnMoved = [this](QObject* sender) {
            EXPECT_EQ(sender, splitter);
            // Records the panel's height at the moment of the call, so the resize must already
            // have been done by then.
            moved.push_back(panel->height());
        };
        window.show();
        // Not ASSERT, which returns from the function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Drags the splitter's middle by `dy` pixels in steps, then releases it.
    void Drag(const std::vector<int>& steps) {
        const QPoint start = splitter->geometry().center();
        QTest::mouseMove(window.windowHandle(), start);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, start);
        // Each step is measured from the start and not from the step before: -10 then -40 ends 40
        // pixels up, not 50.
        for (int dy : steps) QTest::mouseMove(window.windowHandle(), start + QPoint(0, dy));
        // Read before the release, which removes the line.
        lineWhileDragging = LineGeometry();
        // Releases at the last step, so steps must not be empty.
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, start + QPoint(0, steps.back()));
        QCoreApplication::processEvents();
    }
    QRect LineGeometry() const {
        const auto* line = window.findChild<QRubberBand*>();
        // An empty rectangle stands for no line, whether it was never made or is hidden.
        return line && line->isVisible() ? line->geometry() : QRect();
    }

    QWidget window;
    // The window is the parent of these widgets and deletes them.
    QWidget* client;
    TKxTransparentSplitter* splitter;
    QWidget* panel;
    TFormLayout layout;
    std::vector<int> moved;
    QRect lineWhileDragging;
};

TEST_F(TransparentSplitterTest, DraggingResizesTheNeighbourOnItsSide) {
    std::vector<int> offered;
    splitter->OnCanResize = [&](QObject*, int size, bool&) { offered.push_back(size); };
    Drag({-10, -40});
    // 60 + 10 and 60 + 40: one question for each move and none at the release.
    EXPECT_EQ(offered, (std::vector<int>{70, 100}));
    // The line has moved from 131 to 91 while the panel waits for the release.
    EXPECT_EQ(lineWhileDragging, QRect(0, 91, 300, 9));
    EXPECT_EQ(LineGeometry(), QRect());  // gone after the release
    EXPECT_EQ(moved, std::vector<int>{100});
    EXPECT_EQ(panel->geometry(), QRect(0, 100, 300, 100));
    EXPECT_EQ(splitter->geometry(), QRect(0, 91, 300, 9));
    EXPECT_EQ(client->geometry(), QRect(0, 0, 300, 91));
}

TEST_F(TransparentSplitterTest, ARefusedSizeKeepsTheLastAcceptedOne) {
    splitter->OnCanResize = [&](QObject*, int size, bool& accept) { accept = size <= 90; };
    Drag({-20, -50});
    // 20 up gives 80, which is accepted; 50 up gives 110, which is refused. The line therefore
    // stays at 131 - 20 = 111, and the release uses 80.
    EXPECT_EQ(lineWhileDragging, QRect(0, 111, 300, 9));
    EXPECT_EQ(moved, std::vector<int>{80});
    EXPECT_EQ(panel->height(), 80);
}

TEST_F(TransparentSplitterTest, TheNeighbourKeepsAtLeastThirtyPixels) {
    std::vector<int> offered;
    splitter->OnCanResize = [&](QObject*, int size, bool&) { offered.push_back(size); };
    Drag({20, 100});
    // 60 - 100 would be -40; the size is raised to 30 before OnCanResize sees it.
    EXPECT_EQ(offered, (std::vector<int>{40, 30}));
    EXPECT_EQ(panel->height(), 30);
}

TEST_F(TransparentSplitterTest, NoChangeNoMove) {
    // Goes up to 80 and back to the starting 60, so the release finds nothing to change.
    Drag({-20, 0});
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(panel->height(), 60);
}

// The control beside the splitter counts by its own flag: one whose window is off the screen is
// found, a hidden one is passed over.
TEST_F(TransparentSplitterTest, TheNeighbourCountsByItsOwnShownFlag) {
    auto* hidden = new QWidget(&window);
    // Lies exactly over the panel, so position alone cannot tell the two apart.
    hidden->setGeometry(panel->geometry());
    hidden->hide();
    const struct {
        const char* name;
        bool windowShown;
        // Before the neighbour among the window's controls, where the splitter looks first.
        bool hiddenControlFirst;
    } cases[] = {
        {"window shown", true, false},
        {"window hidden", false, false},
        {"a hidden control over the neighbour", true, true},
    };
    // Sent directly to the splitter, because a hidden window gets no mouse input from the window
    // system.
    const auto send = [this](QEvent::Type type, int dy, Qt::MouseButtons buttons) {
        const QPoint at = splitter->rect().center() + QPoint(0, dy);
        // A move names no button of its own; the held button is given in `buttons`, which is empty
        // again at the release.
        QMouseEvent event(type, at, splitter->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(splitter, &event);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the layout back, since the case before left the panel 80 high.
        client->setGeometry(0, 0, 300, 131);
        splitter->setGeometry(0, 131, 300, 9);
        panel->setGeometry(0, 140, 300, 60);
        // Hiding the window leaves the panel's own flag as it was, which is what the search must
        // go by.
        window.setVisible(c.windowShown);
        // Nothing raises the control again afterwards, so this case stands last.
        if (c.hiddenControlFirst) hidden->lower();
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        send(QEvent::MouseMove, -20, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, -20, Qt::NoButton);
        EXPECT_EQ(panel->height(), 80);
        EXPECT_EQ(hidden->height(), 60);
    }
}

TEST_F(TransparentSplitterTest, PaintsOnlyThroughItsEvent) {
    QImage image(300, 9, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    const QImage before = image;
    // DrawChildren alone leaves out the widget's background, so any change to the yellow would be
    // the splitter's own painting.
    splitter->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image, before);
    splitter->OnPaint = [](QObject*, QPainter& canvas) { canvas.fillRect(QRect(0, 0, 1, 1), Qt::black); };
    splitter->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
}

}  // namespace
