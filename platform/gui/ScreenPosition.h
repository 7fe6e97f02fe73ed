#pragma once

#include <QPoint>

class QWidget;

namespace platform {

// Where the point `local` of `widget` lies on the screen now, for placing a pop-up against it. Qt's
// mapToGlobal adds the window position it last heard of, and a window manager that reparents a new
// window may not say where it put it until the window is first moved; on X11 the display server
// is asked where the window's client area is. Elsewhere, and without a native window, mapToGlobal.
QPoint ScreenPosition(const QWidget* widget, const QPoint& local);

// Moves Qt's idea of the top-level `window`, its QWindow's and its widget's, to where the display
// server has it (ScreenPosition), which leaves the window where it is: a move or resize that starts
// from a place Qt never heard of would take the window's own position for part of the drag.
void CatchUpWindowPosition(QWidget* window);

}  // namespace platform
