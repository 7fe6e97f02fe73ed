/*
 * Works out how large a window's frame will be and fits the framed window into a screen's work
 * area. Callers pass the margins from ExpectedFrameMargins to PlaceFrameInWorkArea, which
 * calculates with the outer frame and answers a client rectangle again.
 */
#include "platform/gui/FramePlacement.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/gui/MonitorWorkArea.h"

namespace platform {
namespace {

QMargins FramedMargins(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    // A widget has no handle until its native window is created.
    return handle ? handle->frameMargins() : QMargins();
}

}  // namespace

QMargins ExpectedFrameMargins(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    // All-zero margins count as not framed yet, so the search goes on.
    if (const QMargins own = FramedMargins(window); !own.isNull()) return own;
    // The window manager frames every window alike.
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible()) continue;
        if (const QMargins margins = FramedMargins(other); !margins.isNull()) return margins;
    }
    return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0, 0);
}

// Example: client 300x200 at (1800, 10), top margin 30, work area 1920x1040 at the origin. The
// frame at (1800, -20) moves to (1620, 0), and the client returned lies at (1620, 30).
QRect PlaceFrameInWorkArea(const QRect& client, const QMargins& margins) {
    QRect frame = client.marginsAdded(margins);
    const QRect workArea = WorkAreaFor(frame);
    if (workArea.isEmpty()) return client;
    // In this order, each step seeing the one before: the title bar's corner wins over the far edges.
    frame.setWidth(std::min(frame.width(), workArea.width()));
    frame.setHeight(std::min(frame.height(), workArea.height()));
    frame.moveLeft(
        std::max(workArea.left(), std::min(frame.left(), workArea.left() + workArea.width() - frame.width())));
    frame.moveTop(std::max(workArea.top(), std::min(frame.top(), workArea.top() + workArea.height() - frame.height())));
    return frame.marginsRemoved(margins);
}

}  // namespace platform
