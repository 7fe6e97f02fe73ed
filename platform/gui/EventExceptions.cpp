/*
 * Stops exceptions at the edge of an event handler and shows or traces them by type. A depth
 * counter, raised by PaintEventScope, tells whether a box may open now or has to wait for a
 * zero-delay timer.
 */
#include "platform/gui/EventExceptions.h"

#include <QCoreApplication>
#include <QTimer>
#include <string>

#include "platform/debug/DebugTrace.h"
#include "platform/vcl/Application.h"

namespace platform {
namespace {

int paintDepth = 0;
bool boxPending = false;

void ShowLater(const AnsiString& message) {
    if (boxPending || !QCoreApplication::instance()) {
        DebugTrace("an error raised while painting was dropped: " + message);
        return;
    }
    boxPending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [message] {
        // Cleared before the box is shown, because its modal loop may paint, and an error raised
        // there must be able to queue the next box.
        boxPending = false;
        try {
            // Only the message was kept, so the box gets a fresh Exception and not the original's
            // derived type.
            Application->ShowException(Exception(message));
        } catch (...) {
            DebugTrace("showing an error failed: " + message);
        }
    });
}

}  // namespace

void HandleEventException(std::exception_ptr error) noexcept {
    // The outer try catches what showing or tracing throws. Leaving a noexcept function by
    // exception would end the program.
    try {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            if (IsPainting()) {
                ShowLater(e.Message);
            } else {
                Application->ShowException(e);
            }
        } catch (const std::exception& e) {
            DebugTrace(std::string("an exception escaped an event handler: ") + e.what());
        } catch (...) {
            DebugTrace("an exception escaped an event handler");
        }
    } catch (...) {
        DebugTrace("showing an error raised by an event handler failed");
    }
}

PaintEventScope::PaintEventScope() { ++paintDepth; }

PaintEventScope::~PaintEventScope() { --paintDepth; }

bool IsPainting() { return paintDepth > 0; }

}  // namespace platform
