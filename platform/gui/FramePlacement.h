#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window's frame (title bar and borders) will lie, for placing a window before it is shown:
// positions are those of the client area, while the title bar is what the user needs to reach.
namespace platform {

// The window manager's frame around `window`: its own once it has been framed, else that of another
// framed window of the program, else a title bar of the style's height. None for a frameless window.
QMargins ExpectedFrameMargins(const QWidget* window);

// The client rectangle `client` moved (and shrunk where it is larger) so that its frame, `margins`
// around it, lies inside the work area of the screen it belongs to. Unchanged without screens.
QRect PlaceFrameInWorkArea(const QRect& client, const QMargins& margins);

}  // namespace platform
