#include "platform/gui/QtDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <mutex>

#include "platform/thread/MainThread.h"

namespace platform {

// Shared with the wake-up, which a worker may still be calling while the dispatcher goes.
struct QtDispatcher::State {
    // Takes the wake-ups on the main thread. A wake-up is a plain event of Qt's making, not a
    // functor of ours: nothing a worker wrote crosses to the main thread through Qt's queue, whose
    // locks ThreadSanitizer does not see.
    class Receiver : public QObject {
    public:
        explicit Receiver(State& state) : state_(state) {}

    protected:
        void customEvent(QEvent*) override {
            {
                std::lock_guard lock(state_.mutex);
                state_.wakePending = false;
            }
            CheckSynchronize(0);
        }

    private:
        State& state_;
    };

    std::mutex mutex;
    Receiver* receiver = nullptr;  // lives on the main thread
    bool wakePending = false;

    void Wake() {
        std::lock_guard lock(mutex);
        if (!receiver || wakePending) return;
        wakePending = true;
        QCoreApplication::postEvent(receiver, new QEvent(QEvent::User));
    }
};

QtDispatcher::QtDispatcher() : state_(std::make_shared<State>()) {
    state_->receiver = new State::Receiver(*state_);
    std::weak_ptr<State> weak = state_;
    SetWakeMainThread([weak] {
        if (const std::shared_ptr<State> state = weak.lock()) state->Wake();
    });
    // Calls queued before the loop knew of them.
    state_->Wake();
}

QtDispatcher::~QtDispatcher() {
    SetWakeMainThread(nullptr);
    std::lock_guard lock(state_->mutex);
    delete state_->receiver;  // drops a wake-up still posted
    state_->receiver = nullptr;
}

}  // namespace platform
