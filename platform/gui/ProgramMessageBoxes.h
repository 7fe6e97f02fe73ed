#pragma once

#include <memory>

#include "platform/gui/QtMessageBoxes.h"

namespace platform {

// The message boxes of a GUI program: QtMessageBoxes, except on Qt's offscreen platform, where
// nobody could see or answer a box. There the unattended host stays (platform/ui/MessageBox.h:
// the text goes to the debug trace and the default button answers), so a program run without a
// screen never waits on a box. Made after the QApplication; installed while the object lives.
class ProgramMessageBoxes {
public:
    ProgramMessageBoxes();
    ~ProgramMessageBoxes();
    ProgramMessageBoxes(const ProgramMessageBoxes&) = delete;
    ProgramMessageBoxes& operator=(const ProgramMessageBoxes&) = delete;

private:
    std::unique_ptr<QtMessageBoxes> boxes_;
};

}  // namespace platform
