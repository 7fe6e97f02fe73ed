/*
 * Checks TVirtualList through its node calls, its Qt model, its events and its painted pixels. The
 * fixture gives each node a Row, and its OnGetText builds the cell's text from the row's id and
 * the column, such as "r2c0", so a test can tell whose data a cell shows. Tests add rows, set the
 * handlers they watch, act on the list and compare ids, events or pixels; those that use the mouse
 * or read pixels show the list first. A second fixture keeps heap strings in its rows and counts
 * events that reach a node after its free.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/VirtualList.h"

namespace {

// Stays plain data: AddRows assigns it straight into the zeroed memory of a node, and no test
// constructs or destroys one. It takes 16 bytes, and `spare` widens the check that new node data
// is zeroed beyond the two numbers.
struct Row {
    std::uint32_t id;
    std::uint32_t key;
    std::uint8_t spare[8];
};

// A shown list of three columns whose rows tell their id.
class VirtualListTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before a node exists, so that each node gets room for a whole Row.
        list.SetNodeDataSize(sizeof(Row));
        list.SetDefaultNodeHeight(20);
        list.Header()->SetOptions(list.Header()->Options() | hoVisible);
        list.Header()->SetHeight(20);
        for (const char* caption : {"タイトル", "状態", "URL"}) list.Header()->AddColumn()->SetText(caption);
        // The widths add up to 300 in a list 400 wide. Tests count on the columns starting at 0,
        // 120 and 200, and on the free strip to the right of the last one.
        list.Header()->Column(0)->SetWidth(120);
        list.Header()->Column(1)->SetWidth(80);
        list.Header()->Column(2)->SetWidth(100);
        list.OnGetText = [this](TVirtualList*, TVirtualNode* node, int column, TVSTTextType, std::wstring& text) {
            text = L"r" + std::to_wstring(Data(node)->id) + L"c" + std::to_wstring(column);
        };
        list.resize(400, 300);
    }

    Row* Data(TVirtualNode* node) { return list.GetNodeData<Row>(node); }

    // Adds top-level nodes with the given keys; their ids count from 0.
    std::vector<TVirtualNode*> AddRows(const std::vector<std::uint32_t>& keys, TVirtualNode* parent = nullptr) {
        std::vector<TVirtualNode*> nodes;
        for (std::uint32_t key : keys) {
            // A null parent adds at the top level. Ids run on across calls, whatever the parent:
            // after three rows and two children the next node gets id 5, and the id of a deleted
            // node is not used again.
            TVirtualNode* node = list.AddChild(parent);
            *Data(node) = {nextId++, key, {}};
            nodes.push_back(node);
        }
        return nodes;
    }

    // Reads the display text through the model, as a view would. The index is built without a
    // parent, so this fits top-level nodes; for a child it would give the text of the top-level
    // row with the same Index.
    QString Text(TVirtualNode* node, int column) {
        return list.model()->data(list.model()->index(node->Index, column, {})).toString();
    }

    // Walks depth first, a node before its children, and also enters nodes that are not expanded.
    // The result thus shows the structure of the tree and not what is in view.
    std::vector<std::uint32_t> Ids() {
        std::vector<std::uint32_t> ids;
        for (TVirtualNode* node = list.GetFirst(); node; node = list.GetNext(node)) ids.push_back(Data(node)->id);
        return ids;
    }

    // A failed ASSERT leaves this helper and not the calling test, which then runs on with a
    // failure recorded.
    void Show() {
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // The rectangle of the first column's cell, in viewport coordinates. It spans that column and
    // not the whole row, and like Text it takes top-level nodes.
    QRect RowRect(TVirtualNode* node) { return list.visualRect(list.model()->index(node->Index, 0, {})); }

    TVirtualList list{nullptr, "vstTest"};
    std::uint32_t nextId = 0;
};

TEST_F(VirtualListTest, TheFormGivesEveryTextAndNewNodeDataIsZeroed) {
    std::vector<TVirtualNode*> initialised;
    list.OnInitNode = [&](TVirtualList* sender, TVirtualNode* parent, TVirtualNode* node, unsigned&) {
        EXPECT_EQ(sender, &list);
        EXPECT_EQ(parent, nullptr);
        // The handler runs before the test has written to the node, so each byte it sees is what
        // the list put there.
        const Row* row = Data(node);
        EXPECT_EQ(row->id, 0u);
        EXPECT_EQ(row->key, 0u);
        for (std::uint8_t byte : row->spare) EXPECT_EQ(byte, 0);
        initialised.push_back(node);
    };
    // Raising the count from 0 to 3 creates the nodes within the call: all three have been
    // initialised when it returns.
    list.SetRootNodeCount(3);
    EXPECT_EQ(list.RootNodeCount(), 3u);
    EXPECT_EQ(initialised.size(), 3u);
    // Ids 10, 11 and 12 are given in list order, so the first node reads "r10c0" and the last one
    // "r12c2".
    std::uint32_t id = 10;
    for (TVirtualNode* node = list.GetFirst(); node; node = list.GetNext(node)) Data(node)->id = id++;
    EXPECT_EQ(Text(list.GetFirst(), 0), "r10c0");
    EXPECT_EQ(Text(list.GetLastChild(nullptr), 2), "r12c2");
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "状態");

    // One byte more than the node data holds: asking for it must throw instead of handing out a
    // reference past the end.
    struct TooLarge {
        char bytes[sizeof(Row) + 1];
    };
    EXPECT_THROW(list.GetNodeData<TooLarge>(list.GetFirst()), std::length_error);
}

TEST_F(VirtualListTest, WithoutColumnsTheEventsNameNoColumn) {
    TVirtualList bare(nullptr, "vstBare");
    // Starts at 0, the model's own column number, so the test fails if the event passes that
    // number on or does not run at all.
    int column = 0;
    bare.OnGetText = [&](TVirtualList*, TVirtualNode*, int c, TVSTTextType, std::wstring& text) {
        column = c;
        text = L"only";
    };
    bare.AddChild(nullptr);
    EXPECT_EQ(bare.model()->data(bare.model()->index(0, 0, {})).toString(), "only");
    EXPECT_EQ(column, NoColumn);
}

TEST_F(VirtualListTest, EveryNodeIsFreedChildrenFirstWhenDeletedOrCleared) {
    std::vector<std::uint32_t> freed;
    // Reads the row inside the event, so its data must still be alive while OnFreeNode runs.
    list.OnFreeNode = [&](TVirtualList*, TVirtualNode* node) { freed.push_back(Data(node)->id); };
    const std::vector<TVirtualNode*> top = AddRows({0, 0, 0});            // ids 0, 1, 2
    const std::vector<TVirtualNode*> children = AddRows({0, 0}, top[1]);  // ids 3, 4
    AddRows({0}, children[0]);                                            // id 5
    EXPECT_EQ(list.TotalCount(), 6u);
    EXPECT_EQ(list.GetNodeLevel(list.GetFirstChild(children[0])), 2u);
    // Node 1 has the children 3 and 4, and 3 has the child 5; going down before going on gives 0,
    // 1, 3, 5, 4, 2.
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 1, 3, 5, 4, 2}));

    list.DeleteNode(top[1]);
    // Children go before their parent at each level: 5 before 3, then 4, and the deleted node 1
    // last.
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{5, 3, 4, 1}));
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(list.GetFirstChild(nullptr)->Index, 0u);
    // The node with id 2 moves from Index 2 to 1 when its sibling goes. Text looks it up by that
    // Index, so "r2c0" also shows that the model's rows have closed the gap.
    EXPECT_EQ(list.GetNextSibling(list.GetFirst())->Index, 1u);
    EXPECT_EQ(Text(list.GetNextSibling(list.GetFirst()), 0), "r2c0");

    freed.clear();
    AddRows({0});  // id 6
    // The top level holds ids 0, 2 and 6; lowering the count to 2 takes nodes from the end, so 6
    // is freed.
    list.SetRootNodeCount(2);
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{6}));
    freed.clear();
    list.Clear();
    EXPECT_EQ(freed, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(list.GetFirst(), nullptr);
}

TEST_F(VirtualListTest, ASelectedNodeIsDeselectedBeforeItIsFreed) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0, 0});
    std::vector<std::string> events;
    // OnChange reads the node's row, so the change must be reported while that row is alive. A
    // null node stands for a change of several nodes at once.
    list.OnChange = [&](TVirtualList*, TVirtualNode* node) {
        events.push_back("change " + (node ? std::to_string(Data(node)->id) : std::string("several")));
    };
    list.OnFreeNode = [&](TVirtualList*, TVirtualNode* node) {
        events.push_back("free " + std::to_string(Data(node)->id));
    };
    list.SetSelected(nodes[1], true);
    list.DeleteNode(nodes[1]);
    list.SetSelected(nodes[0], true);
    list.Clear();
    // Each selected node reports twice, once when selected and once when deselected just before
    // its free. Clear names node 0 in that second report instead of passing null, and node 2,
    // which was not selected, is freed without a change.
    EXPECT_EQ(events,
              (std::vector<std::string>{"change 1", "change 1", "free 1", "change 0", "change 0", "free 0", "free 2"}));
}

TEST_F(VirtualListTest, CheckBoxesShowWithCheckSupportAndReportEveryChange) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0});
    list.SetCheckType(nodes[0], ctCheckBox);
    const QModelIndex first = list.model()->index(0, 0, {});
    EXPECT_FALSE(list.model()->data(first, Qt::CheckStateRole).isValid());  // no check support yet

    // This is a copy: a flag set in it has no effect until SetTreeOptions hands the whole set
    // back.
    TVirtualTreeOptions options = list.TreeOptions();
    options.MiscOptions |= toCheckSupport;
    list.SetTreeOptions(options);
    EXPECT_EQ(list.model()->data(first, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // The second node was given no check type, so turning on the support gives it no box.
    EXPECT_FALSE(list.model()->data(list.model()->index(1, 0, {}), Qt::CheckStateRole).isValid());

    std::vector<TVirtualNode*> checked;
    list.OnChecked = [&](TVirtualList*, TVirtualNode* node) { checked.push_back(node); };
    list.SetCheckState(nodes[0], csCheckedNormal);
    list.SetCheckState(nodes[0], csCheckedNormal);  // no change, no event
    EXPECT_EQ(list.model()->data(first, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    Show();
    // A click on the box unchecks it again.
    QStyleOptionViewItem option;
    // The style decides where the box lies, so the test asks it with an option like the one for
    // painting. Without HasCheckIndicator the style would leave no room for a box. The rectangle
    // comes from visualRect and is in viewport coordinates, so its centre can be clicked as it is.
    option.initFrom(&list);
    option.rect = list.visualRect(first);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(list.CheckState(nodes[0]), csUncheckedNormal);
    // One entry for the check made by the program and one for the click; setting the same state
    // again added none.
    EXPECT_EQ(checked, (std::vector<TVirtualNode*>{nodes[0], nodes[0]}));
}

TEST_F(VirtualListTest, RowsAreAsHighAsSetMeasuredOnceOrTheDefault) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 1, 2});
    int measured = 0;
    list.OnMeasureItem = [&](TVirtualList*, TVirtualNode* node, int& height) {
        ++measured;
        // The height arrives preset to the default, so a handler that leaves it alone keeps the
        // row at 20.
        EXPECT_EQ(height, 20);
        if (Data(node)->key == 1) height = 60;
    };
    // A height set by hand takes the place of measuring: this node must not reach OnMeasureItem,
    // which leaves two measured nodes.
    list.SetNodeHeight(nodes[2], 35);
    Show();
    EXPECT_EQ(RowRect(nodes[0]).height(), 20);
    EXPECT_EQ(RowRect(nodes[1]).height(), 60);
    EXPECT_EQ(RowRect(nodes[2]).height(), 35);
    EXPECT_EQ(RowRect(nodes[1]).top(), 20);
    // A full repaint must reuse the measured heights; the count below would exceed 2 if it asked
    // again.
    list.Invalidate();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.NodeHeight(nodes[1]), 60);
    EXPECT_EQ(measured, 2);
}

TEST_F(VirtualListTest, SortTreeOrdersEveryLevelStablyAndTheSelectionFollowsItsNodes) {
    const std::vector<TVirtualNode*> top = AddRows({3, 1, 2, 1});  // ids 0..3
    AddRows({2, 1}, top[0]);                                       // ids 4, 5
    std::vector<int> columns;
    list.OnCompareNodes = [&](TVirtualList*, TVirtualNode* a, TVirtualNode* b, int column, int& result) {
        columns.push_back(column);
        // Converted to int before subtracting, so a smaller key gives a negative result. The keys
        // are small enough for the difference to fit.
        result = static_cast<int>(Data(a)->key) - static_cast<int>(Data(b)->key);
    };
    list.SetSelected(top[2], true);

    list.SortTree(1, sdAscending);
    // Ids 1 and 3 share key 1 and keep their order, then come id 2 with key 2 and id 0 with key 3.
    // The children of 0 are sorted among themselves: 5 with key 1 before 4 with key 2.
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 3, 2, 0, 5, 4}));
    EXPECT_EQ(columns.front(), 1);
    EXPECT_TRUE(list.Selected(top[2]));
    EXPECT_EQ(list.SelectedCount(), 1u);
    EXPECT_EQ(Text(top[2], 0), "r2c0");

    list.SortTree(1, sdDescending);
    // Descending does not simply reverse the list: 1 still comes before 3, as equal keys keep
    // their order.
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 4, 5, 2, 1, 3}));
    // The ascending sort left this node at row 2, where it had been. The descending one puts it at
    // row 1, so here the selection must really have followed the node and not the row number.
    EXPECT_TRUE(list.Selected(top[2]));
}

TEST_F(VirtualListTest, AutomaticSortingFollowsTheHeadersSortColumnAndDirection) {
    TVirtualTreeOptions options = list.TreeOptions();
    options.AutoOptions |= toAutoSort;
    list.SetTreeOptions(options);
    list.OnCompareNodes = [&](TVirtualList*, TVirtualNode* a, TVirtualNode* b, int, int& result) {
        result = static_cast<int>(Data(a)->key) - static_cast<int>(Data(b)->key);
    };
    // Rows and sort column may change in any number inside the update; the sort they call for
    // waits for EndUpdate.
    list.BeginUpdate();
    AddRows({2, 3, 1});
    list.Header()->SetSortColumn(1);
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 1, 2}));  // not while updating
    list.EndUpdate();
    // Keys 2, 3, 1 belong to ids 0, 1, 2, so ascending order is 2, 0, 1. The later change of
    // direction lies outside an update and sorts at once.
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{2, 0, 1}));
    list.Header()->SetSortDirection(sdDescending);
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 0, 2}));
}

TEST_F(VirtualListTest, SelectionAndFocusAreReportedAndWalkedInTreeOrder) {
    TVirtualTreeOptions options = list.TreeOptions();
    // toMultiSelect lets the second SetSelected add to the selection. The later click in column 1
    // counts on toFullRowSelect.
    options.SelectionOptions |= toMultiSelect | toFullRowSelect;
    list.SetTreeOptions(options);
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0, 0, 0});
    std::vector<TVirtualNode*> changes;
    list.OnChange = [&](TVirtualList*, TVirtualNode* node) { changes.push_back(node); };
    list.SetSelected(nodes[2], true);
    list.SetSelected(nodes[0], true);
    EXPECT_EQ(list.SelectedCount(), 2u);
    // Node 2 was selected first, yet the walk starts at node 0: it goes by place in the tree and
    // not by time of selection.
    EXPECT_EQ(list.GetFirstSelected(), nodes[0]);
    EXPECT_EQ(list.GetNextSelected(nodes[0]), nodes[2]);
    EXPECT_EQ(list.GetNextSelected(nodes[2]), nullptr);
    list.ClearSelection();
    EXPECT_EQ(list.GetFirstSelected(), nullptr);
    // Clearing two selected nodes gives a single event with a null node.
    EXPECT_EQ(changes, (std::vector<TVirtualNode*>{nodes[2], nodes[0], nullptr}));

    Show();
    TVirtualNode* focused = nullptr;
    // Starts at a value that is no column index, so that a missing event shows.
    int focusColumn = -2;
    list.OnFocusChanged = [&](TVirtualList*, TVirtualNode* node, int column) {
        focused = node;
        focusColumn = column;
    };
    int doubleClicks = 0;
    list.OnDblClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &list);
        ++doubleClicks;
    };
    // The second column covers x 120 to 199, so 150 lies inside it.
    const QPoint secondRowInColumn1(150, RowRect(nodes[1]).center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, secondRowInColumn1);
    EXPECT_EQ(focused, nodes[1]);
    EXPECT_EQ(focusColumn, 1);
    EXPECT_EQ(list.FocusedNode(), nodes[1]);
    EXPECT_EQ(list.GetNodeAt(secondRowInColumn1.x(), secondRowInColumn1.y()), nodes[1]);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, secondRowInColumn1);
    EXPECT_EQ(doubleClicks, 1);

    // The right button selects only with toRightClickSelect.
    const QPoint fourthRow(20, RowRect(nodes[3]).center().y());
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, fourthRow);
    EXPECT_FALSE(list.Selected(nodes[3]));
    // `options` still holds the selection flags set at the start, so this adds to them.
    options.SelectionOptions |= toRightClickSelect;
    list.SetTreeOptions(options);
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, fourthRow);
    EXPECT_TRUE(list.Selected(nodes[3]));
}

TEST_F(VirtualListTest, ColumnsKeepTheirLimitsAndMoveAsPositionsSay) {
    TVirtualTreeColumn* column = list.Header()->Column(1);
    column->SetMinWidth(30);
    column->SetMaxWidth(200);
    // With limits of 30 and 200, a width of 5 is raised to 30 and one of 500 cut to 200.
    column->SetWidth(5);
    EXPECT_EQ(column->Width(), 30);
    column->SetWidth(500);
    EXPECT_EQ(column->Width(), 200);
    // This goes straight to the Qt header and past SetWidth, so the limit has to hold there too.
    list.Header()->resizeSection(1, 1000);  // as a drag of the divider would
    EXPECT_EQ(column->Width(), 200);

    // Column(n) keeps naming the same column wherever it stands. Moving column 0 to position 2
    // shifts columns 1 and 2 one place to the left, to 0 and 1.
    list.Header()->Column(0)->SetPosition(2);
    EXPECT_EQ(list.Header()->Column(1)->Position(), 0);
    EXPECT_EQ(list.Header()->Column(2)->Position(), 1);
    EXPECT_EQ(list.Header()->Column(0)->Position(), 2);
    // Positions run from 0 to 2; 3 and -1 lie outside and must leave the column where it is.
    list.Header()->Column(2)->SetPosition(3);
    list.Header()->Column(2)->SetPosition(-1);
    EXPECT_EQ(list.Header()->Column(2)->Position(), 1);
}

TEST_F(VirtualListTest, TheAutoSizeColumnTakesTheWidthTheOthersLeave) {
    TVTHeader* header = list.Header();
    header->SetAutoSizeIndex(1);
    header->SetOptions(header->Options() | hoAutoResize);
    Show();
    // A lambda, because the viewport's width changes with the list: it is what columns 0 and 2, at
    // 120 and 100, leave over at the time of the call.
    const auto spare = [&] { return list.viewport()->width() - 120 - 100; };
    EXPECT_EQ(header->Column(1)->Width(), spare());
    list.resize(600, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->Column(1)->Width(), spare());
    header->Column(0)->SetWidth(150);
    QCoreApplication::processEvents();
    // Column 0 grew from 120 to 150, and the automatic column pays for those 30 pixels.
    EXPECT_EQ(header->Column(1)->Width(), spare() - 30);
    header->SetOptions(header->Options() & ~hoAutoResize);
    header->Column(1)->SetWidth(70);
    EXPECT_EQ(header->Column(1)->Width(), 70) << "sized as any other column";
}

TEST_F(VirtualListTest, TheHeaderReportsClicksAndLetsTheFormPaintItsBackground) {
    list.Header()->SetOptions(list.Header()->Options() | hoOwnerDraw);
    std::vector<int> queried;
    list.OnHeaderDrawQueryElements = [&](TVirtualList*, THeaderPaintInfo& info, THeaderPaintElements& elements) {
        queried.push_back(info.Column);
        // Claims the background alone; the caption stays with the list, which the scan for pixels
        // other than red relies on.
        elements = hpeBackground;
    };
    list.OnAdvancedHeaderDraw = [&](TVirtualList*, THeaderPaintInfo& info, THeaderPaintElements elements) {
        EXPECT_EQ(elements, THeaderPaintElements(hpeBackground));
        info.TargetCanvas->fillRect(info.PaintRectangle, Qt::red);
    };
    std::vector<TVTHeaderHitInfo> clicks;
    list.OnHeaderClick = [&](TVirtualList*, const TVTHeaderHitInfo& hit) { clicks.push_back(hit); };
    Show();

    // The grab makes the header paint itself, so `queried` is filled by the time it is searched.
    const QImage header = list.Header()->grab().toImage();
    EXPECT_NE(std::find(queried.begin(), queried.end(), 0), queried.end());
    EXPECT_NE(std::find(queried.begin(), queried.end(), 2), queried.end());
    EXPECT_NE(std::find(queried.begin(), queried.end(), NoColumn), queried.end());  // beyond the last column
    EXPECT_EQ(header.pixelColor(1, 1), QColor(Qt::red));
    // The columns end at 300, so this pixel near the right edge lies in the empty stretch that is
    // reported as NoColumn.
    EXPECT_EQ(header.pixelColor(header.width() - 2, 1), QColor(Qt::red));
    bool captionDrawn = false;  // the caption is painted over the form's background
    // Looks through the 120 pixels of the first column; any pixel that is not red must come from
    // something drawn after the fill.
    for (int x = 0; x < 120 && !captionDrawn; ++x) {
        for (int y = 0; y < header.height(); ++y)
            captionDrawn = captionDrawn || header.pixelColor(x, y) != QColor(Qt::red);
    }
    EXPECT_TRUE(captionDrawn);

    // Half of the second column's 80 pixels, measured from where that column starts in the
    // header's viewport.
    const int middleOfSecond = list.Header()->sectionViewportPosition(1) + 40;
    QTest::mouseClick(list.Header()->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(middleOfSecond, 10));
    QTest::mouseClick(list.Header()->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    // Asserted, as the lines below index both entries.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].Column, 1);
    EXPECT_EQ(clicks[0].Button, Qt::LeftButton);
    EXPECT_EQ(clicks[1].Column, 0);
    EXPECT_EQ(clicks[1].Button, Qt::RightButton);
}

TEST_F(VirtualListTest, ThePaintEventsShapeEveryRowAndCell) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 1, 0});
    std::vector<std::pair<TVirtualNode*, int>> beforeCells;
    int afterCells = 0;
    list.OnBeforeItemPaint = [&](TVirtualList*, QPainter& canvas, TVirtualNode* node, const QRect& rect,
                                 bool& customDraw) {
        if (node != nodes[2]) return;
        canvas.fillRect(rect, Qt::blue);
        // Tells the list that the row is finished: no cell events may follow for this node, and
        // its blue must stay uncovered.
        customDraw = true;
    };
    list.OnBeforeCellPaint = [&](TVirtualList*, QPainter& canvas, TVirtualNode* node, int column, TVTCellPaintMode mode,
                                 const QRect& cell, QRect&) {
        EXPECT_EQ(mode, cpmPaint);
        beforeCells.emplace_back(node, column);
        if (column == 2) canvas.fillRect(cell, Qt::green);
    };
    list.OnAfterCellPaint = [&](TVirtualList*, QPainter&, TVirtualNode*, int, const QRect&) { ++afterCells; };
    list.OnPaintText = [&](TVirtualList*, QPainter& canvas, TVirtualNode* node, int, TVSTTextType) {
        // The pen set here is what the list draws the text with, so red may turn up in the row
        // with key 1 and not in the first row.
        if (Data(node)->key == 1) canvas.setPen(Qt::red);
    };
    Show();
    const QImage image = list.viewport()->grab().toImage();
    const auto countOf = [&](QColor colour, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y) == colour;
        }
        return count;
    };
    // RowRect covers the first column; 180 more pixels take in the other two, 80 and 100 wide.
    const QRect first = RowRect(nodes[0]).adjusted(0, 0, 180, 0);
    const QRect second = RowRect(nodes[1]).adjusted(0, 0, 180, 0);
    EXPECT_EQ(countOf(Qt::red, first), 0);
    EXPECT_GT(countOf(Qt::red, second), 0);
    EXPECT_EQ(image.pixelColor(RowRect(nodes[2]).center()), QColor(Qt::blue));
    // (The first row is the current one, its focus shown over it.)
    const QRect thirdCell(200, RowRect(nodes[1]).top(), 100, RowRect(nodes[1]).height());
    // The cell has 100 * 20 = 2000 pixels, so more than 1500 must be green; the rest is left to
    // the text.
    EXPECT_GT(countOf(Qt::green, thirdCell), thirdCell.width() * thirdCell.height() * 3 / 4);  // the text lies over it
    for (const auto& [node, column] : beforeCells) EXPECT_NE(node, nodes[2]);
    EXPECT_EQ(afterCells, static_cast<int>(beforeCells.size()));
    // Two rows of three cells give 6 for one full paint. Showing and grabbing may each paint, so
    // this is a lower bound, while each cell begun must also have been finished.
    EXPECT_GE(beforeCells.size(), 6u);
}

// A node with a child shows its button before the form lists it; opening it lets the form replace
// that child (a placeholder) by the real ones, or refuse.
TEST_F(VirtualListTest, OpeningANodeRunsOnExpandingWhichListsItsChildrenOrRefuses) {
    const std::vector<TVirtualNode*> top = AddRows({0, 1});
    AddRows({9}, top[0]);  // ids 2, 3: placeholders
    AddRows({9}, top[1]);
    bool refuse = true;
    std::vector<TVirtualNode*> expanding;
    list.OnExpanding = [&](TVirtualList* sender, TVirtualNode* node, bool& allowed) {
        expanding.push_back(node);
        // The node with key 1 keeps its placeholder and answers by `refuse`; the other one swaps
        // its placeholder for two new nodes.
        if (Data(node)->key == 1) {
            allowed = !refuse;
            return;
        }
        // The tree changes while the node is still being opened, so the list must cope with
        // children that go and come inside its own event.
        sender->DeleteNode(sender->GetFirstChild(node));
        AddRows({5, 6}, node);
    };
    Show();
    // Both nodes are closed, so their placeholders do not count as visible.
    EXPECT_EQ(list.GetLastVisible(), top[1]);
    EXPECT_EQ(list.GetDisplayRect(top[1]), QRect(0, 20, list.viewport()->width(), 20));

    // The button of the first row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(list.Indent() / 2, 10));
    EXPECT_TRUE(list.Expanded(top[0]));
    // Placeholder 2 has given way to 4 and 5; placeholder 3 remains, as its parent has not been
    // opened.
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{0, 4, 5, 1, 3}));
    EXPECT_EQ(list.GetDisplayRect(list.GetFirstChild(top[0])).top(), 20);
    EXPECT_EQ(list.GetLastVisible(), top[1]);

    list.SetExpanded(top[1], true);
    EXPECT_FALSE(list.Expanded(top[1]));
    // A refused opening has asked the form as well, so both nodes are listed.
    EXPECT_EQ(expanding, (std::vector<TVirtualNode*>{top[0], top[1]}));
    refuse = false;
    list.SetExpanded(top[1], true);
    EXPECT_TRUE(list.Expanded(top[1]));
    // Once allowed, the node opens with the placeholder its handler left in place, which becomes
    // the last visible row.
    EXPECT_EQ(list.GetLastVisible(), list.GetFirstChild(top[1]));
    list.SetExpanded(top[0], false);
    EXPECT_EQ(list.GetDisplayRect(list.GetFirstChild(top[0])), QRect()) << "a hidden node has no row";
}

TEST_F(VirtualListTest, TheFormPicksEachCellsPictureAndItsSelectedOne) {
    const auto icon = [](QColor colour) {
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        return QIcon(pixmap);
    };
    list.SetImages({icon(Qt::red), icon(Qt::blue)});
    const std::vector<TVirtualNode*> nodes = AddRows({0, 1});
    list.OnGetImageIndex = [&](TVirtualList*, TVirtualNode* node, TVTImageKind kind, int column, int& index) {
        // Leaving `index` alone means no picture; that is the answer for the other columns and for
        // the node with key 1.
        if (column == 0 && Data(node)->key == 0) index = kind == ikSelected ? 1 : 0;
    };
    const auto decoration = [&](TVirtualNode* node, int column) {
        return list.model()->data(list.model()->index(static_cast<int>(node->Index), column, {}), Qt::DecorationRole);
    };
    // Copies of a QIcon share its cacheKey, so equal keys mean that this very icon was handed out,
    // without comparing pixels.
    EXPECT_EQ(decoration(nodes[0], 0).value<QIcon>().cacheKey(), list.Images()[0].cacheKey());
    EXPECT_FALSE(decoration(nodes[0], 1).isValid());
    EXPECT_FALSE(decoration(nodes[1], 0).isValid()) << "no picture, no room for one";
    list.SetSelected(nodes[0], true);
    EXPECT_EQ(decoration(nodes[0], 0).value<QIcon>().cacheKey(), list.Images()[1].cacheKey());

    // Deselected again before the paint, so that the red picture and not the blue one is drawn.
    list.SetSelected(nodes[0], false);
    Show();
    const QImage image = list.viewport()->grab().toImage();
    const auto reds = [&](TVirtualNode* node) {
        int count = 0;
        const QRect row = RowRect(node);
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = 0; x < 120; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Accepts near reds instead of the exact colour, so slight changes made while
                // drawing do not matter.
                count += pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80;
            }
        }
        return count;
    };
    // The picture has 16 * 16 = 256 pixels; more than 100 of them are enough to show that it was
    // drawn.
    EXPECT_GT(reds(nodes[0]), 100);
    EXPECT_EQ(reds(nodes[1]), 0);
}

// The region each paint of the viewport covered.
struct PaintRecorder : QObject {
    std::vector<QRegion> paints;
    // Returns false to let each event through, so the viewport still paints while being recorded.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) paints.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

TEST_F(VirtualListTest, ARefreshRepaintsOnlyTheRowsInViewWhoseTextsChangedAndKeepsTheirTexts) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0, 0, 0});
    // Leaves exactly three rows of 20 pixels below the header and inside the frame, so the fourth
    // row exists but is out of view.
    list.resize(400, list.Header()->Height() + 3 * 20 + 2 * list.frameWidth());
    Show();
    ASSERT_EQ(list.NodesInView(), (std::vector<TVirtualNode*>{nodes[0], nodes[1], nodes[2]}));
    int asked = 0;
    // A copy of the fixture's handler: the wrapper calls this, as calling list.OnGetText from
    // inside it would call itself.
    const auto formsText = list.OnGetText;
    list.OnGetText = [&](TVirtualList* sender, TVirtualNode* node, int column, TVSTTextType type, std::wstring& text) {
        ++asked;
        formsText(sender, node, column, type, text);
    };
    PaintRecorder recorder;
    list.viewport()->installEventFilter(&recorder);
    const auto refresh = [&] {
        // Both records start empty for each refresh. The event loop then runs, so that the paint
        // which the refresh scheduled is recorded before the checks.
        recorder.paints.clear();
        asked = 0;
        list.RefreshTextsInView();
        QCoreApplication::processEvents();
    };

    refresh();  // nothing kept yet: every row in view repaints
    // Three rows of three columns make 9 questions. The paint that follows is counted too, so it
    // must have used the texts already fetched.
    EXPECT_EQ(asked, 9);
    ASSERT_EQ(recorder.paints.size(), 1u);
    for (TVirtualNode* node : {nodes[0], nodes[1], nodes[2]}) EXPECT_TRUE(recorder.paints[0].contains(RowRect(node)));

    refresh();  // the same texts: no paint
    EXPECT_EQ(asked, 9);
    EXPECT_TRUE(recorder.paints.empty());

    // The list is not told of this change; it can find it by comparing the new texts with the kept
    // ones.
    Data(nodes[1])->id = 41;
    refresh();
    ASSERT_EQ(recorder.paints.size(), 1u);
    // Top and bottom match the second row, so its neighbours stay out of the paint.
    EXPECT_EQ(recorder.paints[0].boundingRect().top(), RowRect(nodes[1]).top());
    EXPECT_EQ(recorder.paints[0].boundingRect().bottom(), RowRect(nodes[1]).bottom());
    EXPECT_EQ(asked, 9) << "the paint took the texts the refresh had asked for";
    EXPECT_EQ(Text(nodes[1], 0), "r41c0");

    // Until the next refresh a row shows what was kept; invalidating it asks anew.
    Data(nodes[0])->id = 40;
    EXPECT_EQ(Text(nodes[0], 0), "r0c0");
    list.InvalidateNode(nodes[0]);
    EXPECT_EQ(Text(nodes[0], 0), "r40c0");
    Data(nodes[2])->id = 42;
    // Drops the kept texts of all rows, as InvalidateNode does for one.
    list.Invalidate();
    EXPECT_EQ(Text(nodes[2], 2), "r42c2");
    EXPECT_EQ(Text(nodes[3], 1), "r3c1") << "a row out of view always asks";

    // One step of the scroll bar is one row, so the first row leaves and the fourth comes into
    // view.
    list.verticalScrollBar()->setValue(1);
    EXPECT_EQ(list.NodesInView(), (std::vector<TVirtualNode*>{nodes[1], nodes[2], nodes[3]}));
}

// A busy list changes a few cells of a row at a time: only those repaint, and a cell that draws
// more than its text (a bar) repaints alone.
TEST_F(VirtualListTest, ARefreshRepaintsOnlyTheCellsWhoseTextsChanged) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0});
    Show();
    list.OnGetText = [this](TVirtualList*, TVirtualNode* node, int column, TVSTTextType, std::wstring& text) {
        // The second column depends on the key and the others on the id, so a test can change one
        // cell's text without touching the rest of the row.
        text = column == 1 ? L"k" + std::to_wstring(Data(node)->key) : L"r" + std::to_wstring(Data(node)->id);
    };
    const auto cell = [&](TVirtualNode* node, int column) {
        return list.visualRect(list.model()->index(node->Index, column, {}));
    };
    PaintRecorder recorder;
    list.viewport()->installEventFilter(&recorder);
    // Fills the kept texts first. Without this round the next refresh would have nothing to
    // compare with and would repaint whole rows.
    list.RefreshTextsInView();
    QCoreApplication::processEvents();

    recorder.paints.clear();
    Data(nodes[1])->key = 7;
    list.RefreshTextsInView();
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.paints.size(), 1u);
    // Regions are compared exactly: a repaint of the whole row or of a neighbouring cell would
    // fail.
    EXPECT_EQ(recorder.paints[0], QRegion(cell(nodes[1], 1)));
    EXPECT_EQ(Text(nodes[1], 1), "k7");

    recorder.paints.clear();
    // No text has changed here, so the repaint comes from the call alone.
    list.InvalidateCell(nodes[0], 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.paints.size(), 1u);
    EXPECT_EQ(recorder.paints[0], QRegion(cell(nodes[0], 2)));
}

TEST_F(VirtualListTest, GridLinesRunUnderEveryRowAndBesideEveryColumn) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0});
    TVirtualTreeOptions options = list.TreeOptions();
    options.PaintOptions |= toShowHorzGridLines | toShowVertGridLines;
    list.SetTreeOptions(options);
    Show();
    const QImage image = list.viewport()->grab().toImage();
    const QRgb line = list.palette().color(QPalette::Midlight).rgb();
    const QRect row = RowRect(nodes[1]);
    // The points lie in the first and the last column, so the line under the row must run across
    // to the last pixel of the columns, 299.
    for (const int x : {0, 60, 250, 299}) EXPECT_EQ(image.pixel(x, row.bottom()), line) << x;
    // The last pixel of each column: 120 - 1, 200 - 1 and 300 - 1. The row's bottom is left out,
    // since the horizontal line would colour it anyway.
    for (const int right : {119, 199, 299}) {
        for (const int y : {row.top(), row.center().y()}) EXPECT_EQ(image.pixel(right, y), line) << right;
    }
}

// A drag's data is what the form renders, format by format.
TEST_F(VirtualListTest, ADragCarriesTheFormatsTheFormRenders) {
    EXPECT_EQ(list.CreateDragData(), nullptr) << "no formats";
    list.OnGetUserClipboardFormats = [](TVirtualList*, std::vector<std::string>& formats) {
        formats = {"application/x-mark", "text/uri-list", "text/plain"};
    };
    std::vector<std::string> asked;
    list.OnRenderOLEData = [&](TVirtualList* sender, const std::string& format, QByteArray& data, bool& rendered) {
        EXPECT_EQ(sender, &list);
        asked.push_back(format);
        // Returning without setting `rendered` drops the format from the drag, though the form had
        // offered it.
        if (format == "text/plain") return;  // left out
        // Empty data still counts once `rendered` is set: "application/x-mark" appears among the
        // formats with no bytes behind it.
        data = QByteArray::fromStdString(format == "text/uri-list" ? "file:///a.mp4\r\n" : "");
        rendered = true;
    };
    const std::unique_ptr<QMimeData> data = list.CreateDragData();
    ASSERT_NE(data, nullptr);
    // The formats are rendered while the data is created, in the order offered, and not when a
    // target asks for them.
    EXPECT_EQ(asked, (std::vector<std::string>{"application/x-mark", "text/uri-list", "text/plain"}));
    EXPECT_EQ(data->formats(), (QStringList{"application/x-mark", "text/uri-list"}));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl("file:///a.mp4")});

    // With no format rendered the result is null and not an empty QMimeData, so a caller can tell
    // that there is nothing to drag.
    list.OnRenderOLEData = [](TVirtualList*, const std::string&, QByteArray&, bool&) {};
    EXPECT_EQ(list.CreateDragData(), nullptr) << "nothing rendered";
}

// Drags over the list ask the form with the row under the mouse, wherever across the row; the
// form's answer goes back to the dragging side, and the drop hands on what was agreed.
TEST_F(VirtualListTest, DragsOverTheListAskTheFormAboutTheRowUnderTheMouse) {
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0, 0});
    Show();
    struct Asked {
        TVirtualNode* node;
        Qt::KeyboardModifiers shift;
    };
    std::vector<Asked> asked;
    list.OnDragOver = [&](TVirtualList* sender, QObject* source, const QMimeData& data, Qt::KeyboardModifiers shift,
                          TVirtualNode* node, Qt::DropAction& effect, bool& accept) {
        EXPECT_EQ(sender, &list);
        EXPECT_EQ(source, nullptr) << "no drag of this program";
        EXPECT_TRUE(data.hasFormat("application/x-mark"));
        EXPECT_FALSE(accept);
        asked.push_back({node, shift});
        // Takes the drag over the second row alone; the first row and the empty area are refused.
        accept = node == nodes[1];
        effect = shift & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction;
    };
    std::vector<Qt::DropAction> dropped;
    list.OnDragDrop = [&](TVirtualList*, QObject*, const QMimeData&, Qt::KeyboardModifiers, TVirtualNode* node,
                          Qt::DropAction& effect) {
        EXPECT_EQ(node, nodes[1]);
        dropped.push_back(effect);
        // Changes the agreed action, to show that the form's last word travels back in the drop
        // event.
        effect = Qt::IgnoreAction;
    };
    QMimeData data;
    data.setData("application/x-mark", {});
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const QPoint onFirst(20, RowRect(nodes[0]).center().y());
    // The columns end at 300, so 390 is beside the cells, yet the second row must still be found
    // there.
    const QPoint besideSecond(390, RowRect(nodes[1]).center().y());  // right of the last column
    const QPoint belowRows(20, 280);

    // Refused at the first row, yet taken: Qt hands the moves only to a list that took the enter.
    QDragEnterEvent enter(onFirst, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The enter is accepted as an event while its action says that nothing would happen at this
    // spot.
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
    QDragMoveEvent move(besideSecond, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(list.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::MoveAction);
    QDragMoveEvent below(belowRows, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &below);
    EXPECT_FALSE(below.isAccepted());
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].node, nodes[0]);
    EXPECT_EQ(asked[1].node, nodes[1]);
    EXPECT_EQ(asked[1].shift, Qt::ShiftModifier);
    // Below the rows the form is still asked, with a null node.
    EXPECT_EQ(asked[2].node, nullptr);

    // The drag is still under way, but this drop lands on the first row, so OnDragDrop must not
    // run.
    QDropEvent refused(onFirst, actions, &data, Qt::LeftButton, Qt::NoModifier);
    refused.setDropAction(Qt::CopyAction);
    QCoreApplication::sendEvent(list.viewport(), &refused);
    EXPECT_TRUE(dropped.empty()) << "a drop where the form refuses the drag";
    EXPECT_FALSE(refused.isAccepted());

    // A drop ends the drag: the next comes with an enter of its own.
    QDragEnterEvent again(besideSecond, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(list.viewport(), &again);
    QDropEvent drop(besideSecond, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(list.viewport(), &drop);
    // Shift made OnDragOver choose a move, and OnDragDrop starts from that action.
    EXPECT_EQ(dropped, std::vector<Qt::DropAction>{Qt::MoveAction});
    EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction) << "what the form says was done";
    // The list itself moves or copies no rows on a drop; that is left to the form.
    EXPECT_EQ(list.TotalCount(), 3u);
}

// The form decides which cells may be edited; the edited text reaches it once the editor closed,
// and only for a node that still exists.
TEST_F(VirtualListTest, EditingAsksTheFormAndHandsOnTheNewTextAfterTheEditorClosed) {
    TVirtualTreeOptions options = list.TreeOptions();
    options.MiscOptions |= toEditable;
    list.SetTreeOptions(options);
    const std::vector<TVirtualNode*> nodes = AddRows({0, 0});
    Show();
    list.OnEditing = [&](TVirtualList*, TVirtualNode* node, int column, bool& allowed) {
        // Editing is allowed by default, so a handler has to forbid it.
        EXPECT_TRUE(allowed);
        allowed = column == 1 && node == nodes[0];
    };
    std::vector<std::wstring> texts;
    list.OnNewText = [&](TVirtualList*, TVirtualNode* node, int column, const std::wstring& text) {
        EXPECT_EQ(node, nodes[0]);
        EXPECT_EQ(column, 1);
        EXPECT_FALSE(list.IsEditing());
        texts.push_back(text);
    };
    EXPECT_FALSE(list.EditNode(nodes[0], 0));
    EXPECT_FALSE(list.EditNode(nodes[1], 1));
    EXPECT_FALSE(list.IsEditing());

    // The open editor: closed ones stay children, hidden, until their deletion runs.
    const auto openEditor = [&]() -> QLineEdit* {
        for (QLineEdit* editor : list.findChildren<QLineEdit*>()) {
            if (editor->isVisible()) return editor;
        }
        return nullptr;
    };
    // Opens the editor on the one cell the form allows and fills it without ending the edit. Null
    // means that no editor opened, so callers assert before they send keys to it.
    const auto editTo = [&](const QString& text) -> QLineEdit* {
        if (!list.EditNode(nodes[0], 1)) return nullptr;
        QLineEdit* editor = openEditor();
        if (!editor) return nullptr;
        EXPECT_EQ(editor->text(), "r0c1");
        editor->setText(text);
        return editor;
    };
    QLineEdit* editor = editTo("new");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(texts.empty()) << "not inside the commit";
    // The text is handed on in a later turn of the event loop, so the test has to let the loop
    // run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty(); }));
    EXPECT_EQ(texts, std::vector<std::wstring>{L"new"});

    // F2 edits the focused cell; Escape ends without a text.
    texts.clear();
    // F2 goes to the list and not to a cell, so node and column must be focused first.
    list.SetFocusedNode(nodes[0]);
    list.SetFocusedColumn(1);
    QTest::keyClick(&list, Qt::Key_F2);
    ASSERT_TRUE(list.IsEditing());
    QTest::keyClick(openEditor(), Qt::Key_Escape);
    EXPECT_FALSE(list.IsEditing());

    // The text equals what the cell showed, so closing the editor with Return must not count as a
    // new text.
    editor = editTo("r0c1");  // unchanged
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.IsEditing(); }));

    // The node goes between the commit and the turn of the loop that would hand the text on.
    editor = editTo("gone");
    ASSERT_NE(editor, nullptr);
    // Emitted by hand to commit without a key press, so the deletion can follow before the loop
    // turns. The text is then pending for a node that is gone, and the list has to drop it.
    emit list.itemDelegate()->commitData(editor);
    list.DeleteNode(nodes[0]);
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts.empty());
}

// A form whose rows keep their texts on the heap, freed by OnFreeNode, as the movie manager's do:
// every event that reaches a node after its free reads freed memory (AddressSanitizer tells) and is
// counted here too.
class VirtualListFreedRowsTest : public VirtualListTest {
protected:
    // Holds a raw pointer because node data is plain memory that starts zeroed. The node owns the
    // string: Add creates it and OnFreeNode deletes it. The base fixture sets the data size for a
    // Row, which has room for this pointer.
    struct NamedRow {
        std::wstring* name;
    };

    void SetUp() override {
        VirtualListTest::SetUp();
        TVirtualTreeOptions options = list.TreeOptions();
        options.SelectionOptions |= toMultiSelect;
        options.PaintOptions |= toShowRoot | toShowButtons;
        list.SetTreeOptions(options);
        // Must replace the base fixture's handler, which would take the bytes of the pointer for
        // an id.
        list.OnGetText = [this](TVirtualList*, TVirtualNode* node, int column, TVSTTextType, std::wstring& text) {
            text = Name(node) + L"c" + std::to_wstring(column);
        };
        list.OnFocusChanged = [this](TVirtualList*, TVirtualNode* node, int) { Name(node); };
        list.OnChange = [this](TVirtualList*, TVirtualNode* node) { Name(node); };
        list.OnFreeNode = [this](TVirtualList*, TVirtualNode* node) {
            // The address is kept for comparison, to recognise the node later.
            freed.push_back(node);
            delete NodeRow(node)->name;
        };
    }

    void TearDown() override {
        // Clears while `freed` and `lateReads` still exist. They are members of this class and go
        // before `list`, which belongs to the base, so no row may be left whose events would need
        // them.
        list.Clear();
        EXPECT_EQ(lateReads, 0) << "events reached rows already freed";
    }

    NamedRow* NodeRow(TVirtualNode* node) { return list.GetNodeData<NamedRow>(node); }

    std::wstring Name(TVirtualNode* node) {
        // Focus and selection events can come without a node, for instance when several nodes
        // change at once.
        if (!node) return L"";
        // Counted before the string is read, so the count is made even when the read itself goes
        // wrong.
        if (std::find(freed.begin(), freed.end(), node) != freed.end()) ++lateReads;
        return *NodeRow(node)->name;
    }

    TVirtualNode* Add(TVirtualNode* parent, const std::wstring& name) {
        TVirtualNode* node = list.AddChild(parent);
        // Until this line the pointer is null, as new node data is zeroed, so nothing may ask for
        // the node's name before it.
        NodeRow(node)->name = new std::wstring(name);
        return node;
    }

    std::vector<std::wstring> Names() {
        std::vector<std::wstring> names;
        for (TVirtualNode* node = list.GetFirst(); node; node = list.GetNext(node)) names.push_back(Name(node));
        return names;
    }

    // Lets the view lay out and paint what the last change left.
    void LayOut() {
        list.repaint();
        QCoreApplication::processEvents();
    }

    // Addresses of freed nodes. A new node may get the address of an old one and would then look
    // freed, so this has to be emptied before rows are added again.
    std::vector<TVirtualNode*> freed;
    int lateReads = 0;
};

// Twenty rows, the third with two children, shown expanded; the current row, the selection and
// what goes are the case's.
TEST_F(VirtualListFreedRowsTest, RowsGoFromTheViewBeforeTheirDataIsFreed) {
    // `act` gets the list, the twenty top-level nodes and the first child of the third; `left`
    // lists the names that must remain, in tree order.
    struct Case {
        const char* what;
        std::function<void(TVirtualList&, const std::vector<TVirtualNode*>&, TVirtualNode* child)> act;
        std::vector<std::wstring> left;
    };
    // The names in the order of Names(): n0, n1, n2, c0, c1, n3 and so on, 22 in all.
    std::vector<std::wstring> all;
    for (int i = 0; i < 20; ++i) {
        all.push_back(L"n" + std::to_wstring(i));
        if (i == 2) all.insert(all.end(), {L"c0", L"c1"});
    }
    auto without = [&](std::initializer_list<const wchar_t*> gone) {
        std::vector<std::wstring> left = all;
        // Each name must occur in `all`, as erasing at end() is undefined.
        for (const wchar_t* name : gone) left.erase(std::find(left.begin(), left.end(), name));
        return left;
    };
    const std::vector<Case> cases = {
        {"the current row deleted",
         [](TVirtualList& list, const auto& top, auto*) {
             list.SetFocusedNode(top[5]);
             list.SetSelected(top[5], true);
             list.DeleteNode(top[5]);
         },
         without({L"n5"})},
        {"a selected row that is not current deleted",
         [](TVirtualList& list, const auto& top, auto*) {
             list.SetFocusedNode(top[7]);
             // Both rows are selected, which needs toMultiSelect, and n7 stays current while n6
             // goes.
             list.SetSelected(top[6], true);
             list.SetSelected(top[7], true);
             list.DeleteNode(top[6]);
         },
         without({L"n6"})},
        {"the parent of the current row deleted",
         [](TVirtualList& list, const auto& top, auto* child) {
             // Deleting n2 takes c0 and c1 along, so the current row goes although it was not
             // named in the call.
             list.SetFocusedNode(child);
             list.SetSelected(child, true);
             list.DeleteNode(top[2]);
         },
         without({L"n2", L"c0", L"c1"})},
        {"the current row shrunk away",
         [](TVirtualList& list, const auto& top, auto*) {
             list.SetFocusedNode(top[18]);
             list.SetSelected(top[18], true);
             // Keeps n0 to n9 with both children, 12 nodes, and frees ten, among them the current
             // n18.
             list.SetRootNodeCount(10);
         },
         without({L"n10", L"n11", L"n12", L"n13", L"n14", L"n15", L"n16", L"n17", L"n18", L"n19"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case of its own: a reset lets no view read the rows whether they are freed before it or
        // after (TVirtualListModel::Clear); this clear of the last case's rows shows that they leave.
        list.Clear();
        freed.clear();
        std::vector<TVirtualNode*> top;
        for (int i = 0; i < 20; ++i) top.push_back(Add(nullptr, L"n" + std::to_wstring(i)));
        TVirtualNode* child = Add(top[2], L"c0");
        Add(top[2], L"c1");
        Show();
        // Opened so that the children have rows of their own in the view, which the case with the
        // child as current row needs.
        list.SetExpanded(top[2], true);
        list.setFocus();
        // Settles the view first, so that it holds rows and texts for the nodes about to go.
        LayOut();
        const std::size_t before = list.TotalCount();

        c.act(list, top, child);
        // Gives the view the chance to touch a freed row in a later layout or paint, not just
        // during the act.
        LayOut();

        EXPECT_EQ(Names(), c.left);
        // Of 22 nodes, deleting n2 leaves 19, so 3 frees are expected: each lost node is freed
        // once.
        EXPECT_EQ(freed.size(), before - c.left.size());
        EXPECT_EQ(lateReads, 0);
        // The list may or may not pick a new current row; if it does, its name must be readable. A
        // freed node would raise `lateReads`, which TearDown checks again.
        if (TVirtualNode* current = list.FocusedNode()) {
            EXPECT_NE(Name(current), L"");
        }
        freed.clear();
    }
}

}  // namespace
