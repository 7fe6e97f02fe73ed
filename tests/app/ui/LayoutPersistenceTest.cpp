/*
 * Checks how column layouts and window placements are saved to the registry and loaded again. The
 * column tests write values by hand or through SaveColumnLayout, then look at the stored numbers
 * or at the header after LoadColumnLayout. The placement tests do the same with real windows on
 * the offscreen platform, where a window's frame counts: a stored rectangle is the client area,
 * yet the whole frame has to end up inside the work area. A FreshRegistry member in both fixtures
 * gives each test a store of its own.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/RegistryValues.h"
#include "app/ui/LayoutPersistence.h"
#include "platform/gui/VirtualList.h"
#include "platform/registry/Registry.h"
#include "platform/text/Format.h"
#include "tests/support/FreshRegistry.h"

namespace {

const AnsiString kListKey = "TaskView\\TaskList";
const AnsiString kWindowKey = "Main\\Window";

// Creates the key when it is missing, so a test that a key does not exist has to open it read-only
// instead.
TRegistry OpenKey(const AnsiString& subkey) {
    TRegistry reg;
    reg.OpenKey(kProductKey + subkey, true);
    return reg;
}

// A list of `count` columns 50 wide, in creation order.
class ColumnsTest : public testing::Test {
protected:
    // Widths go up by one, from 50 for column 0 to 61 for column 11, so a width tells which column
    // it belongs to.
    void MakeColumns(int count) {
        for (int i = 0; i < count; ++i) list.Header()->AddColumn()->SetWidth(50 + i);
    }
    // Entry n is the creation index of the column shown at place n; {2, 0, 1} means that the last
    // one made is shown first.
    std::vector<int> VisualOrder() {
        std::vector<int> order;
        for (int visual = 0; visual < list.Header()->ColumnCount(); ++visual)
            order.push_back(list.Header()->logicalIndex(visual));
        return order;
    }

    FreshRegistry registry;
    TVirtualList list{nullptr, "vstTask"};
};

TEST_F(ColumnsTest, TwelveColumnsWriteTwentyFourValuesNamedByTheirIndex) {
    MakeColumns(12);
    // Moving the last column to the front pushes the others one place right: column 0 is then at 1
    // and column 10 at 11.
    list.Header()->Column(11)->SetPosition(0);
    SaveColumnLayout(kListKey, &list);

    const TRegistry reg = OpenKey(kListKey);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reg.ReadInteger(AnsiString(platform::Format("Column%02d_Width", i))), 50 + i);
        EXPECT_EQ(reg.ReadInteger(AnsiString(platform::Format("Column%02d_Position", i))), i == 11 ? 0 : i + 1);
    }
    // Twelve columns end at index 11, and one-digit indexes are padded to two digits.
    EXPECT_FALSE(reg.ValueExists("Column12_Width"));
    EXPECT_FALSE(reg.ValueExists("Column1_Width"));
}

TEST_F(ColumnsTest, LoadingSetsWidthsThenMovesEachColumnInIndexOrder) {
    MakeColumns(3);
    TRegistry reg = OpenKey(kListKey);
    // The stored positions are 1, 1 and 0. From {0, 1, 2}, moving column 0 to 1 gives {1, 0, 2},
    // moving column 1 to 1 gives {0, 1, 2}, and moving column 2 to 0 gives {2, 0, 1}. Two columns
    // may thus claim one place, and the later move decides.
    for (int i = 0; i < 3; ++i) {
        WriteRegistryInteger(reg, AnsiString(platform::Format("Column%02d_Width", i)), 70 + i);
        WriteRegistryInteger(reg, AnsiString(platform::Format("Column%02d_Position", i)), i < 2 ? 1 : 0);
    }
    LoadColumnLayout(kListKey, &list);
    EXPECT_EQ(VisualOrder(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(list.Header()->Column(0)->Width(), 70);
    EXPECT_EQ(list.Header()->Column(2)->Width(), 72);
}

TEST_F(ColumnsTest, ColumnsTheStoreDoesNotKnowKeepTheirWidthAndPlace) {
    MakeColumns(4);
    TRegistry reg = OpenKey(kListKey);
    // Only columns 0 and 1 are stored, as from a list that had fewer columns. Columns 2 and 3 must
    // keep the 52 and 53 that MakeColumns gave them.
    WriteRegistryInteger(reg, "Column00_Width", 90);
    WriteRegistryInteger(reg, "Column00_Position", 1);
    WriteRegistryInteger(reg, "Column01_Width", 91);
    WriteRegistryInteger(reg, "Column01_Position", 0);
    LoadColumnLayout(kListKey, &list);
    EXPECT_EQ(VisualOrder(), (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(list.Header()->Column(2)->Width(), 52);
    EXPECT_EQ(list.Header()->Column(3)->Width(), 53);
}

TEST_F(ColumnsTest, AMissingKeyChangesNothingAndCreatesNothing) {
    MakeColumns(2);
    LoadColumnLayout(kListKey, &list);
    EXPECT_EQ(VisualOrder(), (std::vector<int>{0, 1}));
    EXPECT_EQ(list.Header()->Column(1)->Width(), 51);
    TRegistry reg;
    // Loading must not leave an empty key behind.
    EXPECT_FALSE(reg.OpenKeyReadOnly(kProductKey + kListKey));
}

TEST_F(ColumnsTest, StoredValuesOutsideTheColumnsLimitsAreKeptInside) {
    MakeColumns(3);
    list.Header()->Column(0)->SetMaxWidth(400);
    TRegistry reg = OpenKey(kListKey);
    // A width is brought to the nearest limit, here 400 above and 10 below, but a position outside
    // 0 to 2 is ignored. Had 3 been taken as the last place, column 0 would no longer come first.
    WriteRegistryInteger(reg, "Column00_Width", 100000);
    WriteRegistryInteger(reg, "Column01_Width", -7);
    WriteRegistryInteger(reg, "Column00_Position", 3);
    WriteRegistryInteger(reg, "Column01_Position", -1);  // 0xFFFFFFFF as the unsigned position was written
    WriteRegistryString(reg, "Column02_Position", "not a number");
    LoadColumnLayout(kListKey, &list);
    EXPECT_EQ(list.Header()->Column(0)->Width(), 400);
    EXPECT_EQ(list.Header()->Column(1)->Width(), 10);
    EXPECT_EQ(VisualOrder(), (std::vector<int>{0, 1, 2}));
}

// A framed window shown first, as the main window is when the others open: the window manager's
// frame is known from it.
class PlacementTest : public testing::Test {
protected:
    void SetUp() override {
        framed.setGeometry(200, 150, 300, 200);
        framed.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&framed));
        frame = framed.windowHandle()->frameMargins();
    }

    // The offscreen screen: its whole area is work area.
    QRect WorkArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The rectangle is the window's client area; the frame lies around it.
    void Store(int left, int top, int width, int height, bool maximized) {
        TRegistry reg = OpenKey(kWindowKey);
        WriteRegistryInteger(reg, "Left", left);
        WriteRegistryInteger(reg, "Top", top);
        WriteRegistryInteger(reg, "Width", width);
        WriteRegistryInteger(reg, "Height", height);
        WriteRegistryBool(reg, "Maximized", maximized);
    }

    FreshRegistry registry;
    QWidget framed;
    QMargins frame;
};

TEST_F(PlacementTest, AMaximisedWindowComesBackMaximisedWithItsRestoredRectangle) {
    {
        QWidget window;
        // This becomes the restored rectangle. It must be what is saved, although the window
        // covers the screen by then.
        window.setGeometry(100, 80, 300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window.isMaximized());
        SaveWindowPlacement(kWindowKey, &window);
    }
    const TRegistry reg = OpenKey(kWindowKey);
    EXPECT_EQ(reg.ReadInteger("Left"), 100);
    EXPECT_EQ(reg.ReadInteger("Top"), 80);
    EXPECT_EQ(reg.ReadInteger("Width"), 300);
    EXPECT_EQ(reg.ReadInteger("Height"), 200);
    EXPECT_TRUE(reg.ReadBool("Maximized"));

    QWidget window;
    LoadWindowPlacement(kWindowKey, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.normalGeometry(), QRect(100, 80, 300, 200));
    // Leaving the maximised state must lead back to the stored rectangle, not just report it.
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.geometry(), QRect(100, 80, 300, 200));
}

TEST_F(PlacementTest, AWindowOutsideTheWorkAreaComesBackWithItsWholeFrameInsideIt) {
    // With empty margins the cases below could not tell the frame from the client area.
    ASSERT_FALSE(frame.isNull()) << "the offscreen platform frames its windows";
    const QRect area = WorkArea();
    struct Case {
        QRect stored;
        QRect expectedFrame;
    };
    // The expected rectangles are whole frames. In the first case, were the work area 800 wide
    // from 0 and the side margins 2 each, the frame would start at 800 - 300 - 2 - 2 = 496 and,
    // 304 wide, end exactly at the area's edge.
    const std::vector<Case> cases = {
        // wholly right of the work area: its frame's right edge on the work area's
        {{area.right() + 500, 100, 300, 200},
         {area.left() + area.width() - 300 - frame.left() - frame.right(), 100 - frame.top(),
          300 + frame.left() + frame.right(), 200 + frame.top() + frame.bottom()}},
        // larger than the work area: the frame fills the work area
        {{-50, -40, area.width() + 500, area.height() + 400}, area},
        // far above and left: the title bar in the work area's corner
        {{area.left() - 1000, area.top() - 1000, 200, 100},
         {area.left(), area.top(), 200 + frame.left() + frame.right(), 100 + frame.top() + frame.bottom()}},
        // just above: the client area inside, the title bar would not be
        {{40, area.top(), 200, 100},
         {40 - frame.left(), area.top(), 200 + frame.left() + frame.right(), 100 + frame.top() + frame.bottom()}},
        // inside: unchanged
        {{10, 20, 300, 200}, QRect(10, 20, 300, 200).marginsAdded(frame)},
        // a stored size of nothing: the window keeps its own
        {{10, 20, 0, -5}, QRect(10, 20, 640, 480).marginsAdded(frame)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x() << "," << c.stored.y());
        Store(c.stored.x(), c.stored.y(), c.stored.width(), c.stored.height(), false);
        QWidget window;
        // This size shows only in the last case, where the stored width and height are not
        // positive.
        window.resize(640, 480);
        LoadWindowPlacement(kWindowKey, &window);
        EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.frameGeometry(), c.expectedFrame);
        EXPECT_TRUE(area.contains(window.frameGeometry()));
    }
}

TEST_F(PlacementTest, AWindowNeverPlacedOpensCentredOverItsOwnerAndTheOwnerOnItsScreen) {
    const QRect area = WorkArea();
    // The timetable window's design size, over a main window anywhere on the screen.
    const QSize size(584, 362);
    // The owners are one centred on the screen, one in the top-left corner with its frame beyond
    // the edge, and one hanging over the bottom-right corner.
    for (const QRect& main : {QRect(area.center() - QPoint(350, 250), QSize(700, 500)), QRect(0, 0, 300, 200),
                              QRect(area.right() - 200, area.bottom() - 100, 300, 200)}) {
        SCOPED_TRACE(testing::Message() << main.x() << "," << main.y());
        QWidget owner;
        owner.setGeometry(main);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        QWidget window(&owner, Qt::Window);
        window.resize(size);
        LoadWindowPlacement(kWindowKey, &window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.size(), size);
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        // Exact centring is asked only over an owner that is wider than the window and wholly on
        // the screen. Over the 300 wide owner at (0, 0) a centred window would start near 150 -
        // 292 = -142, so there it only has to stay inside the work area.
        if (area.contains(owner.geometry().marginsAdded(frame)) && main.width() > size.width()) {
            EXPECT_EQ(window.geometry().center(), owner.geometry().center());
        }
    }

    QWidget main;
    // Without an owner the work area takes its place. The window starts in the corner, so it must
    // really be moved.
    main.setGeometry(0, 0, 300, 200);
    LoadWindowPlacement(kWindowKey, &main);
    EXPECT_EQ(main.geometry().center(), area.center());
    TRegistry reg;
    // Unlike a column layout, a placement makes its key when it is loaded.
    EXPECT_TRUE(reg.OpenKeyReadOnly(kProductKey + kWindowKey)) << "the key is made";
}

}  // namespace
