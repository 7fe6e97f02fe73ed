/*
 * Keeps a tree of nodes and presents it to Qt's views as an item model. Rows are added and removed
 * between Qt's begin and end calls, and the list's InitNode and FreeNode run only after the end
 * call, when tree and views agree again. Reads go the other way: a view calls data, flags or
 * headerData, and these ask the list and its header afresh. Throughout, a node's Index must equal
 * its place in its parent's Children, because indexes, deletion and the remapping after a sort all
 * take the row from it.
 */
#include "platform/gui/VirtualListModel.h"

#include <QFontMetrics>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/gui/VirtualList.h"

namespace {

// After row 2 of five is erased, the nodes behind it still say 3 and 4; starting from 2 makes them
// 2 and 3.
void Renumber(TVirtualNode* parent, std::size_t from) {
    for (std::size_t i = from; i < parent->Children.size(); ++i) parent->Children[i]->Index = static_cast<unsigned>(i);
}

// A null column counts as left-justified, so cells can be aligned before the header has a column.
Qt::Alignment AlignmentOf(const TVirtualTreeColumn* column) {
    return HorizontalAlignment(column ? column->Alignment() : taLeftJustify) | Qt::AlignVCenter;
}

}  // namespace

TVirtualListModel::TVirtualListModel(TVirtualList& list) : list_(list) {}

TVirtualNode* TVirtualListModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TVirtualNode*>(index.internalPointer()) : nullptr;
}

// The row comes from node->Index without a search, so a node must be numbered before it is asked
// about here.
QModelIndex TVirtualListModel::IndexOf(const TVirtualNode* node, int column) const {
    if (!node || node == &root_) return {};
    return createIndex(static_cast<int>(node->Index), column, const_cast<TVirtualNode*>(node));
}

// Only links the node in and tells no view, so callers wrap it in beginInsertRows and
// endInsertRows. Index is read before the push and is therefore the new last position.
TVirtualNode* TVirtualListModel::NewChild(TVirtualNode* parent) {
    auto node = std::make_unique<TVirtualNode>();
    node->Parent = parent;
    node->Index = static_cast<unsigned>(parent->Children.size());
    // The trailing parentheses zero the bytes; with a data size of 0, Data stays null.
    if (list_.NodeDataSize() > 0) node->Data.reset(new std::byte[list_.NodeDataSize()]());
    TVirtualNode* added = node.get();
    parent->Children.push_back(std::move(node));
    return added;
}

TVirtualNode* TVirtualListModel::AddChild(TVirtualNode* parent) {
    const int row = static_cast<int>(parent->Children.size());
    // For the hidden root, IndexOf gives an invalid index, which is how Qt names the top level.
    beginInsertRows(IndexOf(parent), row, row);
    TVirtualNode* node = NewChild(parent);
    endInsertRows();
    // Comes after endInsertRows, so whatever the list does with the node finds it already in the
    // model.
    list_.InitNode(parent, node);
    return node;
}

void TVirtualListModel::SetChildCount(TVirtualNode* parent, unsigned count) {
    const unsigned current = static_cast<unsigned>(parent->Children.size());
    if (count > current) {
        // Qt's ranges include the last row: growing from 3 to 5 announces rows 3 to 4.
        beginInsertRows(IndexOf(parent), static_cast<int>(current), static_cast<int>(count) - 1);
        std::vector<TVirtualNode*> added;
        for (unsigned i = current; i < count; ++i) added.push_back(NewChild(parent));
        endInsertRows();
        // Runs once all the new rows are in. The saved pointers hold even when Children
        // reallocates, since each node has its own allocation.
        for (TVirtualNode* node : added) list_.InitNode(parent, node);
    } else if (count < current) {
        beginRemoveRows(IndexOf(parent), static_cast<int>(count), static_cast<int>(current) - 1);
        // Takes ownership of the tail, so that the resize drops only empty pointers and the nodes
        // outlive endRemoveRows. The rows that stay are the first ones and keep their numbers.
        std::vector<std::unique_ptr<TVirtualNode>> gone(std::make_move_iterator(parent->Children.begin() + count),
                                                        std::make_move_iterator(parent->Children.end()));
        parent->Children.resize(count);
        endRemoveRows();
        for (const auto& node : gone) FreeSubtree(node.get());
    }
}

// Reports descendants before their ancestor, so Parent still points at a live node during each
// FreeNode. The memory itself goes later, with the caller's unique_ptr.
void TVirtualListModel::FreeSubtree(TVirtualNode* node) {
    for (const auto& child : node->Children) FreeSubtree(child.get());
    list_.FreeNode(node);
}

void TVirtualListModel::DeleteNode(TVirtualNode* node) {
    if (!node || node == &root_) return;
    TVirtualNode* parent = node->Parent;
    const int row = static_cast<int>(node->Index);
    beginRemoveRows(IndexOf(parent), row, row);
    // Moved out first, because erase would otherwise destroy the node before the list has been
    // told.
    const std::unique_ptr<TVirtualNode> gone = std::move(parent->Children[static_cast<std::size_t>(row)]);
    parent->Children.erase(parent->Children.begin() + row);
    // Must precede endRemoveRows: views may ask for indexes of the later rows as soon as that call
    // signals them.
    Renumber(parent, static_cast<std::size_t>(row));
    endRemoveRows();
    FreeSubtree(gone.get());
}

// Unlike a removal, a reset has no view read a row: on modelAboutToBeReset the tree only forgets the
// rows it laid out, and on modelReset, with the rows gone, it drops an open editor uncommitted and
// the selection and current row silently (no OnChange, OnFocusChanged or OnNewText). The free could
// as well come first; it comes last, as in DeleteNode, so that the rows are still whole for a
// listener of modelAboutToBeReset, which Qt lets read them.
void TVirtualListModel::Clear() {
    beginResetModel();
    const std::vector<std::unique_ptr<TVirtualNode>> gone = std::move(root_.Children);
    root_.Children.clear();
    endResetModel();
    for (const auto& node : gone) FreeSubtree(node.get());
}

void TVirtualListModel::AddColumn(int column) {
    // The model always has one column; the header's first column takes it over.
    if (column == 0) return;
    // Nothing is stored between the two calls, as columnCount reads the header; they only notify
    // the views.
    beginInsertColumns({}, column, column);
    endInsertColumns();
}

void TVirtualListModel::RowChanged(const TVirtualNode* node) {
    const QModelIndex first = IndexOf(node, 0);
    // Covers the whole row, from column 0 to the last; the root and nullptr give no valid index
    // and emit nothing.
    if (first.isValid()) emit dataChanged(first, IndexOf(node, columnCount({}) - 1));
}

// Sorting moves the pointers, not the nodes, so an index's internal pointer still names its node
// afterwards and only its row is out of date. That lets selection, current row and open branches
// follow their nodes.
void TVirtualListModel::SortChildren(TVirtualNode* parent,
                                     const std::function<bool(TVirtualNode*, TVirtualNode*)>& before, bool recursive) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::function<void(TVirtualNode*)> sort = [&](TVirtualNode* node) {
        std::stable_sort(node->Children.begin(), node->Children.end(),
                         [&](const auto& a, const auto& b) { return before(a.get(), b.get()); });
        Renumber(node, 0);
        if (recursive) {
            for (const auto& child : node->Children) sort(child.get());
        }
    };
    sort(parent);
    QModelIndexList moved;
    // Relies on the renumbering above: a node sorted from row 2 to row 0 turns its index (2, 1)
    // into (0, 1).
    for (const QModelIndex& index : persistent) moved.append(IndexOf(NodeOf(index), index.column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex TVirtualListModel::index(int row, int column, const QModelIndex& parent) const {
    const TVirtualNode* node = parent.isValid() ? NodeOf(parent) : &root_;
    if (row < 0 || column < 0 || column >= columnCount({}) || static_cast<std::size_t>(row) >= node->Children.size()) {
        return {};
    }
    return createIndex(row, column, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TVirtualListModel::parent(const QModelIndex& child) const {
    const TVirtualNode* node = NodeOf(child);
    // A top-level node's parent is the root, for which IndexOf returns the invalid index Qt
    // expects. Others get column 0, the only column with children.
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TVirtualListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    const TVirtualNode* node = parent.isValid() ? NodeOf(parent) : &root_;
    return static_cast<int>(node->Children.size());
}

int TVirtualListModel::columnCount(const QModelIndex&) const { return std::max(1, list_.Header()->ColumnCount()); }

// An invalid index has column -1, so the first test also keeps NodeOf's null from being
// dereferenced.
bool TVirtualListModel::Checkable(const QModelIndex& index) const {
    return index.column() == 0 && (list_.TreeOptions().MiscOptions & toCheckSupport) &&
           NodeOf(index)->CheckType == ctCheckBox;
}

QVariant TVirtualListModel::data(const QModelIndex& index, int role) const {
    TVirtualNode* node = NodeOf(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return QString::fromStdWString(list_.CellText(node, index.column()));
    case Qt::DecorationRole: {
        // No picture is no room for one either.
        const QIcon image = list_.CellImage(node, index.column());
        return image.isNull() ? QVariant() : QVariant(image);
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(AlignmentOf(list_.Header()->Column(index.column())));
    case Qt::CheckStateRole:
        // An empty value, unlike Unchecked, makes the view draw no box at all.
        if (!Checkable(index)) return {};
        return node->CheckState == csCheckedNormal ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: {
        // The whole text of a cell too narrow for it, as the list's hints show it.
        if (!(list_.Header()->Options() & hoShowHint)) return {};
        const QString text = QString::fromStdWString(list_.CellText(node, index.column()));
        // Leaves 8 pixels of the section out: in a section of 100, a text up to 92 wide gets no
        // tip.
        const int room = list_.Header()->sectionSize(index.column()) - 8;
        if (QFontMetrics(list_.font()).horizontalAdvance(text) <= room) return {};
        return text;
    }
    default: return {};
    }
}

bool TVirtualListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role == Qt::EditRole) {
        // The list hands changed text on through a queued call, so true here does not mean that
        // the cell already reads differently.
        list_.TextEdited(index, value.toString().toStdWString());
        return true;
    }
    if (role != Qt::CheckStateRole || !Checkable(index)) return false;
    // Any value but Checked, a partial check included, unchecks the node.
    list_.SetCheckState(NodeOf(index),
                        value.value<Qt::CheckState>() == Qt::Checked ? csCheckedNormal : csUncheckedNormal);
    return true;
}

Qt::ItemFlags TVirtualListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Checkable(index)) flags |= Qt::ItemIsUserCheckable;
    const unsigned misc = list_.TreeOptions().MiscOptions;
    // Holds for the whole list; whether one particular cell may be edited is asked in
    // TVirtualList::edit.
    if (misc & toEditable) flags |= Qt::ItemIsEditable;
    if (misc & toAcceptOLEDrop) flags |= Qt::ItemIsDropEnabled;
    if (list_.DragMode() == dmAutomatic) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QVariant TVirtualListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers, and sections without a column, end in the empty value below.
    const TVirtualTreeColumn* column = orientation == Qt::Horizontal ? list_.Header()->Column(section) : nullptr;
    if (!column) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(column->Text());
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(column));
    return {};
}
