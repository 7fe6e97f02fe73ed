#include "platform/thread/MainThread.h"

#include <chrono>
#include <condition_variable>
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
};

class SyncQueue {
public:
    void Push(Entry entry) {
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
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

    bool RunPending(int timeoutMs) {
        std::deque<Entry> batch;
        {
            std::unique_lock lock(mutex_);
            if (entries_.empty() && timeoutMs > 0) {
                const std::uint64_t seen = wakeups_;
                changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return !entries_.empty() || wakeups_ != seen; });
            }
            batch.swap(entries_);
        }
        for (Entry& entry : batch) {
            std::exception_ptr error;
            try {
                entry.call();
            } catch (...) {
                error = std::current_exception();
            }
            if (entry.waiter) {
                {
                    std::lock_guard lock(mutex_);
                    entry.waiter->error = error;
                    entry.waiter->done = true;
                }
                changed_.notify_all();
            } else if (error) {
                DebugTrace("an exception escaped a call queued for the main thread");
            }
        }
        return !batch.empty();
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
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> entries_;
    std::function<void()> wake_;
    std::uint64_t wakeups_ = 0;
};

SyncQueue& Queue() {
    static SyncQueue* queue = new SyncQueue;  // never destroyed: workers may still post during exit
    return *queue;
}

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

}  // namespace platform
