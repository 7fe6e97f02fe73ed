/*
 * Shows a tree or list whose texts, pictures, row heights and order are asked of event handlers
 * when they are needed. The view works with node pointers and turns them into Qt's model indexes
 * and back through the model, while the header owns the columns and the delegate paints the cells.
 * Texts kept by RefreshTextsInView are used for painting until they are invalidated. Changes
 * between BeginUpdate and EndUpdate are painted and automatically sorted once, at the end.
 * Whatever is kept under a node's pointer has to be dropped in FreeNode.
 */
#include "platform/gui/VirtualList.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/gui/CellTextCache.h"
#include "platform/gui/ScreenPosition.h"
#include "platform/gui/VirtualListModel.h"

namespace {

constexpr int kDefaultColumnWidth = 50;
constexpr int kCaptionMargin = 4;

// The picture a cell's style option carries (OnGetImageIndex), where the style puts it.
void PaintDecoration(QPainter* painter, const QStyleOptionViewItem& cell, const QStyle* style, const QWidget* widget) {
    if (!(cell.features & QStyleOptionViewItem::HasDecoration)) return;
    const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &cell, widget);
    cell.icon.paint(painter, rect, cell.decorationAlignment, QIcon::Normal, QIcon::Off);
}

}  // namespace

// ---- columns

void TVirtualTreeColumn::SetText(const AnsiString& text) {
    text_ = text;
    header_.ColumnChanged(index_);
}

int TVirtualTreeColumn::Width() const { return header_.sectionSize(index_); }

void TVirtualTreeColumn::SetWidth(int width) {
    // The upper bound is raised to the lower one because std::clamp needs them in order. With a
    // minimum of 80 and a maximum of 60 the width becomes 80.
    header_.resizeSection(index_, std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_)));
}

void TVirtualTreeColumn::SetMinWidth(int width) {
    minWidth_ = std::max(0, width);
    // Setting the present width again brings it within the new limit.
    SetWidth(Width());
}

void TVirtualTreeColumn::SetMaxWidth(int width) {
    maxWidth_ = std::max(0, width);
    SetWidth(Width());
}

void TVirtualTreeColumn::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    header_.ColumnChanged(index_);
}

int TVirtualTreeColumn::Position() const { return header_.visualIndex(index_); }

void TVirtualTreeColumn::SetPosition(int position) {
    if (position < 0 || position >= header_.ColumnCount()) return;
    // moveSection takes visual places. The column's index_ is the logical one and stays as it is,
    // so handlers get the same column number wherever the column was moved.
    header_.moveSection(header_.visualIndex(index_), position);
}

// ---- header

TVTHeader::TVTHeader(TVirtualList& list) : QHeaderView(Qt::Horizontal, &list), list_(list) {
    setStretchLastSection(false);
    // With Qt's own minimum out of the way, a column's MinWidth alone sets the lower limit.
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetOptions(options_);
    // A drag by the user does not pass through SetWidth, so the limits are applied here once the
    // section has its new size. Setting it signals again, but the clamp then yields the size the
    // section already has, and Qt does nothing more. Without added columns there is no column
    // object and no limit.
    connect(this, &QHeaderView::sectionResized, this, [this](int logicalIndex, int, int size) {
        const TVirtualTreeColumn* column = Column(logicalIndex);
        if (column && (size < column->MinWidth() || size > column->MaxWidth())) {
            resizeSection(logicalIndex,
                          std::clamp(size, column->MinWidth(), std::max(column->MinWidth(), column->MaxWidth())));
        }
    });
    connect(this, &QHeaderView::sectionClicked, this, [this](int logicalIndex) {
        if (!list_.OnHeaderClick) return;
        // The signal carries just the section, so the place and the modifier keys are asked for at
        // this moment.
        const QPoint at = mapFromGlobal(QCursor::pos());
        list_.OnHeaderClick(&list_,
                            {logicalIndex, Qt::LeftButton, QGuiApplication::keyboardModifiers(), at.x(), at.y()});
    });
    connect(this, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logicalIndex) {
        if (options_ & hoDblClickResize) list_.resizeColumnToContents(logicalIndex);
    });
}

TVTHeader::~TVTHeader() = default;

TVirtualTreeColumn* TVTHeader::AddColumn() {
    const int index = ColumnCount();
    // The column's place in columns_, its model column and its logical section are the same
    // number. It is stored first, so that Column(index) answers while the model adds its own; the
    // width comes last because it needs the section to exist.
    columns_.push_back(std::make_unique<TVirtualTreeColumn>(*this, index));
    list_.model_->AddColumn(index);
    resizeSection(index, kDefaultColumnWidth);
    ApplyResizeModes();
    return columns_.back().get();
}

void TVTHeader::ColumnChanged(int index) {
    emit list_.model_->headerDataChanged(Qt::Horizontal, index, index);
    list_.Invalidate();
}

TVirtualTreeColumn* TVTHeader::Column(int index) const {
    return index >= 0 && index < ColumnCount() ? columns_[static_cast<std::size_t>(index)].get() : nullptr;
}

void TVTHeader::SetHeight(int height) {
    height_ = height;
    // The tree takes the header's height from sizeHint when it lays out its geometries, so both
    // have to be told.
    updateGeometry();
    list_.updateGeometries();
}

void TVTHeader::SetOptions(unsigned options) {
    options_ = options;
    ApplyResizeModes();
    setSectionsMovable(options & hoDrag);
    setVisible(options & hoVisible);
    viewport()->update();
}

void TVTHeader::SetAutoSizeIndex(int column) {
    autoSizeIndex_ = column;
    ApplyResizeModes();
}

void TVTHeader::ApplyResizeModes() {
    if (count() == 0) return;
    // This call sets all sections, so the stretched one has to follow it. An auto-size index whose
    // column does not exist yet is left alone; AddColumn comes here again, so index 2 takes effect
    // with the third column.
    setSectionResizeMode((options_ & hoColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    if ((options_ & hoAutoResize) && autoSizeIndex_ >= 0 && autoSizeIndex_ < count()) {
        setSectionResizeMode(autoSizeIndex_, QHeaderView::Stretch);
    }
}

void TVTHeader::SetSortColumn(int column) {
    if (column == sortColumn_) return;
    sortColumn_ = column;
    list_.SortIfAutomatic();
}

void TVTHeader::SetSortDirection(TSortDirection direction) {
    if (direction == sortDirection_) return;
    sortDirection_ = direction;
    list_.SortIfAutomatic();
}

QSize TVTHeader::sizeHint() const { return QSize(QHeaderView::sizeHint().width(), height_); }

void TVTHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!(options_ & hoOwnerDraw)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // Without added columns the header still paints a section, which the handlers know as
    // NoColumn.
    PaintOwnerDrawn(painter, rect, ColumnCount() == 0 ? NoColumn : logicalIndex);
}

void TVTHeader::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    // Where the last section ends in the viewport: sections of 300 pixels scrolled by 50 end at
    // 250, which leaves a strip of 150 in a viewport of 400. Qt does not call paintSection for
    // that strip, so it is painted here.
    const int end = length() - offset();
    if (!(options_ & hoOwnerDraw) || end >= viewport()->width()) return;
    QPainter painter(viewport());
    PaintOwnerDrawn(&painter, QRect(end, 0, viewport()->width() - end, viewport()->height()), NoColumn);
}

void TVTHeader::PaintOwnerDrawn(QPainter* painter, const QRect& rect, int column) const {
    THeaderPaintInfo info;
    info.TargetCanvas = painter;
    info.Column = column;
    info.PaintRectangle = rect;
    THeaderPaintElements elements = 0;
    // The handler first names the elements it draws itself. The style then draws the background
    // unless it was named, the handler draws its share, and the caption follows on top unless the
    // text was named.
    if (list_.OnHeaderDrawQueryElements) list_.OnHeaderDrawQueryElements(&list_, info, elements);
    painter->save();
    if (!(elements & hpeBackground)) {
        QStyleOptionHeader option;
        initStyleOption(&option);
        // Set after initStyleOption, which fills in the rectangle of the whole header.
        option.rect = rect;
        option.section = column;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    }
    if (elements && list_.OnAdvancedHeaderDraw) list_.OnAdvancedHeaderDraw(&list_, info, elements);
    painter->restore();
    const TVirtualTreeColumn* header = Column(column);
    if (!header || (elements & hpeText)) return;
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    // The margin is taken from both sides, so a section of 100 pixels leaves 92 for the caption,
    // which is shortened with dots to fit.
    const QRect textRect = rect.adjusted(kCaptionMargin, 0, -kCaptionMargin, 0);
    const QString caption = QString::fromStdString(header->Text());
    painter->drawText(textRect, HorizontalAlignment(header->Alignment()) | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(caption, Qt::ElideRight, textRect.width()));
    painter->restore();
}

void TVTHeader::mousePressEvent(QMouseEvent* event) {
    pressedButton_ = event->button();
    // Kept for the release, which counts as a click when the same button comes up over the same
    // section. Beyond the last section this is -1, which the release turns away.
    pressedSection_ = logicalIndexAt(event->position().toPoint());
    QHeaderView::mousePressEvent(event);
}

void TVTHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    // Left clicks come as sectionClicked, which knows a click from a drag or a resize.
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton || event->button() != pressedButton_ || pressedSection_ < 0 ||
        logicalIndexAt(at) != pressedSection_ || !list_.OnHeaderClick) {
        return;
    }
    list_.OnHeaderClick(&list_, {pressedSection_, event->button(), event->modifiers(), at.x(), at.y()});
}

// ---- cells

class TVirtualList::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TVirtualList& list) : QStyledItemDelegate(&list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width follows the content, but the height comes from the node, so rows may differ in
        // height.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     list_.NodeHeight(list_.model_->NodeOf(index)));
    }

    // Paints a cell in separate steps, so that the events can come between them: background,
    // OnBeforeCellPaint, check box, picture, text, focus frame, and OnAfterCellPaint over
    // everything.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        TVirtualNode* node = list_.model_->NodeOf(index);
        const int column = list_.EventColumn(index.column());
        const TVirtualTreeOptions& options = list_.TreeOptions();
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // Whole rows are selected in the selection model. Without toFullRowSelect the mark is
        // taken off here for columns other than model column 0, which keeps it wherever it was
        // moved.
        if (!(options.SelectionOptions & toFullRowSelect) && index.column() != 0) {
            cell.state &= ~QStyle::State_Selected;
        }
        if (options.PaintOptions & toHideFocusRect) cell.state &= ~QStyle::State_HasFocus;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();

        painter->save();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
        if (list_.OnBeforeCellPaint) {
            QRect content = cell.rect;
            // Saved around the handler so that its pen, font or clipping does not reach the steps
            // that follow.
            painter->save();
            list_.OnBeforeCellPaint(&list_, *painter, node, column, cpmPaint, cell.rect, content);
            painter->restore();
        }
        if (cell.features & QStyleOptionViewItem::HasCheckIndicator) {
            QStyleOptionViewItem check = cell;
            check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, widget);
            check.state &= ~QStyle::State_HasFocus;
            check.state |= cell.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
        }
        PaintDecoration(painter, cell, style, widget);
        const bool selected = cell.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = (cell.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        // The cell's font and pen are set before OnPaintText, so that the handler can replace them
        // for the text. The outer save and restore undo both before the next cell.
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        if (list_.OnPaintText) list_.OnPaintText(&list_, *painter, node, column, ttNormal);
        texts_.Draw(*painter, cell, node, index.column(), *style, widget);
        if (cell.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Takes over just the part common to all style options, such as rectangle, state and
            // palette.
            focus.QStyleOption::operator=(cell);
            focus.backgroundColor = cell.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
        if (list_.OnAfterCellPaint) {
            painter->save();
            list_.OnAfterCellPaint(&list_, *painter, node, column, cell.rect);
            painter->restore();
        }
    }

    void Forget(const TVirtualNode* node) { texts_.Forget(node); }

private:
    TVirtualList& list_;
    // Mutable because paint is const but draws through this cache.
    mutable TCellTextCache texts_;
};

// ---- the list

TVirtualList::TVirtualList(QWidget* parent, const QString& name)
    : QTreeView(parent),
      model_(std::make_unique<TVirtualListModel>(*this)),
      header_(new TVTHeader(*this)),
      delegate_(new Delegate(*this)) {
    setObjectName(name);
    setHeader(header_);
    setModel(model_.get());
    header_->setSectionsClickable(true);  // setModel turns it off without sorting
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // With uniform heights Qt would take one row's height for all of them, and heights set for
    // single nodes would be lost.
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);
    ApplyOptions();
    connect(this, &QTreeView::expanded, this, &TVirtualList::NodeExpanded);
}

TVirtualList::~TVirtualList() {
    // Qt reports the selection and the focus going with the model: nobody is to hear of it now.
    OnChange = nullptr;
    OnFocusChanged = nullptr;
    Clear();
    // model_ is a member and is destroyed before the QTreeView base, which must not be left
    // holding it.
    setModel(nullptr);
}

void TVirtualList::SetTreeOptions(const TVirtualTreeOptions& options) {
    options_ = options;
    ApplyOptions();
}

void TVirtualList::ApplyOptions() {
    const unsigned paint = options_.PaintOptions;
    // The top level gets room for buttons or lines when toShowRoot is set together with at least
    // one of the two.
    setRootIsDecorated((paint & toShowRoot) && (paint & (toShowButtons | toShowTreeLines)));
    setItemsExpandable(paint & toShowButtons);
    setExpandsOnDoubleClick(options_.MiscOptions & toToggleOnDblClick);
    // A double click never edits: it toggles or is the form's.
    setEditTriggers((options_.MiscOptions & toEditable) ? SelectedClicked | EditKeyPressed : NoEditTriggers);
    const bool drops = options_.MiscOptions & toAcceptOLEDrop;
    setAcceptDrops(drops);
    viewport()->setAcceptDrops(drops);
    setDropIndicatorShown(paint & toShowDropmark);
    setSelectionMode((options_.SelectionOptions & toMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                                 : QAbstractItemView::SingleSelection);
    viewport()->update();
}

void TVirtualList::SetDefaultNodeHeight(int height) {
    defaultNodeHeight_ = height;
    // Nodes that have a height of their own, set or measured earlier, keep it; the others take the
    // new default in this layout.
    doItemsLayout();
}

void TVirtualList::SetImages(std::vector<QIcon> images) {
    images_ = std::move(images);
    Invalidate();
}

void TVirtualList::SetNodeDataSize(unsigned size) {
    // Ignored while the list has nodes, so that the size does not change under nodes already made.
    if (TotalCount() == 0) nodeDataSize_ = size;
}

// Translates a model column for the handlers: in a list without added columns model column 0
// becomes NoColumn.
int TVirtualList::EventColumn(int modelColumn) const { return header_->ColumnCount() == 0 ? NoColumn : modelColumn; }

std::wstring TVirtualList::CellText(TVirtualNode* node, int modelColumn) {
    // A text kept by RefreshTextsInView comes first, so that painting shows what was compared
    // there. A node not kept, or a column outside its kept texts, is asked of the handler.
    const auto kept = keptTexts_.find(node);
    if (kept != keptTexts_.end() && modelColumn >= 0 && static_cast<std::size_t>(modelColumn) < kept->second.size()) {
        return kept->second[static_cast<std::size_t>(modelColumn)];
    }
    std::wstring text;
    if (OnGetText) OnGetText(this, node, EventColumn(modelColumn), ttNormal, text);
    return text;
}

QIcon TVirtualList::CellImage(TVirtualNode* node, int modelColumn) {
    if (!OnGetImageIndex) return {};
    // Stays -1 when the handler sets nothing. That and an index beyond the images give an empty
    // icon.
    int index = -1;
    OnGetImageIndex(this, node, Selected(node) ? ikSelected : ikNormal, EventColumn(modelColumn), index);
    return index >= 0 && static_cast<std::size_t>(index) < images_.size() ? images_[static_cast<std::size_t>(index)]
                                                                          : QIcon();
}

// Qt reports an expansion once it is made; nothing of it has been painted yet.
void TVirtualList::NodeExpanded(const QModelIndex& index) {
    TVirtualNode* node = model_->NodeOf(index);
    if (!node || !OnExpanding) return;
    const QPersistentModelIndex opened(index);  // the event may delete the node
    bool allowed = true;
    OnExpanding(this, node, allowed);
    if (!allowed && opened.isValid()) collapse(opened);
}

void TVirtualList::InitNode(TVirtualNode* parent, TVirtualNode* node) {
    unsigned states = ivsNone;
    // Handlers do not get to see the model's hidden root, so a top-level node is reported with
    // nullptr as its parent. The handler fills in the states, which are applied after it returns.
    if (OnInitNode) OnInitNode(this, parent == model_->Root() ? nullptr : parent, node, states);
    if (states & ivsSelected) SetSelected(node, true);
    if (states & ivsExpanded) SetExpanded(node, true);
    // Outside BeginUpdate this sorts the tree at each call, so many nodes are best added between
    // BeginUpdate and EndUpdate, which sorts once.
    SortIfAutomatic();
}

void TVirtualList::FreeNode(TVirtualNode* node) {
    // Both stores go by the node's address. A later node may get the same address and would then
    // show the old node's texts if they were left.
    keptTexts_.erase(node);
    delegate_->Forget(node);
    if (OnFreeNode) OnFreeNode(this, node);
}

unsigned TVirtualList::RootNodeCount() const { return static_cast<unsigned>(model_->Root()->Children.size()); }

void TVirtualList::SetRootNodeCount(unsigned count) {
    BeginUpdate();  // one automatic sort at the end
    model_->SetChildCount(model_->Root(), count);
    EndUpdate();
}

TVirtualNode* TVirtualList::AddChild(TVirtualNode* parent) {
    return model_->AddChild(parent ? parent : model_->Root());
}

void TVirtualList::DeleteNode(TVirtualNode* node) {
    if (!node) return;
    // Deselected first, so that OnChange never sees a freed node.
    for (TVirtualNode* inner = node; inner; inner = GetNext(inner)) {
        // GetNext goes depth first, so the nodes below this one follow it directly. For a node of
        // level 1 the walk passes levels 2 and deeper and ends at the next node of level 1 or 0.
        if (inner != node && GetNodeLevel(inner) <= GetNodeLevel(node)) break;
        if (Selected(inner)) SetSelected(inner, false);
    }
    model_->DeleteNode(node);
}

void TVirtualList::Clear() {
    // Done while the nodes still exist, since OnChange is called from it.
    if (SelectedCount() > 0) ClearSelection();
    model_->Clear();
}

unsigned TVirtualList::ChildCount(const TVirtualNode* node) const {
    return static_cast<unsigned>((node ? node : model_->Root())->Children.size());
}

unsigned TVirtualList::TotalCount() const {
    unsigned count = 0;
    // Walks the whole tree at every call, collapsed branches included, so the cost grows with the
    // number of nodes.
    for (const TVirtualNode* node = GetFirst(); node; node = GetNext(node)) ++count;
    return count;
}

unsigned TVirtualList::GetNodeLevel(const TVirtualNode* node) const {
    unsigned level = 0;
    // The hidden root is not counted: a top-level node has level 0 and its children level 1.
    // nullptr gives 0 as well.
    for (const TVirtualNode* p = node ? node->Parent : nullptr; p && p != model_->Root(); p = p->Parent) ++level;
    return level;
}

TVirtualNode* TVirtualList::GetFirst() const { return GetFirstChild(nullptr); }

// Depth-first order without regard to expansion: the first child, or else the next sibling of the
// node or of its nearest ancestor that has one. With A holding A1 and followed by B, the walk is
// A, A1, B, nullptr; from A1 it climbs to A to find B.
TVirtualNode* TVirtualList::GetNext(const TVirtualNode* node) const {
    if (!node) return nullptr;
    if (!node->Children.empty()) return node->Children.front().get();
    for (; node && node != model_->Root(); node = node->Parent) {
        if (TVirtualNode* sibling = GetNextSibling(node)) return sibling;
    }
    return nullptr;
}

TVirtualNode* TVirtualList::GetFirstChild(const TVirtualNode* node) const {
    const TVirtualNode* parent = node ? node : model_->Root();
    return parent->Children.empty() ? nullptr : parent->Children.front().get();
}

TVirtualNode* TVirtualList::GetLastChild(const TVirtualNode* node) const {
    const TVirtualNode* parent = node ? node : model_->Root();
    return parent->Children.empty() ? nullptr : parent->Children.back().get();
}

TVirtualNode* TVirtualList::GetNextSibling(const TVirtualNode* node) const {
    if (!node || !node->Parent) return nullptr;
    const auto& siblings = node->Parent->Children;
    // Index has to be the node's place among its parent's children, so whatever reorders or
    // removes children must number them anew.
    return node->Index + 1 < siblings.size() ? siblings[node->Index + 1].get() : nullptr;
}

TVirtualNode* TVirtualList::GetPreviousSibling(const TVirtualNode* node) const {
    if (!node || !node->Parent || node->Index == 0) return nullptr;
    return node->Parent->Children[node->Index - 1].get();
}

TVirtualNode* TVirtualList::GetNodeAt(int x, int y) const { return model_->NodeOf(indexAt(QPoint(x, y))); }

bool TVirtualList::Expanded(const TVirtualNode* node) const { return isExpanded(model_->IndexOf(node)); }

void TVirtualList::SetExpanded(TVirtualNode* node, bool expanded) { setExpanded(model_->IndexOf(node), expanded); }

// The last row with regard to expansion, not to scrolling: it starts at the last top-level node
// and goes down to the last child as long as the node is expanded.
TVirtualNode* TVirtualList::GetLastVisible() const {
    TVirtualNode* node = GetLastChild(nullptr);
    while (node && !node->Children.empty() && Expanded(node)) node = GetLastChild(node);
    return node;
}

QRect TVirtualList::GetDisplayRect(TVirtualNode* node) const {
    const QRect cell = visualRect(model_->IndexOf(node));
    // The cell supplies just top and height, and the row is widened to the whole viewport. A node
    // without a valid cell rectangle gives an empty one.
    return cell.isValid() ? QRect(0, cell.top(), viewport()->width(), cell.height()) : QRect();
}

void TVirtualList::PopupMenuAt(QMenu& menu, const QPoint& at) const {
    menu.popup(platform::ScreenPosition(viewport(), at));
}

bool TVirtualList::Selected(const TVirtualNode* node) const {
    const QModelIndex index = model_->IndexOf(node);
    return index.isValid() && selectionModel()->isRowSelected(index.row(), index.parent());
}

void TVirtualList::SetSelected(TVirtualNode* node, bool selected) {
    const QModelIndex index = model_->IndexOf(node);
    if (!index.isValid()) return;
    // The Rows flag extends the change to every column, which Selected relies on, as it asks
    // whether the whole row is selected.
    selectionModel()->select(
        index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

unsigned TVirtualList::SelectedCount() const { return static_cast<unsigned>(selectionModel()->selectedRows().size()); }

TVirtualNode* TVirtualList::GetFirstSelected() const {
    TVirtualNode* node = GetFirst();
    // GetNextSelected begins after the node it is given, so the first node is tested here.
    return node && !Selected(node) ? GetNextSelected(node) : node;
}

TVirtualNode* TVirtualList::GetNextSelected(const TVirtualNode* node) const {
    for (TVirtualNode* next = GetNext(node); next; next = GetNext(next)) {
        if (Selected(next)) return next;
    }
    return nullptr;
}

void TVirtualList::ClearSelection() { selectionModel()->clearSelection(); }

TVirtualNode* TVirtualList::FocusedNode() const { return model_->NodeOf(currentIndex()); }

void TVirtualList::SetFocusedNode(TVirtualNode* node) {
    // NoUpdate moves the focus and leaves the selection as it is.
    selectionModel()->setCurrentIndex(model_->IndexOf(node), QItemSelectionModel::NoUpdate);
}

int TVirtualList::FocusedColumn() const {
    return currentIndex().isValid() ? EventColumn(currentIndex().column()) : NoColumn;
}

void TVirtualList::SetFocusedColumn(int column) {
    const QModelIndex current = currentIndex();
    // Without a focused node there is no row whose column could be chosen, so the call has no
    // effect then, nor for a column out of range.
    if (!current.isValid() || column < 0 || column >= model_->columnCount({})) return;
    selectionModel()->setCurrentIndex(current.siblingAtColumn(column), QItemSelectionModel::NoUpdate);
}

void TVirtualList::SetCheckType(TVirtualNode* node, TCheckType type) {
    node->CheckType = type;
    model_->RowChanged(node);
}

void TVirtualList::SetCheckState(TVirtualNode* node, TCheckState state) {
    // An unchanged state raises no event, so a handler of OnChecked may set the same state again
    // without calling itself endlessly.
    if (node->CheckState == state) return;
    node->CheckState = state;
    model_->RowChanged(node);
    if (OnChecked) OnChecked(this, node);
}

int TVirtualList::NodeHeight(TVirtualNode* node) const {
    if (!node) return defaultNodeHeight_;
    // A height above 0 was set or measured before. OnMeasureItem is therefore asked once, and its
    // answer is stored as at least 1, since 0 would mean not yet measured. Without the handler the
    // default is returned but not stored, so a later change of the default still reaches the node.
    if (node->NodeHeight > 0) return node->NodeHeight;
    if (!OnMeasureItem) return defaultNodeHeight_;
    int height = defaultNodeHeight_;
    OnMeasureItem(const_cast<TVirtualList*>(this), node, height);
    node->NodeHeight = std::max(1, height);
    return node->NodeHeight;
}

void TVirtualList::SetNodeHeight(TVirtualNode* node, int height) {
    node->NodeHeight = std::max(1, height);
    model_->RowChanged(node);
}

void TVirtualList::Invalidate() {
    // With the kept texts gone, the next painting asks OnGetText again.
    keptTexts_.clear();
    viewport()->update();
}

void TVirtualList::InvalidateNode(TVirtualNode* node) {
    keptTexts_.erase(node);
    UpdateRow(node);
}

void TVirtualList::InvalidateCell(TVirtualNode* node, int column) { UpdateCell(node, std::max(column, 0)); }

void TVirtualList::UpdateRow(const TVirtualNode* node) {
    const QModelIndex index = model_->IndexOf(node);
    if (!index.isValid()) return;
    const QRect row = visualRect(index);
    viewport()->update(QRect(0, row.top(), viewport()->width(), row.height()));
}

// The tree paints only the columns an updated rectangle crosses (the whole rows when the update
// is of several rectangles).
void TVirtualList::UpdateCell(const TVirtualNode* node, int modelColumn) {
    const QModelIndex index = model_->IndexOf(node);
    if (!index.isValid()) return;
    viewport()->update(visualRect(index.siblingAtColumn(modelColumn)));
}

std::vector<TVirtualNode*> TVirtualList::NodesInView() const {
    std::vector<TVirtualNode*> nodes;
    const int bottom = viewport()->height();
    // Starts at the row under the top edge and ends at the first that begins below the viewport.
    // Rows of 30 pixels in a height of 100, the first at 0, give four: the last begins at 90 and
    // is partly hidden. With no row at the top the result is empty.
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        if (visualRect(index).top() >= bottom) break;
        nodes.push_back(model_->NodeOf(index));
    }
    return nodes;
}

// Asks anew for the texts of the rows in view and repaints just what differs from the kept ones.
// If one of three columns changed, one cell is updated. OnGetText must not delete nodes here,
// because the loop goes over pointers collected beforehand.
void TVirtualList::RefreshTextsInView() {
    const int columns = model_->columnCount({});
    std::unordered_map<const TVirtualNode*, std::vector<std::wstring>> refreshed;
    for (TVirtualNode* node : NodesInView()) {
        std::vector<std::wstring> texts(static_cast<std::size_t>(columns));
        if (OnGetText) {
            for (int column = 0; column < columns; ++column) {
                // Asked of the handler directly, as CellText would return the kept text and no
                // difference would be found.
                OnGetText(this, node, EventColumn(column), ttNormal, texts[static_cast<std::size_t>(column)]);
            }
        }
        const auto kept = keptTexts_.find(node);
        // There is nothing to compare for a node that was not kept, or after the number of columns
        // changed, so the whole row is repainted.
        if (kept == keptTexts_.end() || kept->second.size() != texts.size()) {
            UpdateRow(node);
        } else {
            for (int column = 0; column < columns; ++column) {
                const auto at = static_cast<std::size_t>(column);
                if (kept->second[at] != texts[at]) UpdateCell(node, column);
            }
        }
        refreshed.emplace(node, std::move(texts));
    }
    // Replaces everything kept, so texts of nodes no longer in view are dropped. The updates above
    // are merely scheduled, and painting happens later with the new texts.
    keptTexts_ = std::move(refreshed);
}

void TVirtualList::ScrollIntoView(TVirtualNode* node) { scrollTo(model_->IndexOf(node)); }

void TVirtualList::SortTree(int column, TSortDirection direction) {
    if (!OnCompareNodes) return;
    // The handler answers with a number: below 0 puts a before b, above 0 puts it after, and 0
    // makes them equal, which is also the result when it sets nothing.
    const auto compare = [this, column](TVirtualNode* a, TVirtualNode* b) {
        int result = 0;
        OnCompareNodes(this, a, b, column, result);
        return result;
    };
    if (direction == sdAscending) {
        model_->SortChildren(
            model_->Root(), [&](TVirtualNode* a, TVirtualNode* b) { return compare(a, b) < 0; }, true);
    } else {
        // Descending tests for above 0 instead of negating the ascending test. Equal nodes then
        // come out as not less both ways, which a sort's comparison requires.
        model_->SortChildren(
            model_->Root(), [&](TVirtualNode* a, TVirtualNode* b) { return compare(a, b) > 0; }, true);
    }
}

void TVirtualList::SortIfAutomatic() {
    // Waits while an update is open; EndUpdate calls this again when the outermost one ends.
    if ((options_.AutoOptions & toAutoSort) && updateCount_ == 0 && header_->SortColumn() != NoColumn) {
        SortTree(header_->SortColumn(), header_->SortDirection());
    }
}

void TVirtualList::BeginUpdate() {
    // Calls may be nested, and the outermost one switches painting off.
    if (updateCount_++ == 0) setUpdatesEnabled(false);
}

void TVirtualList::EndUpdate() {
    // A call without a BeginUpdate is ignored, and an inner one just lowers the count. The count
    // is already 0 when SortIfAutomatic runs below, as it would do nothing otherwise.
    if (updateCount_ == 0 || --updateCount_ > 0) return;
    setUpdatesEnabled(true);
    SortIfAutomatic();
    Invalidate();
}

void TVirtualList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    TVirtualNode* node = model_->NodeOf(index);
    auto* self = const_cast<TVirtualList*>(this);
    bool customDraw = false;
    if (OnBeforeItemPaint) {
        painter->save();
        OnBeforeItemPaint(self, *painter, node, option.rect, customDraw);
        painter->restore();
    }
    // A handler that sets customDraw replaces Qt's painting of the row with its own; the grid
    // lines below are drawn in either case.
    if (!customDraw) QTreeView::drawRow(painter, option, index);
    const unsigned paint = options_.PaintOptions;
    if (!(paint & (toShowHorzGridLines | toShowVertGridLines))) return;
    // One pixel wide lines as rectangles: the same pixels as a pen's line, without stroking it.
    const QColor line = palette().color(QPalette::Midlight);
    const QRect& row = option.rect;
    if (paint & toShowHorzGridLines) {
        painter->fillRect(QRect(QPoint(row.left(), row.bottom()), QPoint(row.right(), row.bottom())), line);
    }
    if (paint & toShowVertGridLines) {
        for (int visual = 0; visual < header_->count(); ++visual) {
            const int logical = header_->logicalIndex(visual);
            // The last pixel column inside the section: one that starts at 50 and is 100 wide has
            // its line at 149. Positions come from the viewport, so the lines follow scrolling and
            // moved columns.
            const int right = header_->sectionViewportPosition(logical) + header_->sectionSize(logical) - 1;
            painter->fillRect(QRect(QPoint(right, row.top()), QPoint(right, row.bottom())), line);
        }
    }
}

void TVirtualList::mousePressEvent(QMouseEvent* event) {
    // Without toRightClickSelect the right button leaves the selection as it is.
    if (event->button() == Qt::RightButton && !(options_.SelectionOptions & toRightClickSelect)) {
        // Accepted, so that the press is not passed on to the parent widget.
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TVirtualList::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt opens or closes a row only from its first column, whose index alone has children; the list
    // does from anywhere across the row.
    const QPersistentModelIndex at = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    // For column 0 the base class has toggled the row already, and doing it again would undo that.
    // The state test leaves the row alone when the base call has put the view into another state,
    // such as editing.
    if (at.isValid() && at.column() != 0 && itemsExpandable() && expandsOnDoubleClick() && state() == NoState) {
        const QModelIndex row = at.sibling(at.row(), 0);
        if (model_->hasChildren(row)) setExpanded(row, !isExpanded(row));
    }
    // Comes last, so the handler finds the row already toggled. It is also called for a double
    // click beside the rows.
    if (OnDblClick) OnDblClick(this);
}

void TVirtualList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // The indexes differ by column too, so a move within one row is reported with the same node
    // and another column.
    if (OnFocusChanged && current != previous) {
        OnFocusChanged(this, model_->NodeOf(current), current.isValid() ? EventColumn(current.column()) : NoColumn);
    }
}

void TVirtualList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (!OnChange) return;
    // The one node whose selection changed, or nullptr for several.
    TVirtualNode* changed = nullptr;
    for (const QItemSelection* selection : {&selected, &deselected}) {
        for (const QItemSelectionRange& range : *selection) {
            // Moving a single selection from one row to another puts one range in each list. The
            // second names a different node, so the handler gets nullptr, as it does for a range
            // over several rows. Several ranges within one row still count as one node.
            if (range.top() != range.bottom() || (changed && changed != model_->NodeOf(range.topLeft()))) {
                OnChange(this, nullptr);
                return;
            }
            changed = model_->NodeOf(range.topLeft());
        }
    }
    OnChange(this, changed);
}
