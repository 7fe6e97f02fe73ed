/*
 * Recomputes the geometry of a container's registered controls whenever an event filter sees a
 * relevant change. Aligned controls first cut strips off a shrinking rectangle, client controls
 * then get the remainder, and anchored controls are computed from their design rectangles against
 * the whole container. Computing from the design each time keeps rounding errors from piling up
 * over many resizes.
 */
#include "platform/gui/FormLayout.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

namespace {

// One axis of an anchored control: its start and length in a container of `size` (design `designSize`).
std::pair<int, int> AnchorAxis(int start, int length, int designSize, int size, bool nearEdge, bool farEdge) {
    // Example: start 10, length 80 in a design of 100 leaves a far distance of 10. At size 150,
    // both edges give start 10 and length 130, the far edge alone start 60, the near edge alone
    // start 10, and neither start 35.
    const int farDistance = designSize - (start + length);
    if (nearEdge && farEdge) return {start, size - start - farDistance};
    if (farEdge) return {size - farDistance - length, length};
    // A design size of zero has no fraction to keep, so the control stays at its start instead of
    // dividing by zero.
    if (nearEdge || designSize <= 0) return {start, length};
    const double centre = (start + length / 2.0) / designSize;
    return {static_cast<int>(std::lround(centre * size - length / 2.0)), length};
}

}  // namespace

TFormLayout::TFormLayout(QWidget* container, QSize designSize)
    : QObject(container), container_(container), designSize_(designSize) {
    container_->installEventFilter(this);
}

void TFormLayout::Add(QWidget* control, const QRect& designRect, TAlign align, unsigned anchors, TMargins margins) {
    items_.push_back({control, designRect, align, anchors, margins});
    control->setGeometry(designRect);
    // Watched for being shown or hidden, which changes the room left for the others.
    control->installEventFilter(this);
}

// The control moves to the rectangle as given; anchoring to the container's current size waits for
// the next Apply.
void TFormLayout::SetDesignRect(QWidget* control, const QRect& designRect) {
    for (Item& item : items_) {
        if (item.control == control) item.designRect = designRect;
    }
    control->setGeometry(designRect);
}

QRect TFormLayout::Anchored(const Item& item, QSize size) const {
    const QRect& r = item.designRect;
    const auto [x, width] =
        AnchorAxis(r.x(), r.width(), designSize_.width(), size.width(), item.anchors & akLeft, item.anchors & akRight);
    const auto [y, height] = AnchorAxis(r.y(), r.height(), designSize_.height(), size.height(), item.anchors & akTop,
                                        item.anchors & akBottom);
    return QRect(x, y, width, height);
}

void TFormLayout::Apply() {
    const QSize size = container_->size();
    QRect room(QPoint(0, 0), size);
    for (TAlign kind : {alTop, alBottom, alLeft, alRight}) {
        for (const Item& item : items_) {
            // Destroyed controls stay in the list as null pointers. isHidden() is true only for
            // controls hidden themselves, so the layout also works before the container is shown.
            if (!item.control || item.align != kind || item.control->isHidden()) continue;
            const TMargins& m = item.margins;
            // The current size, not the design's, so a control resized by a splitter keeps its new
            // size.
            const int height = item.control->height();
            const int width = item.control->width();
            switch (kind) {
            case alTop:
                item.control->setGeometry(room.left() + m.Left, room.top() + m.Top, room.width() - m.Left - m.Right,
                                          height);
                // Example: in a 400x300 container, a control 30 high with margins of 5 gets y 5
                // and width 390, and the room then starts at 40.
                room.setTop(room.top() + m.Top + height + m.Bottom);
                break;
            case alBottom:
                // QRect's bottom() and right() are the last pixel inside, hence the + 1 for the
                // edge itself.
                item.control->setGeometry(room.left() + m.Left, room.bottom() + 1 - m.Bottom - height,
                                          room.width() - m.Left - m.Right, height);
                room.setBottom(room.bottom() - m.Top - height - m.Bottom);
                break;
            case alLeft:
                item.control->setGeometry(room.left() + m.Left, room.top() + m.Top, width,
                                          room.height() - m.Top - m.Bottom);
                room.setLeft(room.left() + m.Left + width + m.Right);
                break;
            default:
                item.control->setGeometry(room.right() + 1 - m.Right - width, room.top() + m.Top, width,
                                          room.height() - m.Top - m.Bottom);
                room.setRight(room.right() - m.Left - width - m.Right);
                break;
            }
        }
    }
    // Runs after the strips are cut, when the room is final. Several client controls would all get
    // the same rectangle.
    for (const Item& item : items_) {
        if (!item.control || item.control->isHidden()) continue;
        if (item.align == alClient) {
            const TMargins& m = item.margins;
            item.control->setGeometry(room.adjusted(m.Left, m.Top, -m.Right, -m.Bottom));
        } else if (item.align == alNone) {
            item.control->setGeometry(Anchored(item, size));
        }
    }
}

bool TFormLayout::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == container_ && (type == QEvent::Resize || type == QEvent::LayoutRequest)) ||
        (watched != container_ && (type == QEvent::ShowToParent || type == QEvent::HideToParent))) {
        Apply();
    }
    // Not consumed, so the watched widget still handles the event itself.
    return false;
}
