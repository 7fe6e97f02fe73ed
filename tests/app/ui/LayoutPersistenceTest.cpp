#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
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

TRegistry OpenKey(const AnsiString& subkey) {
    TRegistry reg;
    reg.OpenKey(kProductKey + subkey, true);
    return reg;
}

// A list of `count` columns 50 wide, in creation order.
class ColumnsTest : public testing::Test {
protected:
    void MakeColumns(int count) {
        for (int i = 0; i < count; ++i) list.Header()->AddColumn()->SetWidth(50 + i);
    }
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
    list.Header()->Column(11)->SetPosition(0);
    SaveColumnLayout(kListKey, &list);

    const TRegistry reg = OpenKey(kListKey);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reg.ReadInteger(AnsiString(platform::Format("Column%02d_Width", i))), 50 + i);
        EXPECT_EQ(reg.ReadInteger(AnsiString(platform::Format("Column%02d_Position", i))), i == 11 ? 0 : i + 1);
    }
    EXPECT_FALSE(reg.ValueExists("Column12_Width"));
    EXPECT_FALSE(reg.ValueExists("Column1_Width"));
}

TEST_F(ColumnsTest, LoadingSetsWidthsThenMovesEachColumnInIndexOrder) {
    MakeColumns(3);
    TRegistry reg = OpenKey(kListKey);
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
    EXPECT_FALSE(reg.OpenKeyReadOnly(kProductKey + kListKey));
}

TEST_F(ColumnsTest, StoredValuesOutsideTheColumnsLimitsAreKeptInside) {
    MakeColumns(3);
    list.Header()->Column(0)->SetMaxWidth(400);
    TRegistry reg = OpenKey(kListKey);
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

class PlacementTest : public testing::Test {
protected:
    // The offscreen screen: its whole area is work area.
    QRect WorkArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    void Store(int left, int top, int width, int height, bool maximized) {
        TRegistry reg = OpenKey(kWindowKey);
        WriteRegistryInteger(reg, "Left", left);
        WriteRegistryInteger(reg, "Top", top);
        WriteRegistryInteger(reg, "Width", width);
        WriteRegistryInteger(reg, "Height", height);
        WriteRegistryBool(reg, "Maximized", maximized);
    }

    FreshRegistry registry;
};

TEST_F(PlacementTest, AMaximisedWindowComesBackMaximisedWithItsRestoredRectangle) {
    {
        QWidget window;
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
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.geometry(), QRect(100, 80, 300, 200));
}

TEST_F(PlacementTest, AWindowOutsideTheWorkAreaComesBackWholeInsideIt) {
    const QRect area = WorkArea();
    struct Case {
        QRect stored;
        QRect expected;
    };
    const std::vector<Case> cases = {
        // wholly right of the work area: its right edge on the work area's
        {{area.right() + 500, 100, 300, 200}, {area.left() + area.width() - 300, 100, 300, 200}},
        // larger than the work area: the work area
        {{-50, -40, area.width() + 500, area.height() + 400}, area},
        // above and left
        {{area.left() - 1000, area.top() - 1000, 200, 100}, {area.left(), area.top(), 200, 100}},
        // inside: unchanged
        {{10, 20, 300, 200}, {10, 20, 300, 200}},
        // a stored size of nothing: the window keeps its own
        {{10, 20, 0, -5}, {10, 20, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x() << "," << c.stored.y());
        Store(c.stored.x(), c.stored.y(), c.stored.width(), c.stored.height(), false);
        QWidget window;
        window.resize(640, 480);
        LoadWindowPlacement(kWindowKey, &window);
        EXPECT_EQ(window.geometry(), c.expected);
        EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    }
}

TEST_F(PlacementTest, LoadingAMissingKeyKeepsTheWindowAndCreatesTheKey) {
    QWidget window;
    window.setGeometry(30, 40, 200, 100);
    LoadWindowPlacement(kWindowKey, &window);
    EXPECT_EQ(window.geometry(), QRect(30, 40, 200, 100));
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKeyReadOnly(kProductKey + kWindowKey));
}

}  // namespace
