#include "platform/gui/QtDispatcher.h"

#include <QObject>
#include <mutex>

#include "platform/thread/MainThread.h"

namespace platform {

// Shared with the wake-up, which a worker may still be calling while the dispatcher goes.
struct QtDispatcher::State {
    std::mutex mutex;
    QObject* receiver = nullptr;  // lives on the main thread
    bool wakePending = false;

    void Wake(const std::shared_ptr<State>& self) {
        std::lock_guard lock(mutex);
        if (!receiver || wakePending) return;
        wakePending = true;
        QMetaObject::invokeMethod(
            receiver,
            [self] {
                {
                    std::lock_guard lock(self->mutex);
                    self->wakePending = false;
                }
                CheckSynchronize(0);
            },
            Qt::QueuedConnection);
    }
};

QtDispatcher::QtDispatcher() : state_(std::make_shared<State>()) {
    state_->receiver = new QObject;
    std::weak_ptr<State> weak = state_;
    SetWakeMainThread([weak] {
        if (const std::shared_ptr<State> state = weak.lock()) state->Wake(state);
    });
    // Calls queued before the loop knew of them.
    state_->Wake(state_);
}

QtDispatcher::~QtDispatcher() {
    SetWakeMainThread(nullptr);
    std::lock_guard lock(state_->mutex);
    delete state_->receiver;  // drops a wake-up still posted
    state_->receiver = nullptr;
}

}  // namespace platform
