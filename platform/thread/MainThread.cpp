#include "platform/thread/MainThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/debug/DebugTrace.h"

namespace platform {
namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

struct Waiter {
    bool done = false;
    std::exception_ptr error;
};

struct Entry {
    std::function<void()> call;
    std::shared_ptr<Waiter> waiter;  // empty for queued calls nobody waits for
    std::uint64_t number = 0;
};

class SyncQueue {
public:
    void Push(Entry entry) {
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            entry.number = ++pushed_;
            entries_.push_back(std::move(entry));
            wake = wake_;
        }
        changed_.notify_all();
        if (wake) wake();
    }

    void WaitDone(const std::shared_ptr<Waiter>& waiter) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiter->done; });
    }

    // Takes the calls one at a time, so that a nested run (from a modal loop inside a call) goes
    // on with the next one; only calls queued before the run started are taken, so a call that
    // queues another cannot keep the loop here for ever.
    bool RunPending(int timeoutMs) {
        std::uint64_t last;
        {
            std::unique_lock lock(mutex_);
            if (entries_.empty() && timeoutMs > 0) {
                const std::uint64_t seen = wakeups_;
                changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return !entries_.empty() || wakeups_ != seen; });
            }
            last = pushed_;
        }
        bool ran = false;
        for (;;) {
            Entry entry;
            {
                std::lock_guard lock(mutex_);
                if (entries_.empty() || entries_.front().number > last) break;
                entry = std::move(entries_.front());
                entries_.pop_front();
            }
            ran = true;
            Run(entry);
        }
        return ran;
    }

    void Wake() {
        {
            std::lock_guard lock(mutex_);
            ++wakeups_;
        }
        changed_.notify_all();
    }

    void SetWake(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

private:
    void Run(Entry& entry) {
        std::exception_ptr error;
        try {
            WaitedCallScope waited(entry.waiter != nullptr);
            entry.call();
        } catch (...) {
            error = std::current_exception();
        }
        if (entry.waiter) {
            {
                std::lock_guard lock(mutex_);
                entry.waiter->error = std::move(error);
                entry.waiter->done = true;
                // Let go before the worker can wake: the waiter and the exception it carries are
                // then released on the worker's thread, after the worker used them.
                entry.waiter.reset();
            }
            changed_.notify_all();
        } else if (error) {
            DebugTrace("an exception escaped a call queued for the main thread");
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> entries_;
    std::function<void()> wake_;
    std::uint64_t wakeups_ = 0;
    std::uint64_t pushed_ = 0;
};

SyncQueue& Queue() {
    static SyncQueue* queue = new SyncQueue;  // never destroyed: workers may still post during exit
    return *queue;
}

thread_local bool inWaitedCall = false;
std::atomic<bool> shuttingDown{false};

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == mainThreadId; }

void RunOnMainThread(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    Queue().Push({call, waiter});
    Queue().WaitDone(waiter);
    if (waiter->error) std::rethrow_exception(waiter->error);
}

void QueueOnMainThread(std::function<void()> call) { Queue().Push({std::move(call), nullptr}); }

bool CheckSynchronize(int timeoutMs) { return Queue().RunPending(timeoutMs); }

void WakeCheckSynchronize() { Queue().Wake(); }

void SetWakeMainThread(std::function<void()> wake) { Queue().SetWake(std::move(wake)); }

bool InWaitedCall() { return inWaitedCall; }

WaitedCallScope::WaitedCallScope(bool waited) : previous_(inWaitedCall) { inWaitedCall = waited; }

WaitedCallScope::~WaitedCallScope() { inWaitedCall = previous_; }

void SetMainThreadShuttingDown(bool value) { shuttingDown = value; }

bool MainThreadShuttingDown() { return shuttingDown; }

}  // namespace platform
