#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <algorithm>

#include "platform/gui/VirtualList.h"
#include "platform/gui/VirtualListModel.h"

namespace {

// The node of the row under a point: rows are whole across the list, also beside the columns.
QPoint IntoColumns(const QPoint& at, const QHeaderView& header) {
    return QPoint(std::clamp(at.x(), 0, std::max(0, header.length() - header.offset() - 1)), at.y());
}

}  // namespace

void TVirtualList::SetDragMode(TVTDragMode mode) {
    dragMode_ = mode;
    setDragEnabled(mode == dmAutomatic);
}

std::unique_ptr<QMimeData> TVirtualList::CreateDragData() {
    std::vector<std::string> formats;
    if (OnGetUserClipboardFormats) OnGetUserClipboardFormats(this, formats);
    auto data = std::make_unique<QMimeData>();
    for (const std::string& format : formats) {
        QByteArray bytes;
        bool rendered = false;
        if (OnRenderOLEData) OnRenderOLEData(this, format, bytes, rendered);
        if (rendered) data->setData(QString::fromStdString(format), bytes);
    }
    return data->formats().isEmpty() ? nullptr : std::move(data);
}

// Qt's own drag would carry the model's rows and remove them after a move; the list's drag carries
// what the form renders, and the rows stay whatever the target did with it.
void TVirtualList::startDrag(Qt::DropActions supportedActions) {
    TVirtualNode* node = FocusedNode();
    bool allowed = true;
    if (OnDragAllowed) OnDragAllowed(this, node, FocusedColumn(), allowed);
    if (!allowed) return;
    std::unique_ptr<QMimeData> data = CreateDragData();
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    const QRect row = GetDisplayRect(node);
    if (!row.isEmpty()) {
        drag->setPixmap(viewport()->grab(row));
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - row.topLeft());
    }
    drag->exec(supportedActions, Qt::CopyAction);
}

void TVirtualList::dragEnterEvent(QDragEnterEvent* event) {
    // Qt's view draws the drop mark and scrolls near the edges; the form decides.
    QTreeView::dragEnterEvent(event);
    DragOver(event);
    // Qt sends the moves and the drop only to a widget that took the enter: the list takes every
    // drag in, and the form answers each position as the moves come.
    if (!event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void TVirtualList::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event);
    DragOver(event);
}

void TVirtualList::DragOver(QDragMoveEvent* event) {
    Qt::DropAction effect = event->proposedAction();
    if (AskDragOver(*event, effect)) {
        event->setDropAction(effect);
        event->accept();
    } else {
        event->ignore();
    }
}

bool TVirtualList::AskDragOver(const QDropEvent& event, Qt::DropAction& effect) {
    bool accept = false;
    if (OnDragOver)
        OnDragOver(this, event.source(), *event.mimeData(), event.modifiers(), DropTarget(event), effect, accept);
    return accept && effect != Qt::IgnoreAction;
}

TVirtualNode* TVirtualList::DropTarget(const QDropEvent& event) const {
    return model_->NodeOf(indexAt(IntoColumns(event.position().toPoint(), *header_)));
}

void TVirtualList::dropEvent(QDropEvent* event) {
    // Qt's view would hand the data to the model; the list ends the view's drag state itself.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    // A drop where the form refuses the drag does nothing, whatever the last move was told.
    Qt::DropAction effect = event->dropAction();
    if (!AskDragOver(*event, effect)) {
        event->ignore();
        return;
    }
    if (OnDragDrop)
        OnDragDrop(this, event->source(), *event->mimeData(), event->modifiers(), DropTarget(*event), effect);
    event->setDropAction(effect);
    event->accept();
}
