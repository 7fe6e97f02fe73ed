#pragma once

#include <QAbstractItemModel>
#include <functional>

#include "platform/gui/VirtualNode.h"

class TVirtualList;

// The model behind a TVirtualList: it owns the nodes, under a hidden root, and asks the list (and
// through it the form) for texts and checks. A model index points at its node.
class TVirtualListModel : public QAbstractItemModel {
public:
    explicit TVirtualListModel(TVirtualList& list);

    TVirtualNode* Root() { return &root_; }
    const TVirtualNode* Root() const { return &root_; }
    // nullptr for an invalid index.
    TVirtualNode* NodeOf(const QModelIndex& index) const;
    // Invalid for the root and nullptr.
    QModelIndex IndexOf(const TVirtualNode* node, int column = 0) const;

    TVirtualNode* AddChild(TVirtualNode* parent);
    // The nodes that go leave the views first, with their data intact while a view may still ask
    // for it (a removal moves the current row and lays the view out); the list frees each one only
    // once they are out of the model.
    void SetChildCount(TVirtualNode* parent, unsigned count);
    void DeleteNode(TVirtualNode* node);
    void Clear();
    void AddColumn(int column);
    void RowChanged(const TVirtualNode* node);
    // Stable sort of the children of `parent` (and with `recursive` of all below it).
    void SortChildren(TVirtualNode* parent, const std::function<bool(TVirtualNode*, TVirtualNode*)>& before,
                      bool recursive);

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Drags and drops go through the list's events, never through the model's data.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const override { return true; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TVirtualNode* NewChild(TVirtualNode* parent);
    void FreeSubtree(TVirtualNode* node);
    bool Checkable(const QModelIndex& index) const;

    TVirtualList& list_;
    TVirtualNode root_;
};
