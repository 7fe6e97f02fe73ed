#pragma once

#include <exception>

// What becomes of an exception that an event handler lets escape: nothing may cross a Qt frame.
namespace platform {

// An Exception is shown through Application->ShowException, which shows nothing for an empty
// message. Raised while a paint event is being handled, the box waits for the next turn of the
// event loop (a modal loop inside a paint would paint again), and only one waits at a time. Any
// other exception is written to the debug trace. Main thread only.
void HandleEventException(std::exception_ptr error) noexcept;

// Counts the paint events being handled on the main thread, for HandleEventException.
class PaintEventScope {
public:
    PaintEventScope();
    ~PaintEventScope();
    PaintEventScope(const PaintEventScope&) = delete;
    PaintEventScope& operator=(const PaintEventScope&) = delete;
};

bool IsPainting();

}  // namespace platform
