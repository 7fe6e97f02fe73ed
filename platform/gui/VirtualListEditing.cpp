#include <QMetaObject>
#include <QPersistentModelIndex>

#include "platform/gui/VirtualList.h"
#include "platform/gui/VirtualListModel.h"

bool TVirtualList::EditNode(TVirtualNode* node, int column) {
    const QModelIndex index = model_->IndexOf(node, std::max(0, column));
    if (!index.isValid()) return false;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    return edit(index, AllEditTriggers, nullptr);
}

bool TVirtualList::IsEditing() const { return state() == EditingState; }

// Qt asks here for every click, double click and key that might edit; the form is asked only
// where an editor would open now. A click on the selected row waits to be no double click, then
// comes back here for the focused cell.
bool TVirtualList::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opensNow = trigger == AllEditTriggers || (trigger != SelectedClicked && (editTriggers() & trigger));
    if (opensNow && index.isValid() && state() != EditingState && (model_->flags(index) & Qt::ItemIsEditable)) {
        bool allowed = true;
        if (OnEditing) OnEditing(this, model_->NodeOf(index), EventColumn(index.column()), allowed);
        if (!allowed) return false;
    }
    return QTreeView::edit(index, trigger, event);
}

// Qt commits while the editor is still open; what the form does with the text (boxes, renames,
// listings that delete rows) waits until it is closed.
void TVirtualList::TextEdited(const QModelIndex& index, const std::wstring& text) {
    TVirtualNode* node = model_->NodeOf(index);
    if (!node || text == CellText(node, index.column())) return;
    QMetaObject::invokeMethod(
        this,
        [this, edited = QPersistentModelIndex(index), text] {
            if (edited.isValid() && OnNewText)
                OnNewText(this, model_->NodeOf(edited), EventColumn(edited.column()), text);
        },
        Qt::QueuedConnection);
}
