/*
 * Lets the user resize a neighbouring widget by dragging. A press finds the sibling on the align
 * side, records its size and the largest size allowed, and shows a rubber band. Moves turn the
 * mouse travel into a clamped candidate size that shifts the band but not the widgets; the release
 * gives the last accepted size to the sibling and moves the splitter beside it. A set control_
 * marks a drag in progress, so moves and releases without one are ignored. SplitterRectFor serves
 * both preview and final placement, so the splitter lands where the band was.
 */
#include "app/ui/controls/KxTransparentSplitter.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

TKxTransparentSplitter::TKxTransparentSplitter(QWidget* parent) : QWidget(parent) { SetAlign(alLeft); }

TKxTransparentSplitter::~TKxTransparentSplitter() = default;

void TKxTransparentSplitter::SetAlign(TAlign align) {
    align_ = align;
    setCursor(Vertical() ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TKxTransparentSplitter::paintEvent(QPaintEvent*) {
    if (!OnPaint) return;
    QPainter canvas(this);
    OnPaint(this, canvas);
}

QWidget* TKxTransparentSplitter::FindControl() const {
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    // The point just beyond the splitter's side.
    QPoint point = pos();
    // A splitter at y 100 aligned to the top probes y 99, the last row of a control that ends
    // directly above it; a gap between the two means nothing is found and no drag starts.
    switch (align_) {
    case alTop: point.ry() -= 1; break;
    case alBottom: point.ry() += height(); break;
    case alLeft: point.rx() -= 1; break;
    case alRight: point.rx() += width(); break;
    default: return nullptr;
    }
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control == this || control->isWindow() || control->isHidden() || !control->isEnabled())
            continue;
        if (control->geometry().contains(point)) return control;
    }
    return nullptr;
}

int TKxTransparentSplitter::SizeOf(const QWidget& control) const {
    return Vertical() ? control.height() : control.width();
}

QRect TKxTransparentSplitter::ControlRectFor(const QRect& control, int size) const {
    QRect r = control;
    switch (align_) {
    case alTop: r.setHeight(size); break;
    // QRect::bottom() is top + height - 1, hence the + 1: a control with top 100 and height 50 has
    // bottom 149, so size 30 gives top 120 and the bottom stays at 149.
    case alBottom: r.setTop(control.bottom() + 1 - size); break;
    case alLeft: r.setWidth(size); break;
    default: r.setLeft(control.right() + 1 - size); break;
    }
    return r;
}

QRect TKxTransparentSplitter::SplitterRectFor(const QRect& control, int size) const {
    const QRect c = ControlRectFor(control, size);
    QRect r = geometry();
    switch (align_) {
    case alTop: r.moveTop(c.bottom() + 1); break;
    case alBottom: r.moveBottom(c.top() - 1); break;
    case alLeft: r.moveLeft(c.right() + 1); break;
    default: r.moveRight(c.left() - 1); break;
    }
    return r;
}

void TKxTransparentSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || control_) return;
    QWidget* control = FindControl();
    if (!control) return;
    control_ = control;
    pressPosition_ = event->globalPosition().toPoint();
    oldSize_ = newSize_ = SizeOf(*control);
    // The control may grow until the splitter reaches the parent's far edge, less the minimum
    // that stays for what lies there.
    const QRect c = control->geometry();
    switch (align_) {
    case alTop: maxSize_ = parentWidget()->height() - c.top() - height() - kMinSize; break;
    case alBottom: maxSize_ = c.bottom() + 1 - height() - kMinSize; break;
    case alLeft: maxSize_ = parentWidget()->width() - c.left() - width() - kMinSize; break;
    default: maxSize_ = c.right() + 1 - width() - kMinSize; break;
    }
    // std::clamp in mouseMoveEvent needs its lower bound not above its upper one, which a small
    // parent would otherwise break.
    maxSize_ = std::max(maxSize_, kMinSize);
    line_ = std::make_unique<QRubberBand>(QRubberBand::Line, parentWidget());
    line_->setGeometry(geometry());
    line_->show();
}

void TKxTransparentSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!control_) return;
    // Measured from the press, not from the last move, so clamped or refused sizes leave no drift.
    const QPoint delta = event->globalPosition().toPoint() - pressPosition_;
    int size = oldSize_;
    switch (align_) {
    case alTop: size += delta.y(); break;
    case alBottom: size -= delta.y(); break;
    case alLeft: size += delta.x(); break;
    default: size -= delta.x(); break;
    }
    size = std::clamp(size, kMinSize, maxSize_);
    if (size == newSize_) return;
    bool accept = true;
    if (OnCanResize) OnCanResize(this, size, accept);
    // The handler runs foreign code that may end the drag or delete the control, so both are
    // checked again; a refused size leaves newSize_ as it was.
    if (!accept || !control_ || !line_) return;
    newSize_ = size;
    line_->setGeometry(SplitterRectFor(control_->geometry(), newSize_));
}

void TKxTransparentSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !control_) return;
    line_.reset();
    QPointer<QWidget> control = control_;
    // Cleared before the geometry changes, so the drag is already over when OnMoved runs.
    control_ = nullptr;
    if (!control || newSize_ == oldSize_) return;
    const QRect old = control->geometry();
    control->setGeometry(ControlRectFor(old, newSize_));
    setGeometry(SplitterRectFor(old, newSize_));
    // The form's layout places the other controls anew.
    control->updateGeometry();
    if (OnMoved) OnMoved(this);
}
