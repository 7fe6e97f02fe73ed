#pragma once

#include <memory>

namespace platform {

// Drives the main thread's queue (platform/thread/MainThread.h) from the Qt event loop: a call
// queued on any thread posts one wake-up to the loop, at most one at a time, and the wake-up runs
// the queued calls in order. Modal loops run them too. Made on the main thread after the
// QApplication; removes its wake-up when destroyed.
class QtDispatcher {
public:
    QtDispatcher();
    ~QtDispatcher();
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
