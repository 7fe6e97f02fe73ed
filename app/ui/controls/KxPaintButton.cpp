/*
 * Folds the mouse events, the latch and the enabled flag into the one state that OnPaint gets. The
 * event handlers and SetDown only store their part and ask for a repaint; paintEvent combines the
 * parts.
 */
#include "app/ui/controls/KxPaintButton.h"

#include <QMouseEvent>
#include <QPainter>

TKxPaintButton::TKxPaintButton(QWidget* parent) : QWidget(parent) {}

void TKxPaintButton::SetDown(bool down) {
    if (down == down_) return;
    down_ = down;
    update();
}

void TKxPaintButton::SetMouseState(int state) {
    mouseState_ = state;
    update();
}

void TKxPaintButton::paintEvent(QPaintEvent*) {
    if (!OnPaint) return;
    // The cast works because mouse states 0, 1 and 2 equal kbsNormal, kbsHot and kbsDown.
    const TKxButtonState state = !isEnabled() ? kbsDisabled
                                 : down_      ? kbsDown
                                              : static_cast<TKxButtonState>(mouseState_);
    QPainter canvas(this);
    OnPaint(this, state, canvas);
}

void TKxPaintButton::mousePressEvent(QMouseEvent* event) {
    // Any button shows as pressed, but a right press while the left is held also cancels the
    // pending click.
    leftPressed_ = event->button() == Qt::LeftButton;
    SetMouseState(2);
    if (OnMouseDown) OnMouseDown(this, *event);
}

void TKxPaintButton::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) OnMouseMove(this, *event);
}

void TKxPaintButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton && leftPressed_) {
        leftPressed_ = false;
        // The handler must not delete the button, whose members are used afterwards.
        if (inside && OnClick) OnClick(this);
    }
    SetMouseState(inside ? 1 : 0);
    if (OnMouseUp) OnMouseUp(this, *event);
}

// Qt delivers the second press of a double click only as this event.
void TKxPaintButton::mouseDoubleClickEvent(QMouseEvent*) {
    // The release ending a double click thus gives no second OnClick.
    leftPressed_ = false;
    if (OnDblClick) OnDblClick(this);
}

void TKxPaintButton::enterEvent(QEnterEvent*) { SetMouseState(1); }

void TKxPaintButton::leaveEvent(QEvent*) { SetMouseState(0); }
