#pragma once

#include <QPointF>
#include <Qt>

class QWidget;

namespace platform {

// Moves a top-level window with the mouse (no edges) or resizes it at `edges`, from a left press
// at `globalPress` (screen coordinates) until the left button is released. The window manager
// does it where it can (QWindow::startSystemMove and startSystemResize); where there is none to
// ask (the offscreen platform, an X server without a window manager) the window follows the mouse
// itself. A resize keeps the window within its minimum and maximum size, the opposite edges
// staying where they are. Nothing for a window without a native window.
void StartMoveResize(QWidget* window, Qt::Edges edges, QPointF globalPress);

}  // namespace platform
