#include "platform/gui/ManualMoveResize.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "platform/gui/ScreenPosition.h"

namespace platform {
namespace {

// Follows the mouse from the press on, taking every mouse event of the window until the left
// button is released; then it goes. Owned by the window's QWindow, so it never outlives it.
class ManualMoveResize : public QObject {
public:
    ManualMoveResize(QWidget* window, Qt::Edges edges, QPointF globalPress)
        : QObject(window->windowHandle()),
          window_(window),
          edges_(edges),
          pressPoint_(globalPress),
          startGeometry_(window->geometry()) {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove: Follow(static_cast<QMouseEvent*>(event)->globalPosition()); return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) End();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return true;
        default: return false;
        }
    }

private:
    void Follow(QPointF globalPosition) {
        if (!window_) return;
        const QPoint delta = (globalPosition - pressPoint_).toPoint();
        const QRect& start = startGeometry_;
        QRect placed = start;
        if (edges_ == Qt::Edges()) {
            placed.moveTopLeft(start.topLeft() + delta);
        } else {
            const QSize minimum = window_->minimumSize();
            const QSize maximum = window_->maximumSize();
            const auto width = [&](int w) { return std::clamp(w, minimum.width(), maximum.width()); };
            const auto height = [&](int h) { return std::clamp(h, minimum.height(), maximum.height()); };
            if (edges_ & Qt::LeftEdge) placed.setLeft(start.right() + 1 - width(start.width() - delta.x()));
            if (edges_ & Qt::RightEdge) placed.setWidth(width(start.width() + delta.x()));
            if (edges_ & Qt::TopEdge) placed.setTop(start.bottom() + 1 - height(start.height() - delta.y()));
            if (edges_ & Qt::BottomEdge) placed.setHeight(height(start.height() + delta.y()));
        }
        window_->setGeometry(placed);
    }

    void End() {
        parent()->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> window_;
    Qt::Edges edges_;
    QPointF pressPoint_;
    QRect startGeometry_;
};

}  // namespace

void StartMoveResize(QWidget* window, Qt::Edges edges, QPointF globalPress) {
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle) return;
    // The window manager's move starts from the press as Qt places it on the screen, and so does
    // the window's own.
    CatchUpWindowPosition(window);
    const bool started = edges == Qt::Edges() ? handle->startSystemMove() : handle->startSystemResize(edges);
    if (!started) new ManualMoveResize(window, edges, globalPress);
}

}  // namespace platform
