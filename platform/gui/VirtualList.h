#pragma once

#include <QByteArray>
#include <QHeaderView>
#include <QIcon>
#include <QTreeView>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/gui/Alignment.h"
#include "platform/gui/VirtualNode.h"
#include "platform/text/AnsiString.h"

class QMenu;
class QMimeData;
class TVirtualList;
class TVirtualListModel;

constexpr int NoColumn = -1;

enum TVSTTextType { ttNormal, ttStatic };
// Which picture of a node OnGetImageIndex is asked for: the selected one while the node is selected.
enum TVTImageKind { ikNormal, ikSelected };
enum TSortDirection { sdAscending, sdDescending };
enum TVTCellPaintMode { cpmPaint, cpmGetContentMargin };
// dmAutomatic: the mouse dragging selected rows starts a drag; dmManual: no drag starts.
enum TVTDragMode { dmManual, dmAutomatic };

// What a header paint event may take over; the rest the header paints itself.
enum THeaderPaintElement : unsigned {
    hpeBackground = 1,
    hpeDropMark = 2,
    hpeHeaderGlyph = 4,
    hpeSortGlyph = 8,
    hpeText = 16
};
using THeaderPaintElements = unsigned;

struct THeaderPaintInfo {
    QPainter* TargetCanvas = nullptr;
    // NoColumn for the header beyond the last column.
    int Column = NoColumn;
    QRect PaintRectangle;
    bool IsHoverIndex = false;
    bool IsDownIndex = false;
};

struct TVTHeaderHitInfo {
    int Column = NoColumn;
    Qt::MouseButton Button = Qt::LeftButton;
    Qt::KeyboardModifiers Shift;
    int X = 0;
    int Y = 0;
};

enum THeaderOption : unsigned {
    hoColumnResize = 1,
    hoDblClickResize = 2,
    hoDrag = 4,
    hoOwnerDraw = 8,
    hoShowHint = 16,
    hoVisible = 32,
    hoAutoResize = 64,  // the AutoSizeIndex column takes the width the others leave
};

// The options of the list that the windows set. toCheckSupport shows the check boxes of nodes
// whose CheckType asks for one; toAutoSort sorts when the sort column or direction changes and
// when nodes were added. toAcceptOLEDrop lets drags over the list ask OnDragOver; toEditable lets
// a click on the focused, selected row or F2 edit its focused cell.
enum TVTMiscOption : unsigned {
    toAcceptOLEDrop = 1,
    toCheckSupport = 2,
    toEditable = 4,
    toFullRepaintOnResize = 8,
    toReportMode = 16,
    toToggleOnDblClick = 32,
};
enum TVTPaintOption : unsigned {
    toHideFocusRect = 1,
    toShowButtons = 2,
    toShowDropmark = 4,
    toShowHorzGridLines = 8,
    toShowRoot = 16,
    toShowTreeLines = 32,
    toShowVertGridLines = 64,
};
enum TVTSelectionOption : unsigned {
    toExtendedFocus = 1,
    toFullRowSelect = 2,
    toMultiSelect = 4,
    toRightClickSelect = 8
};
enum TVTAutoOption : unsigned { toAutoSort = 1 };

struct TVirtualTreeOptions {
    unsigned MiscOptions = toAcceptOLEDrop | toFullRepaintOnResize | toToggleOnDblClick;
    unsigned PaintOptions = toShowButtons | toShowDropmark | toShowRoot | toShowTreeLines;
    unsigned SelectionOptions = 0;
    unsigned AutoOptions = 0;
};

class TVTHeader;

// One column of the header, by its index in the header's column collection (creation order).
class TVirtualTreeColumn {
public:
    TVirtualTreeColumn(TVTHeader& header, int index) : header_(header), index_(index) {}

    int Index() const { return index_; }
    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& text);
    int Width() const;
    // Kept within MinWidth and MaxWidth.
    void SetWidth(int width);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int width);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int width);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    // The display position, 0 = leftmost. Moving a column shifts the others; a position outside
    // the columns leaves it where it is.
    int Position() const;
    void SetPosition(int position);

private:
    TVTHeader& header_;
    int index_;
    AnsiString text_;
    int minWidth_ = 10;
    int maxWidth_ = 10000;
    TAlignment alignment_ = taLeftJustify;
};

// The list's header with its columns. With hoOwnerDraw every section (and the room beyond the
// last) asks OnHeaderDrawQueryElements what the form paints; OnAdvancedHeaderDraw paints it, then
// the header paints the rest and the caption.
class TVTHeader : public QHeaderView {
public:
    explicit TVTHeader(TVirtualList& list);
    ~TVTHeader() override;

    // Appends a column (width 50).
    TVirtualTreeColumn* AddColumn();
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TVirtualTreeColumn* Column(int index) const;

    int Height() const { return height_; }
    void SetHeight(int height);
    unsigned Options() const { return options_; }
    void SetOptions(unsigned options);
    // The column that hoAutoResize sizes (NoColumn: none); the user sizes the others.
    int AutoSizeIndex() const { return autoSizeIndex_; }
    void SetAutoSizeIndex(int column);

    int SortColumn() const { return sortColumn_; }
    void SetSortColumn(int column);
    TSortDirection SortDirection() const { return sortDirection_; }
    void SetSortDirection(TSortDirection direction);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TVirtualTreeColumn;

    void PaintOwnerDrawn(QPainter* painter, const QRect& rect, int column) const;
    void ColumnChanged(int index);
    void ApplyResizeModes();

    TVirtualList& list_;
    std::vector<std::unique_ptr<TVirtualTreeColumn>> columns_;
    int height_ = 19;
    unsigned options_ = hoColumnResize | hoDrag | hoShowHint;
    int autoSizeIndex_ = NoColumn;
    int sortColumn_ = NoColumn;
    TSortDirection sortDirection_ = sdAscending;
    int pressedSection_ = -1;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
};

// VirtualTreeView's string tree on a QTreeView: the list keeps only the nodes and asks its form
// for every text, paint step, height, comparison and check through the events below (bound with
// Bind). Nodes are made initialised (OnInitNode) and freed (OnFreeNode) once they have left the
// list. Main thread only.
class TVirtualList : public QTreeView {
public:
    TVirtualList(QWidget* parent, const QString& name);
    ~TVirtualList() override;

    TVTHeader* Header() const { return header_; }

    const TVirtualTreeOptions& TreeOptions() const { return options_; }
    void SetTreeOptions(const TVirtualTreeOptions& options);
    int DefaultNodeHeight() const { return defaultNodeHeight_; }
    void SetDefaultNodeHeight(int height);
    int Indent() const { return indentation(); }
    void SetIndent(int indent) { setIndentation(indent); }
    // The pictures OnGetImageIndex chooses from (the designer's image list), drawn before a cell's
    // text.
    const std::vector<QIcon>& Images() const { return images_; }
    void SetImages(std::vector<QIcon> images);
    // The bytes of every node's data; set while the list has no nodes.
    unsigned NodeDataSize() const { return nodeDataSize_; }
    void SetNodeDataSize(unsigned size);

    // The form's record in the node's data bytes.
    template <class T>
    T* GetNodeData(TVirtualNode* node) const {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                      "node data is plain bytes that the list zeroes and frees");
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (!node) return nullptr;
        if (sizeof(T) > nodeDataSize_) throw std::length_error("the node's data is smaller than the record");
        return std::launder(reinterpret_cast<T*>(node->Data.get()));
    }

    // Nodes. A null parent is the top level.
    unsigned RootNodeCount() const;
    // Adds or deletes nodes at the end of the top level.
    void SetRootNodeCount(unsigned count);
    TVirtualNode* AddChild(TVirtualNode* parent);
    void DeleteNode(TVirtualNode* node);
    void Clear();
    unsigned ChildCount(const TVirtualNode* node) const;
    unsigned TotalCount() const;
    unsigned GetNodeLevel(const TVirtualNode* node) const;

    // Walks in tree order (a node, then its children).
    TVirtualNode* GetFirst() const;
    TVirtualNode* GetNext(const TVirtualNode* node) const;
    TVirtualNode* GetFirstChild(const TVirtualNode* node) const;
    TVirtualNode* GetLastChild(const TVirtualNode* node) const;
    TVirtualNode* GetNextSibling(const TVirtualNode* node) const;
    TVirtualNode* GetPreviousSibling(const TVirtualNode* node) const;
    // The node at a point of the list's viewport, or nullptr.
    TVirtualNode* GetNodeAt(int x, int y) const;

    bool Expanded(const TVirtualNode* node) const;
    // Expanding runs OnExpanding, as the user's expanding does.
    void SetExpanded(TVirtualNode* node, bool expanded);
    // The last node that shows (every node above it expanded), or nullptr for an empty list.
    TVirtualNode* GetLastVisible() const;
    // The node's whole row in viewport coordinates; empty when the node does not show.
    QRect GetDisplayRect(TVirtualNode* node) const;
    // Opens the menu at a point of the viewport, as customContextMenuRequested gives it, where that
    // point lies on the screen now (platform::ScreenPosition): also while the window manager has
    // not yet said where it placed the window.
    void PopupMenuAt(QMenu& menu, const QPoint& at) const;

    // Selection (whole rows) and focus.
    bool Selected(const TVirtualNode* node) const;
    void SetSelected(TVirtualNode* node, bool selected);
    unsigned SelectedCount() const;
    TVirtualNode* GetFirstSelected() const;
    TVirtualNode* GetNextSelected(const TVirtualNode* node) const;
    void ClearSelection();
    TVirtualNode* FocusedNode() const;
    void SetFocusedNode(TVirtualNode* node);
    int FocusedColumn() const;
    // Moves the focus within the focused row; nothing without one.
    void SetFocusedColumn(int column);

    TCheckType CheckType(const TVirtualNode* node) const { return node->CheckType; }
    void SetCheckType(TVirtualNode* node, TCheckType type);
    TCheckState CheckState(const TVirtualNode* node) const { return node->CheckState; }
    // Runs OnChecked when the state changes.
    void SetCheckState(TVirtualNode* node, TCheckState state);

    // The node's height: set, measured once (OnMeasureItem) or DefaultNodeHeight.
    int NodeHeight(TVirtualNode* node) const;
    void SetNodeHeight(TVirtualNode* node, int height);

    // Repaints the whole list, or one node's row, with texts asked for anew.
    void Invalidate();
    void InvalidateNode(TVirtualNode* node);
    // Repaints one cell of the node's row (a column of the events), which draws itself otherwise
    // than by its text; its text stays kept.
    void InvalidateCell(TVirtualNode* node, int column);
    void ScrollIntoView(TVirtualNode* node);
    // The rows that show now, top to bottom.
    std::vector<TVirtualNode*> NodesInView() const;
    // Asks OnGetText anew for every cell of the rows that show and repaints only the cells whose
    // text changed: a list whose few cells change at a time costs little to keep current. Until
    // the next refresh those rows paint the texts kept here; a row that comes into view asks for
    // its own, and invalidating a row or the list drops what was kept for it.
    void RefreshTextsInView();

    // Stable sort of every node's children by OnCompareNodes (Result < 0: Node1 first).
    void SortTree(int column, TSortDirection direction);
    // No repaint and no automatic sorting until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Drag and drop (VirtualListDragDrop.cpp). A drag from the list carries the formats the form
    // renders, never the rows themselves: whatever the target does, the list keeps its nodes.
    TVTDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TVTDragMode mode);
    // The data a drag from the list carries: each format of OnGetUserClipboardFormats, in order,
    // that OnRenderOLEData renders; null when it renders none.
    std::unique_ptr<QMimeData> CreateDragData();

    // In-place editing (VirtualListEditing.cpp), with toEditable.
    // Opens the editor on the node's cell, focused, when OnEditing allows it.
    bool EditNode(TVirtualNode* node, int column);
    bool IsEditing() const;

    std::function<void(TVirtualList* Sender, TVirtualNode* Node, int Column, TVSTTextType TextType,
                       std::wstring& CellText)>
        OnGetText;
    // Changes the painter's pen (the text colour) or font before the text is drawn.
    std::function<void(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                       TVSTTextType TextType)>
        OnPaintText;
    std::function<void(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                       TVTCellPaintMode CellPaintMode, const QRect& CellRect, QRect& ContentRect)>
        OnBeforeCellPaint;
    std::function<void(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, int Column,
                       const QRect& CellRect)>
        OnAfterCellPaint;
    // CustomDraw = true: the form painted the whole row itself.
    std::function<void(TVirtualList* Sender, QPainter& TargetCanvas, TVirtualNode* Node, const QRect& ItemRect,
                       bool& CustomDraw)>
        OnBeforeItemPaint;
    std::function<void(TVirtualList* Sender, TVirtualNode* Node, int& NodeHeight)> OnMeasureItem;
    // The index into Images of the node's picture in the column; -1 (the default) for none.
    std::function<void(TVirtualList* Sender, TVirtualNode* Node, TVTImageKind Kind, int Column, int& ImageIndex)>
        OnGetImageIndex;
    // A node opens, by the user or SetExpanded: the form may list its children now, before any of
    // them is painted (a node is shown expandable while it has a child, such as a placeholder the
    // form replaces here), or refuse (Allowed = false), which closes it again.
    std::function<void(TVirtualList* Sender, TVirtualNode* Node, bool& Allowed)> OnExpanding;
    std::function<void(TVirtualList* Sender, TVirtualNode* Node)> OnChecked;
    std::function<void(TVirtualList* Sender, TVirtualNode* Node1, TVirtualNode* Node2, int Column, int& Result)>
        OnCompareNodes;
    std::function<void(TVirtualList* Sender, const TVTHeaderHitInfo& HitInfo)> OnHeaderClick;
    std::function<void(TVirtualList* Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements)>
        OnHeaderDrawQueryElements;
    std::function<void(TVirtualList* Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements)>
        OnAdvancedHeaderDraw;
    std::function<void(TVirtualList* Sender, TVirtualNode* Node, int Column)> OnFocusChanged;
    // A node's selection changed: that node, or nullptr when several changed at once.
    std::function<void(TVirtualList* Sender, TVirtualNode* Node)> OnChange;
    std::function<void(QObject* Sender)> OnDblClick;
    // ParentNode is nullptr for a top-level node.
    std::function<void(TVirtualList* Sender, TVirtualNode* ParentNode, TVirtualNode* Node, unsigned& InitialStates)>
        OnInitNode;
    // A deleted, shrunk away or cleared node has left the list and every view: no event will name
    // it again, so the form may free what its data holds. Children come before their parent.
    std::function<void(TVirtualList* Sender, TVirtualNode* Node)> OnFreeNode;

    // A drag is about to start from the focused node; Allowed starts true.
    std::function<void(TVirtualList* Sender, TVirtualNode* Node, int Column, bool& Allowed)> OnDragAllowed;
    // The formats (MIME types) a drag from the list offers.
    std::function<void(TVirtualList* Sender, std::vector<std::string>& Formats)> OnGetUserClipboardFormats;
    // The bytes of one offered format; a format left with Rendered false is not offered.
    std::function<void(TVirtualList* Sender, const std::string& Format, QByteArray& Data, bool& Rendered)>
        OnRenderOLEData;
    // A drag enters or moves over the list. Source is the widget of this program the drag started
    // in, null for another program; DropTarget the node under the mouse, null below the last.
    // Effect comes as the action the dragging side proposes; Accept (false) takes the drop here.
    std::function<void(TVirtualList* Sender, QObject* Source, const QMimeData& Data, Qt::KeyboardModifiers Shift,
                       TVirtualNode* DropTarget, Qt::DropAction& Effect, bool& Accept)>
        OnDragOver;
    // The drop of a drag OnDragOver takes at the drop point (it is asked once more there); Effect
    // comes as agreed and goes back to the dragging side as what was done.
    std::function<void(TVirtualList* Sender, QObject* Source, const QMimeData& Data, Qt::KeyboardModifiers Shift,
                       TVirtualNode* DropTarget, Qt::DropAction& Effect)>
        OnDragDrop;
    // Whether the cell may be edited; Allowed starts true.
    std::function<void(TVirtualList* Sender, TVirtualNode* Node, int Column, bool& Allowed)> OnEditing;
    // An edit ended with a text other than the cell's. Runs once the editor has closed, on the next
    // turn of the event loop, and only while the node still exists.
    std::function<void(TVirtualList* Sender, TVirtualNode* Node, int Column, const std::wstring& NewText)> OnNewText;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class TVirtualListModel;
    friend class TVTHeader;
    friend class TVirtualTreeColumn;
    class Delegate;

    // The column an event names: NoColumn while the header has none.
    int EventColumn(int modelColumn) const;
    std::wstring CellText(TVirtualNode* node, int modelColumn);
    QIcon CellImage(TVirtualNode* node, int modelColumn);
    void NodeExpanded(const QModelIndex& index);
    void InitNode(TVirtualNode* parent, TVirtualNode* node);
    void FreeNode(TVirtualNode* node);
    void SortIfAutomatic();
    void ApplyOptions();
    void UpdateRow(const TVirtualNode* node);
    void UpdateCell(const TVirtualNode* node, int modelColumn);
    // Asks OnDragOver about the drag and answers the event with its decision.
    void DragOver(QDragMoveEvent* event);
    // Whether OnDragOver takes the drag at the event's point, and with which effect.
    bool AskDragOver(const QDropEvent& event, Qt::DropAction& effect);
    // The node under the event's point, null below the last.
    TVirtualNode* DropTarget(const QDropEvent& event) const;
    // The model's edit of a cell: OnNewText, queued.
    void TextEdited(const QModelIndex& index, const std::wstring& text);

    std::unique_ptr<TVirtualListModel> model_;
    TVTHeader* header_;
    Delegate* delegate_;
    TVirtualTreeOptions options_;
    std::vector<QIcon> images_;
    int defaultNodeHeight_ = 18;
    unsigned nodeDataSize_ = 0;
    int updateCount_ = 0;
    // The texts of the rows refreshed last (RefreshTextsInView), by node, one per model column.
    std::unordered_map<const TVirtualNode*, std::vector<std::wstring>> keptTexts_;
    TVTDragMode dragMode_ = dmManual;
};
