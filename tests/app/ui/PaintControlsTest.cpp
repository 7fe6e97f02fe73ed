/*
 * Drives three self-painting controls, a button, a progress bar and a panel, and checks what their
 * paint callbacks receive, which events they report and which pixels they touch. The button tests
 * send mouse input to the window of a ButtonBench and compare the states it records. The progress
 * bar tests set a range and a position and get them back through Read, with the ratio painted. The
 * panel tests render onto a prefilled image. Each case of a table gets a new control, so nothing
 * carries over.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxPaintPanel.h"
#include "app/ui/controls/KxPaintProgressBar.h"

namespace {

// In the button's own coordinates: the middle of its 60x22 area, and a point that becomes (160,
// 90) in the window, off the button but still within the 200x100 window.
const QPoint kInside(30, 11);
const QPoint kOutside(150, 80);

// A shown window holding one button, and mouse input as the window system gives it. The mouse
// starts outside the button (the window system reports no move to where the mouse already is).
struct ButtonBench {
    // The window is the button's parent and deletes it; it has to stay declared before the button
    // so that it exists when the button is built.
    ButtonBench() : button(new TKxPaintButton(&window)) {
        window.resize(200, 100);
        button->setGeometry(10, 10, 60, 22);
        button->OnPaint = [this](QObject* sender, TKxButtonState state, QPainter&) {
            EXPECT_EQ(sender, button);
            painted.push_back(state);
        };
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Showing the window and moving the mouse can both cause paints. They are let through and
        // then forgotten, so a test starts with an empty list.
        MoveTo(kOutside);
        QCoreApplication::processEvents();
        painted.clear();
    }
    // The state the next paint shows.
    int PaintedState() {
        // grab() paints the button at once, without the event loop, so the last entry is its
        // present state. Emptying the list first makes a button that does not paint give -1
        // instead of an older state.
        painted.clear();
        button->grab();
        return painted.empty() ? -1 : painted.back();
    }
    // Events go to the window and not to the button, so points are shifted by the button's place:
    // (30, 11) becomes (40, 21).
    QPoint At(QPoint local) const { return button->mapTo(&window, local); }
    void MoveTo(QPoint local) { QTest::mouseMove(window.windowHandle(), At(local)); }
    void Press(QPoint local, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(window.windowHandle(), b, {}, At(local));
    }
    void Release(QPoint local, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(window.windowHandle(), b, {}, At(local));
    }

    QWidget window;
    TKxPaintButton* button;
    std::vector<int> painted;
};

// The states as the cases fix them: 0 at rest, 1 under the mouse, 2 pressed or latched by SetDown,
// 3 disabled. Disabled wins over latched, and latched wins over the mouse coming and going.
TEST(PaintButtonTest, PaintsTheStateByItsRules) {
    struct Case {
        std::string what;
        std::function<void(ButtonBench&)> act;
        int state;
    };
    const std::vector<Case> cases = {
        {"untouched", [](ButtonBench&) {}, 0},
        {"hovered", [](ButtonBench& b) { b.MoveTo(kInside); }, 1},
        {"left again",
         [](ButtonBench& b) {
             b.MoveTo(kInside);
             b.MoveTo(kOutside);
         },
         0},
        {"pressed",
         [](ButtonBench& b) {
             b.MoveTo(kInside);
             b.Press(kInside);
         },
         2},
        {"released inside",
         [](ButtonBench& b) {
             b.MoveTo(kInside);
             b.Press(kInside);
             b.Release(kInside);
         },
         1},
        {"released outside",
         [](ButtonBench& b) {
             b.MoveTo(kInside);
             b.Press(kInside);
             b.MoveTo(kOutside);
             b.Release(kOutside);
         },
         0},
        {"right button released inside",
         [](ButtonBench& b) {
             b.MoveTo(kInside);
             b.Press(kInside, Qt::RightButton);
             b.Release(kInside, Qt::RightButton);
         },
         1},
        {"latched", [](ButtonBench& b) { b.button->SetDown(true); }, 2},
        {"latched and hovered",
         [](ButtonBench& b) {
             b.button->SetDown(true);
             b.MoveTo(kInside);
         },
         2},
        {"latched and left",
         [](ButtonBench& b) {
             b.button->SetDown(true);
             b.MoveTo(kInside);
             b.MoveTo(kOutside);
         },
         2},
        {"disabled", [](ButtonBench& b) { b.button->setEnabled(false); }, 3},
        {"disabled and latched",
         [](ButtonBench& b) {
             b.button->SetDown(true);
             b.button->setEnabled(false);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ButtonBench bench;
        c.act(bench);
        EXPECT_EQ(bench.PaintedState(), c.state);
    }
}

// SetDown(true) only schedules a paint: nothing is recorded until the events are processed, and
// then a single paint in state 2. Setting the value the button already has schedules none.
TEST(PaintButtonTest, ChangesOnlyAskForARepaint) {
    ButtonBench bench;
    bench.button->SetDown(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bench.painted.empty()) << "the same Down repainted";
    bench.button->SetDown(true);
    EXPECT_TRUE(bench.painted.empty()) << "painted at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(bench.painted, std::vector<int>{2});
}

TEST(PaintButtonTest, AClickIsALeftPressAndAReleaseInside) {
    struct Case {
        std::string what;
        std::function<void(ButtonBench&)> act;
        int clicks;
        int doubleClicks;
    };
    // A press or a release off the button gives no click, nor does the right button. In a double
    // click the second press adds to OnDblClick only, so both counts end at 1.
    const std::vector<Case> cases = {
        {"click", [](ButtonBench& b) { QTest::mouseClick(b.window.windowHandle(), Qt::LeftButton, {}, b.At(kInside)); },
         1, 0},
        {"released outside",
         [](ButtonBench& b) {
             b.Press(kInside);
             b.MoveTo(kOutside);
             b.Release(kOutside);
         },
         0, 0},
        {"pressed outside, released inside",
         [](ButtonBench& b) {
             // Five pixels left of the button, (5, 21) in the window: the window itself takes the
             // press, and the release alone must not count.
             b.Press(QPoint(-5, 11));
             b.Release(kInside);
         },
         0, 0},
        {"right click",
         [](ButtonBench& b) { QTest::mouseClick(b.window.windowHandle(), Qt::RightButton, {}, b.At(kInside)); }, 0, 0},
        {"double click",
         [](ButtonBench& b) { QTest::mouseDClick(b.window.windowHandle(), Qt::LeftButton, {}, b.At(kInside)); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ButtonBench bench;
        int clicks = 0, doubleClicks = 0;
        bench.button->OnClick = [&](QObject*) { ++clicks; };
        bench.button->OnDblClick = [&](QObject*) { ++doubleClicks; };
        c.act(bench);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(doubleClicks, c.doubleClicks);
    }
}

// The state is read inside the handlers because it changes between them: OnClick still sees 2,
// while OnMouseUp sees 1, as the mouse is over the button.
TEST(PaintButtonTest, TheClickComesBeforeTheReleaseAndSeesThePressedState) {
    ButtonBench bench;
    std::vector<std::string> events;
    bench.button->OnMouseDown = [&](QObject*, const QMouseEvent&) { events.push_back("down"); };
    bench.button->OnClick = [&](QObject*) { events.push_back("click " + std::to_string(bench.button->MouseState())); };
    bench.button->OnMouseUp = [&](QObject*, const QMouseEvent&) {
        events.push_back("up " + std::to_string(bench.button->MouseState()));
    };
    QTest::mouseClick(bench.window.windowHandle(), Qt::LeftButton, {}, bench.At(kInside));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "click 2", "up 1"}));
}

// --- Progress bar ------------------------------------------------------------------------------

struct ProgressReading {
    std::int64_t min, max, position;
    float ratio;
};

// Paints the bar without showing it and returns the ratio it hands to OnPaintProgress with its own
// values. The ratio starts at -1, which no case expects, so a callback that never ran fails the
// test.
ProgressReading Read(TKxPaintProgressBar& bar) {
    float ratio = -1;
    bar.OnPaintProgress = [&](QObject*, QPainter&, const QRect& rect, float pos) {
        EXPECT_EQ(rect, bar.rect());
        ratio = pos;
    };
    bar.resize(50, 8);
    bar.grab();
    return {bar.Min(), bar.Max(), bar.Position(), ratio};
}

// A position is clamped into the range, and a moved limit takes the position along: 80 becomes 50
// after SetMax(50). A limit that would leave the range empty or reversed is ignored, as
// SetMin(100) is with the maximum at 100. The ratio is (position - min) / (max - min), so 15 in 10
// to 20 gives 0.5.
TEST(PaintProgressBarTest, KeepsItsRangeAndReportsThePartDone) {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string what;
        std::function<void(TKxPaintProgressBar&)> act;
        ProgressReading expected;
    };
    const std::vector<Case> cases = {
        {"defaults", [](TKxPaintProgressBar&) {}, {0, 100, 0, 0}},
        {"position above the maximum", [](TKxPaintProgressBar& b) { b.SetPosition(150); }, {0, 100, 100, 1}},
        {"position below the minimum", [](TKxPaintProgressBar& b) { b.SetPosition(-5); }, {0, 100, 0, 0}},
        {"minimum equal to the maximum", [](TKxPaintProgressBar& b) { b.SetMin(100); }, {0, 100, 0, 0}},
        {"maximum below the minimum", [](TKxPaintProgressBar& b) { b.SetMax(-1); }, {0, 100, 0, 0}},
        {"maximum below the position",
         [](TKxPaintProgressBar& b) {
             b.SetPosition(80);
             b.SetMax(50);
         },
         {0, 50, 50, 1}},
        {"minimum above the position",
         [](TKxPaintProgressBar& b) {
             b.SetPosition(20);
             b.SetMin(40);
         },
         {40, 100, 40, 0}},
        {"half way",
         [](TKxPaintProgressBar& b) {
             b.SetMin(10);
             b.SetMax(20);
             b.SetPosition(15);
         },
         {10, 20, 15, 0.5f}},
        {"the whole range, in the middle",
         [](TKxPaintProgressBar& b) {
             // Here max - min is 2^64 - 1, more than std::int64_t holds, so a plain signed
             // subtraction would overflow. Position 0 lies 2^63 above the minimum, which as a
             // float ratio is 0.5.
             b.SetMin(kLowest);
             b.SetMax(kHighest);
         },
         {kLowest, kHighest, 0, 0.5f}},
        {"the whole range, at the top",
         [](TKxPaintProgressBar& b) {
             b.SetMin(kLowest);
             b.SetMax(kHighest);
             b.SetPosition(kHighest);
         },
         {kLowest, kHighest, kHighest, 1}},
        {"the whole range, at the bottom",
         [](TKxPaintProgressBar& b) {
             b.SetMin(kLowest);
             b.SetMax(kHighest);
             b.SetPosition(kLowest);
         },
         {kLowest, kHighest, kLowest, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKxPaintProgressBar bar;
        c.act(bar);
        const ProgressReading r = Read(bar);
        EXPECT_EQ(r.min, c.expected.min);
        EXPECT_EQ(r.max, c.expected.max);
        EXPECT_EQ(r.position, c.expected.position);
        EXPECT_FLOAT_EQ(r.ratio, c.expected.ratio);
    }
}

// --- Panel -------------------------------------------------------------------------------------

QImage Prefilled() {
    // A colour the tests never paint with, so a pixel that still has it was left alone.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(12, 34, 56));
    return image;
}

// By default render() asks for the widget's background as well, so the unchanged image shows that
// the panel leaves even that out.
TEST(PaintPanelTest, ABarePanelPaintsNothingAtAll) {
    TKxPaintPanel panel;
    panel.resize(40, 30);
    QImage image = Prefilled();
    panel.render(&image);
    EXPECT_EQ(image, Prefilled());
}

// The fill in the palette's Window colour must come first: at (2, 2) the event's green square lies
// over it, while (20, 15) is outside the square and shows the fill.
TEST(PaintPanelTest, DefaultPaintDrawsThePanelBeforeTheEvent) {
    TKxPaintPanel panel;
    panel.resize(40, 30);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(200, 100, 0));
    panel.setPalette(palette);
    panel.OnPaint = [&](QObject* sender, QPainter& canvas) {
        EXPECT_EQ(sender, &panel);
        canvas.fillRect(QRect(0, 0, 5, 5), Qt::green);
    };
    panel.SetDefaultPaint(true);
    QImage image = Prefilled();
    panel.render(&image);
    EXPECT_EQ(image.pixelColor(20, 15), QColor(200, 100, 0));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::green));

    panel.SetDefaultPaint(false);
    // A new image, or the fill from the first pass would still be at (20, 15).
    image = Prefilled();
    panel.render(&image);
    EXPECT_EQ(image.pixelColor(20, 15), QColor(12, 34, 56));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::green));
}

}  // namespace
