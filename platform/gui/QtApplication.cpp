/*
 * Wraps QApplication::notify in a catch-all; an event whose handler threw is returned as not
 * handled.
 */
#include "platform/gui/QtApplication.h"

#include <QEvent>
#include <optional>

#include "platform/gui/EventExceptions.h"

namespace platform {

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    // Declared outside the try, so the scope still stands while HandleEventException runs.
    std::optional<PaintEventScope> painting;
    if (event->type() == QEvent::Paint) painting.emplace();
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleEventException(std::current_exception());
        return false;
    }
}

}  // namespace platform
