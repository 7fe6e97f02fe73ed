#pragma once

#include <QRect>
#include <vector>

// MonitorFromRect with its work area: the screen a window rectangle belongs to.
namespace platform {

struct ScreenArea {
    QRect geometry;
    // Without the panels and docks (QScreen::availableGeometry).
    QRect workArea;
};

// The work area of the screen that `rect` overlaps most, else of the nearest screen; an empty
// rectangle without screens.
QRect WorkAreaFor(const QRect& rect, const std::vector<ScreenArea>& screens);
// The same among the screens of the running program.
QRect WorkAreaFor(const QRect& rect);

}  // namespace platform
