#include "app/foundation/BackgroundCall.h"

#include <utility>

#include "platform/thread/MainThread.h"
#include "platform/thread/Thread.h"

namespace {

class TBackgroundCallThread : public TThread {
public:
    TBackgroundCallThread(std::function<void()> work, std::function<void(std::exception_ptr)> done)
        : TThread(true), work_(std::move(work)), done_(std::move(done)) {
        FreeOnTerminate = true;
    }

protected:
    void Execute() override {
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
};

}  // namespace

void RunInBackground(std::function<void()> work, std::function<void(std::exception_ptr failure)> done) {
    NewThread<TBackgroundCallThread>(std::move(work), std::move(done))->Start();
}
