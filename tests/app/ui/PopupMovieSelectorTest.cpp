/*
 * Checks a popup list of titles: how it sizes and places itself, which item it highlights under
 * the mouse, and what it reports when the mouse button is released. The fixture fills the selector
 * but leaves it hidden; tests with mouse input call Popup first, since the input goes to the
 * selector's own window. The results are then read from the item states, HotIndex and
 * OnItemSelected.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPushButton>
#include <QTest>

#include "app/ui/controls/PopupMovieSelector.h"

namespace {

// On the left border (QTest reads (0, 0) as "the middle of the window").
const QPoint kBorder(0, 1);

// Drawn in IPAGothic but for the Armenian word, which only DejaVu has, in a taller line; the
// tallest title last, where the last title's height was once every item's.
const std::vector<std::wstring> kTitles = {L"短い", L"𠮷野家の動画", L"A much longer title of a video, Ապրիլ"};

class PopupMovieSelectorTest : public testing::Test {
protected:
    PopupMovieSelectorTest() : selector(&owner) {
        owner.setGeometry(50, 50, 300, 300);
        selector.setFont(QFont("IPAGothic"));
        owner.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
        for (const std::wstring& title : kTitles) selector.AddItem(title);
    }
    // Shown, with the mouse on its border (the window system reports no move to where the mouse
    // already is).
    void Popup() {
        selector.PopupAt(100, 400);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&selector));
        MoveTo(kBorder);
    }
    // The centre of an item, in the selector's window.
    QPoint ItemCentre(int index) const {
        // Item rectangles are relative to the contents rectangle, so the border's width has to be
        // added to get a point in the window.
        return selector.contentsRect().topLeft() + selector.Items()[index].Rect.center().toPoint();
    }
    void MoveTo(QPoint local) { QTest::mouseMove(selector.windowHandle(), local); }
    std::vector<int> States() const {
        std::vector<int> states;
        for (const auto& item : selector.Items()) states.push_back(item.State);
        return states;
    }

    // The selector is built with a pointer to the owner, so the owner has to be declared first; it
    // is then also destroyed last.
    QWidget owner;
    TPopupMovieSelector selector;
};

// The expected sizes are worked out from the font's metrics. The 4 is the margin before any
// SetMargin, counted once in the width and once in the height.
TEST_F(PopupMovieSelectorTest, FitsTheTitlesAndOpensUpwardsFromThePoint) {
    EXPECT_FALSE(selector.isVisible());
    Popup();
    const QFontMetricsF metrics(selector.font());
    qreal widest = 0, tallest = metrics.lineSpacing();
    std::vector<qreal> heights;
    for (const std::wstring& title : kTitles) {
        const QSizeF size = metrics.size(Qt::TextSingleLine, QString::fromStdWString(title));
        widest = std::max(widest, size.width());
        tallest = std::max(tallest, size.height());
        heights.push_back(size.height());
    }
    // The Armenian word takes a fallback font, taller than the selector's own.
    ASSERT_GT(heights[2], heights[0]);
    // The width is cut to a whole number but the height is rounded up: a widest title of 250.6
    // gives 254, a tallest of 17.2 gives 22.
    const int itemWidth = static_cast<int>(4 + widest);
    // Every item as high as the tallest title, none cut.
    const int itemHeight = static_cast<int>(std::ceil(4 + tallest));
    EXPECT_EQ(selector.ItemWidth(), itemWidth);
    EXPECT_EQ(selector.ItemHeight(), itemHeight);
    EXPECT_EQ(selector.contentsRect().size(), QSize(itemWidth, 3 * itemHeight));
    EXPECT_EQ(selector.Items()[2].Rect, QRectF(0, 2 * itemHeight, itemWidth, itemHeight));
    EXPECT_EQ(selector.geometry().left(), 100);
    // Top plus height is the edge just past the last row of pixels; QRect::bottom() would be one
    // less.
    EXPECT_EQ(selector.geometry().top() + selector.height(), 400);
}

// Whichever font the added title takes, the items keep their one height.
TEST_F(PopupMovieSelectorTest, AddingWhileShownGrowsUpwards) {
    Popup();
    const int itemHeight = selector.ItemHeight();
    for (const wchar_t* title : {L"four", L"五番目"}) {
        SCOPED_TRACE(QString::fromStdWString(title).toStdString());
        // Measured anew for each title, as each one must add exactly one item's height. The bottom
        // stays at 400, so the top moves up.
        const int height = selector.height();
        selector.AddItem(title);
        EXPECT_EQ(selector.ItemHeight(), itemHeight);
        EXPECT_EQ(selector.height(), height + itemHeight);
        EXPECT_EQ(selector.geometry().top() + selector.height(), 400);
    }
}

TEST_F(PopupMovieSelectorTest, HighlightsTheItemUnderTheMouse) {
    Popup();
    MoveTo(ItemCentre(0));
    EXPECT_EQ(States(), (std::vector<int>{1, 0, 0}));
    MoveTo(ItemCentre(2));
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(selector.HotIndex(), 2);
    MoveTo(kBorder);
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(selector.HotIndex(), -1);
    MoveTo(ItemCentre(1));
    // Sent directly while the mouse stays over item 1, so that only the leave event can clear the
    // highlight.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&selector, &leave);
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0}));
}

TEST_F(PopupMovieSelectorTest, AReleaseHidesAndReportsTheHotItem) {
    struct Case {
        const char* what;
        int item;  // -1: the border
        std::vector<int> reported;
    };
    for (const Case& c : {Case{"over item 1", 1, {1}}, Case{"on the border", -1, {}}}) {
        SCOPED_TRACE(c.what);
        Popup();
        std::vector<int> reported;
        // Set on each pass because it captures that pass's own list. The popup must already be
        // hidden when the handler runs.
        selector.OnItemSelected = [&](QObject* sender, int index) {
            EXPECT_EQ(sender, &selector);
            EXPECT_FALSE(selector.isVisible());
            reported.push_back(index);
        };
        const QPoint at = c.item < 0 ? kBorder : ItemCentre(c.item);
        // The move makes the item hot before the click; on the border nothing is hot, so the popup
        // hides without a report.
        MoveTo(at);
        QTest::mouseClick(selector.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(selector.isVisible());
        EXPECT_EQ(reported, c.reported);
    }
}

TEST_F(PopupMovieSelectorTest, AMarginChangedWhileHiddenResizesAtOnce) {
    Popup();
    selector.hide();
    const QSize before = selector.contentsRect().size();
    selector.SetMargin(10);
    // The margin goes from 4 to 10, so the width grows by 6 and each of the three items by 6 in
    // height, with no new popup needed.
    EXPECT_EQ(selector.contentsRect().size(), before + QSize(6, 3 * 6));
}

// Points are relative to the contents, not the window. Item 0 covers x from 0 to w - 1 and y from
// 0 to h - 1; y = h already belongs to item 1, and 3 * h is past the last.
TEST_F(PopupMovieSelectorTest, HitTestExcludesTheRightAndBottomEdges) {
    Popup();
    const int w = selector.ItemWidth(), h = selector.ItemHeight();
    EXPECT_EQ(selector.HitTest(QPoint(0, 0)), 0);
    EXPECT_EQ(selector.HitTest(QPoint(w - 1, h - 1)), 0);
    EXPECT_EQ(selector.HitTest(QPoint(w, 0)), -1);
    EXPECT_EQ(selector.HitTest(QPoint(0, h)), 1);
    EXPECT_EQ(selector.HitTest(QPoint(0, 3 * h)), -1);
    EXPECT_EQ(selector.HitTest(QPoint(-1, 0)), -1);
}

TEST_F(PopupMovieSelectorTest, ClearingWhileAnItemIsHotForgetsIt) {
    Popup();
    MoveTo(ItemCentre(2));
    ASSERT_EQ(selector.HotIndex(), 2);
    // Taken before Clear, since ItemCentre looks the item up in the list.
    const QPoint whereItemTwoWas = ItemCentre(2);
    selector.Clear();
    EXPECT_EQ(selector.HotIndex(), -1);
    MoveTo(whereItemTwoWas);
    MoveTo(kBorder);
    selector.AddItem(L"again");
    MoveTo(ItemCentre(0));
    EXPECT_EQ(States(), std::vector<int>{1});
}

TEST_F(PopupMovieSelectorTest, AClickOutsideHidesItAndGoesNowhereElse) {
    auto* button = new QPushButton("behind", &owner);
    button->setGeometry(10, 10, 80, 30);
    // A child added to a window already on screen stays hidden until it is shown.
    button->show();
    int presses = 0;
    QObject::connect(button, &QPushButton::pressed, [&] { ++presses; });
    Popup();
    // The point lies on the button, so a press that passed through the popup would be counted.
    // Events are processed before the release, so that the release too is tried after the popup
    // has dealt with the press.
    QTest::mousePress(owner.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    QCoreApplication::processEvents();
    QTest::mouseRelease(owner.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(selector.isVisible());
    EXPECT_EQ(presses, 0);
}

}  // namespace
