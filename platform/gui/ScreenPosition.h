#pragma once

#include <QPoint>

class QWidget;

namespace platform {

// Where the point `local` of `widget` lies on the screen now, for placing a pop-up against it. Qt's
// mapToGlobal adds the window position it last heard of, and a window manager that reparents a new
// window may not say where it put it until the window is first moved; on X11 the display server
// is asked where the window's client area is. Elsewhere, and without a native window, mapToGlobal.
QPoint ScreenPosition(const QWidget* widget, const QPoint& local);

}  // namespace platform
