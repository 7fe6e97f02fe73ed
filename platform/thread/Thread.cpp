#include "platform/thread/Thread.h"

#include <set>

#include "platform/debug/DebugTrace.h"
#include "platform/thread/MainThread.h"

namespace {

// A thread leaves the cancellable ones under the lock before it frees itself, so that a Cancel
// never reaches a freed object; the count drops once it is gone.
struct SelfFreeingThreads {
    std::mutex mutex;
    std::set<TThread*> cancellable;
    int running = 0;
};

SelfFreeingThreads& SelfFreeing() {
    static auto* threads = new SelfFreeingThreads;  // never destroyed: threads may leave during exit
    return *threads;
}

void Enter(TThread* thread) {
    std::lock_guard lock(SelfFreeing().mutex);
    SelfFreeing().cancellable.insert(thread);
    ++SelfFreeing().running;
}

void StopCancelling(TThread* thread) {
    std::lock_guard lock(SelfFreeing().mutex);
    SelfFreeing().cancellable.erase(thread);
}

thread_local std::stop_token currentStop;

void Gone() {
    {
        std::lock_guard lock(SelfFreeing().mutex);
        --SelfFreeing().running;
    }
    platform::WakeCheckSynchronize();
}

}  // namespace

TThread::TThread(bool CreateSuspended) : createSuspended_(CreateSuspended) {}

void TThread::Terminate() {
    terminated_ = true;
    stop_.request_stop();
}

TThread::~TThread() {
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // FreeOnTerminate: the body has ended, and a thread cannot join itself
        return;
    }
    if (started_ && !finished_) {
        // The owner skipped DeleteThread; waiting here is all that is left, though the
        // subclass's members are already gone.
        platform::DebugTrace("a running thread was deleted without being ended first");
        Terminate();
        WaitFor();
    }
    Join();
}

void TThread::AfterConstruction() {
    if (!createSuspended_) Start();
}

void TThread::Start() {
    bool expected = false;
    if (!started_.compare_exchange_strong(expected, true)) return;
    // A self-freeing thread may end and delete itself at once; its body waits until the handle
    // is stored, so that the deletion sees it and Start never writes into a freed object. Start
    // touches nothing of the object once the latch is released.
    std::promise<void> handleStored;
    listedSelfFreeing_ = FreeOnTerminate;
    if (listedSelfFreeing_) Enter(this);
    try {
        thread_ = std::thread(&TThread::ThreadProc, this, handleStored.get_future());
    } catch (...) {
        if (listedSelfFreeing_) {
            StopCancelling(this);
            Gone();
        }
        throw;
    }
    handleStored.set_value();
}

void TThread::ThreadProc(TThread* self, std::future<void> handleStored) {
    handleStored.wait();
    currentStop = self->stop_.get_token();
    try {
        self->Execute();
    } catch (const std::exception& e) {
        self->fatalException_ = std::current_exception();
        platform::DebugTrace(std::string("a thread ended by an exception: ") + e.what());
    } catch (...) {
        self->fatalException_ = std::current_exception();
        platform::DebugTrace("a thread ended by an exception");
    }
    currentStop = {};
    const bool freeThread = self->FreeOnTerminate;
    try {
        self->DoTerminate();
    } catch (...) {
        platform::DebugTrace("an exception escaped a thread's end event");
    }
    const bool listed = self->listedSelfFreeing_;
    if (listed) StopCancelling(self);
    if (freeThread) {
        delete self;
        if (listed) Gone();
        return;
    }
    // Its owner cleared FreeOnTerminate after the start and waits for it itself.
    if (listed) Gone();
    self->finished_ = true;
    platform::WakeCheckSynchronize();
}

void TThread::DoTerminate() {
    {
        std::lock_guard lock(eventMutex_);
        if (!OnTerminate) return;
    }
    // Not Synchronize: the end event runs also while the program shuts down.
    platform::RunOnMainThread([this] {
        if (OnTerminate) OnTerminate(this);
    });
}

void TThread::Detach(const std::function<void()>& clearEvents) {
    std::lock_guard lock(eventMutex_);
    if (clearEvents) clearEvents();
    OnTerminate = nullptr;
    Terminate();
}

int TThread::WaitFor() {
    // Elsewhere the join alone waits: the body ends only after its end event ran.
    if (platform::IsMainThread()) {
        while (!finished_) platform::CheckSynchronize(50);
    }
    Join();
    return ReturnValue;
}

void TThread::Join() {
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (platform::MainThreadShuttingDown()) {
        Terminate();
        return;
    }
    platform::RunOnMainThread(method);
}

void TThread::Queue(std::function<void()> method) { platform::QueueOnMainThread(std::move(method)); }

void DeleteThread(TThread* thread) {
    if (!thread) return;
    thread->Terminate();
    thread->Start();
    thread->WaitFor();
    delete thread;
}

void CancelAndWaitForSelfFreeingThreads() {
    SelfFreeingThreads& threads = SelfFreeing();
    {
        std::lock_guard lock(threads.mutex);
        for (TThread* thread : threads.cancellable) thread->Cancel();
    }
    for (;;) {
        {
            std::lock_guard lock(threads.mutex);
            if (threads.running == 0) return;
        }
        platform::CheckSynchronize(50);
    }
}

std::stop_token CurrentThreadStopToken() { return currentStop; }

int RunningSelfFreeingThreads() {
    std::lock_guard lock(SelfFreeing().mutex);
    return SelfFreeing().running;
}
