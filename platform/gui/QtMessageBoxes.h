#pragma once

#include "platform/ui/MessageBox.h"

namespace platform {

// The message boxes of the GUI programs: a QMessageBox centred over the active (modal) window, or
// over the shown main form when no window is active (no window manager gives one the focus), with
// the icon, the buttons and the default button the style asks for. Escape and the window's close
// button answer IDCANCEL when the box has a Cancel button and IDOK for a box with OK alone; other
// boxes cannot be closed that way. A worker's box is shown on the main thread while the worker
// waits. Installed while the object lives.
class QtMessageBoxes : public MessageBoxHost {
public:
    QtMessageBoxes();
    ~QtMessageBoxes() override;
    QtMessageBoxes(const QtMessageBoxes&) = delete;
    QtMessageBoxes& operator=(const QtMessageBoxes&) = delete;

    int Show(const std::string& text, const std::string& caption, unsigned style) override;
};

}  // namespace platform
