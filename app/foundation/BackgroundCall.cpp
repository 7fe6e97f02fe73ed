/*
 * Runs a function on a self-freeing thread and passes its outcome to the main thread as one queued
 * call. The stop source handed back is the caller's only link to the worker, whose thread object
 * it does not receive.
 */
#include "app/foundation/BackgroundCall.h"

#include <utility>

#include "platform/thread/MainThread.h"
#include "platform/thread/Thread.h"

namespace {

class TBackgroundCallThread : public TThread {
public:
    TBackgroundCallThread(std::function<void()> work, std::function<void(std::exception_ptr)> done,
                          std::stop_token stop)
        : TThread(true), work_(std::move(work)), done_(std::move(done)), ownerStop_(std::move(stop)) {
        FreeOnTerminate = true;
    }

protected:
    void Execute() override {
        // If the stop was requested before this line, Terminate runs here at once. The callback is
        // removed when Execute ends, so a later stop does not reach a thread that is gone.
        const std::stop_callback terminate(ownerStop_, [this] { Terminate(); });
        std::exception_ptr failure;
        try {
            work_();
        } catch (...) {
            failure = std::current_exception();
        }
        work_ = nullptr;  // what the work held goes here, off the main thread
        platform::QueueOnMainThread([done = std::move(done_), failure] { done(failure); });
    }

private:
    std::function<void()> work_;
    std::function<void(std::exception_ptr)> done_;
    const std::stop_token ownerStop_;  // the owner's: its stop terminates this thread
};

}  // namespace

std::stop_source RunInBackground(std::function<void()> work, std::function<void(std::exception_ptr failure)> done) {
    std::stop_source stop;
    NewThread<TBackgroundCallThread>(std::move(work), std::move(done), stop.get_token())->Start();
    return stop;
}
