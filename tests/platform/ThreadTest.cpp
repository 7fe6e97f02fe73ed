/*
 * Exercises the life of worker threads and the calls they hand to the main thread, which here is
 * the thread that runs the tests. Synchronize blocks a worker until the main thread has run its
 * call, so the main thread has to keep serving calls, through WaitFor, CheckSynchronize or
 * PumpUntil. Threads are either held by an owner, who ends them by deleting them, or free
 * themselves after their end event. The shutdown flag is shared by all tests, so a test that sets
 * it also clears it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread/MainThread.h"
#include "platform/thread/Thread.h"
#include "tests/support/FunctionThread.h"

namespace {

using namespace std::chrono_literals;

// Serves the queued calls until the condition holds. It gives up after 10 seconds without
// reporting anything, so the caller has to check the condition again afterwards.
void PumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < limit) platform::CheckSynchronize(10);
}

TEST(ThreadTest, SynchronizeRunsOnTheMainThreadWhileTheWorkerWaits) {
    ASSERT_TRUE(platform::IsMainThread());
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> afterSync{false};
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
        EXPECT_FALSE(platform::IsMainThread());
        self.Synchronize([&] { ranOnMain = platform::IsMainThread(); });
        // Copies what the call stored. It can be true only if Synchronize returned after the call
        // had run.
        afterSync = ranOnMain.load();
    });
    // WaitFor has to run synchronised calls while it waits; otherwise the worker would wait for
    // this thread and this thread for the worker.
    thread->WaitFor();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(afterSync);
}

TEST(ThreadTest, SynchronizeRethrowsInTheWorker) {
    std::string caught;
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
        try {
            // Thrown on the main thread, but it has to come out of Synchronize in the worker,
            // where the code that asked for the call can handle it.
            self.Synchronize([] { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    thread->WaitFor();
    EXPECT_EQ(caught, "from main");
}

TEST(ThreadTest, DeletingASuspendedWorkerRunsItsBodyToTheEnd) {
    std::vector<std::string> events;
    // Created suspended and never started. DeleteThread asks it to terminate before it lets the
    // body run, so the body's first look already sees the request, and its synchronised call is
    // still served.
    auto* thread = NewThread<FunctionThread>(true, [&](FunctionThread& self) {
        events.push_back(self.Terminated() ? "body sees terminate" : "body not terminated");
        self.Synchronize([&] { events.push_back("synchronised"); });
        events.push_back("body ends");
    });
    thread->OnTerminate = [&](TThread*) { events.push_back("end event"); };
    EXPECT_TRUE(thread->Suspended());
    DeleteThread(thread);
    EXPECT_EQ(events, (std::vector<std::string>{"body sees terminate", "synchronised", "body ends", "end event"}));
}

TEST(ThreadTest, DeletingAFinishedWorkerReturnsAtOnce) {
    auto* thread = NewThread<FunctionThread>(false, [](FunctionThread&) {});
    // Waits for the end first, so that DeleteThread meets a thread that has already finished.
    PumpUntil([&] { return thread->Finished(); });
    ASSERT_TRUE(thread->Finished());
    const auto start = std::chrono::steady_clock::now();
    DeleteThread(thread);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(ThreadTest, AThreadCreatedRunningStartsOnlyWhenConstructed) {
    std::atomic<bool> ran{false};
    // The start is left to MakeThread, after the constructors are done. If the base constructor
    // started it, Execute could run on an object that is only partly built.
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread&) { ran = true; });
    EXPECT_FALSE(thread->Suspended());
    thread->WaitFor();
    EXPECT_TRUE(ran);
}

// A subclass whose body keeps using its own member until told to stop: ending it any other way
// than through the protocol would let the body touch a destroyed member. Its destruction tells
// whether the body had ended by then.
class MemberOwningThread : public TThread {
public:
    MemberOwningThread(std::atomic<int>& loops, bool& endedBeforeMembers)
        : TThread(false), loops_(loops), endedBeforeMembers_(endedBeforeMembers) {}
    // Runs before items_ and the base class are destroyed. The body must have ended even before
    // this point, so the waiting has to happen before the destructor is entered.
    ~MemberOwningThread() override { endedBeforeMembers_ = ended_; }

protected:
    void Execute() override {
        while (!Terminated()) {
            items_.push_back(static_cast<int>(items_.size()));
            if (items_.size() > 1000) items_.clear();
            ++loops_;
            std::this_thread::sleep_for(1ms);
        }
        // Needs the main thread once more after the stop request, so the one who ends the thread
        // has to go on serving calls while it waits.
        Synchronize([this] { items_.clear(); });
        ended_ = true;
    }

private:
    std::atomic<int>& loops_;
    bool& endedBeforeMembers_;
    std::atomic<bool> ended_{false};
    std::vector<int> items_;
};

TEST(ThreadTest, TheEndingProtocolStopsTheBodyBeforeMembersAreDestroyed) {
    std::atomic<int> loops{0};
    bool endedBeforeMembers = false;
    {
        // The block ends only after five rounds of the loop, so the body is surely at work when
        // the thread is destroyed.
        auto thread = MakeThread<MemberOwningThread>(loops, endedBeforeMembers);
        while (loops < 5) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(endedBeforeMembers);
}

// A self-freeing thread with an empty body that counts its own destruction.
class SelfFreeing : public TThread {
public:
    // Created suspended, so that a test can set OnTerminate before the thread can end and free
    // itself.
    explicit SelfFreeing(std::atomic<int>& destroyed) : TThread(true), destroyed_(destroyed) { FreeOnTerminate = true; }
    ~SelfFreeing() override { ++destroyed_; }

protected:
    void Execute() override {}

private:
    std::atomic<int>& destroyed_;
};

TEST(ThreadTest, AWorkerWithFreeOnTerminateFreesItselfAfterItsEndEvent) {
    std::atomic<int> destroyed{0};
    bool endEventRan = false;
    auto* thread = NewThread<SelfFreeing>(destroyed);
    thread->OnTerminate = [&](TThread*) {
        EXPECT_EQ(destroyed, 0);
        endEventRan = true;
    };
    // From here on the thread may be gone at any moment, so only the two local variables are
    // looked at, not the pointer.
    thread->Start();
    // The end event runs on the main thread, so the thread cannot get as far as freeing itself
    // without this pumping.
    PumpUntil([&] { return destroyed == 1; });
    EXPECT_TRUE(endEventRan);
    EXPECT_EQ(destroyed, 1);
}

// A self-freeing thread that works until it is cancelled, as a transfer waits for its peer.
class CancelledWorker : public TThread {
public:
    explicit CancelledWorker(std::atomic<int>& destroyed) : TThread(true), destroyed_(destroyed) {
        FreeOnTerminate = true;
    }
    ~CancelledWorker() override { ++destroyed_; }
    // The only way to end the body: its loop does not look at Terminated, so a mere request to
    // terminate would leave it running.
    void Cancel() override { cancelled_ = true; }

    std::atomic<bool> working{false};

protected:
    void Execute() override {
        working = true;
        while (!cancelled_) std::this_thread::sleep_for(1ms);
        // Reached after the cancelling, while the shutdown flag is set; Synchronize must then
        // return without running its call.
        Synchronize([] { ADD_FAILURE() << "a synchronised call ran while the program shut down"; });
    }

private:
    std::atomic<int>& destroyed_;
    std::atomic<bool> cancelled_{false};
};

TEST(ThreadTest, TheEndOfTheRunCancelsTheSelfFreeingThreadsAndWaitsUntilTheyAreGone) {
    std::atomic<int> destroyed{0};
    std::vector<CancelledWorker*> workers;
    int endEvents = 0;
    for (int i = 0; i < 3; ++i) {
        workers.push_back(NewThread<CancelledWorker>(destroyed));
        workers.back()->OnTerminate = [&](TThread*) { ++endEvents; };
        workers.back()->Start();
    }
    // Makes sure every worker is inside its body, so that cancelling meets running threads and not
    // ones that have yet to begin.
    for (CancelledWorker* worker : workers) {
        while (!worker->working) std::this_thread::sleep_for(1ms);
    }
    // One whose owner took it back after the start, and waits for it itself.
    auto owned = MakeThread<CancelledWorker>(destroyed);
    owned->Start();
    // Takes it out of the set that the call below cancels and waits for. It is still working
    // afterwards, which is why only 3 are destroyed at first.
    owned->FreeOnTerminate = false;

    // Has to come before the cancelling, or the workers' synchronised call could still run and
    // record a failure.
    platform::SetMainThreadShuttingDown(true);
    CancelAndWaitForSelfFreeingThreads();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(endEvents, 3);
    // Nobody else cancels this one, and deleting it waits for its body, which would otherwise loop
    // on.
    owned->Cancel();
    owned.reset();
    CancelAndWaitForSelfFreeingThreads();  // nothing left: returns at once
    platform::SetMainThreadShuttingDown(false);
    EXPECT_EQ(destroyed, 4);
}

// Without an end event the body may finish and free the thread before Start has returned.
TEST(ThreadTest, ASelfFreeingThreadMayEndBeforeStartReturns) {
    constexpr int kThreads = 2000;
    std::atomic<int> destroyed{0};
    for (int started = 0; started < kThreads; ++started) {
        // The pointer is not kept, and Start itself may not touch the object once the body is free
        // to run.
        NewThread<SelfFreeing>(destroyed)->Start();
        // A few at a time, so that the loop does not outrun the system's thread limit.
        while (started - destroyed > 16) std::this_thread::yield();
    }
    PumpUntil([&] { return destroyed == kThreads; });
    EXPECT_EQ(destroyed, kThreads);
}

TEST(ThreadTest, AnExceptionEscapingTheBodyEndsOnlyThatThread) {
    bool endEventRan = false;
    // Created suspended so that the end event is in place first. The exception is held for
    // FatalException instead of ending the program, and the end event still runs.
    auto thread = MakeThread<FunctionThread>(true, [](FunctionThread&) { throw std::bad_alloc(); });
    thread->OnTerminate = [&](TThread*) { endEventRan = true; };
    thread->Start();
    thread->WaitFor();
    EXPECT_TRUE(endEventRan);
    EXPECT_TRUE(thread->FatalException());
}

TEST(ThreadTest, QueuedCallsRunInOrderWithoutWaiting) {
    std::vector<int> order;
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread&) {
        // i is copied because the call may run after the loop has moved on; order is taken by
        // reference and outlives the calls.
        for (int i = 0; i < 3; ++i) platform::QueueOnMainThread([&order, i] { order.push_back(i); });
    });
    thread->WaitFor();
    // Runs what WaitFor has not already run; the order must be the same either way.
    platform::CheckSynchronize();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(ThreadTest, ANestedRunGoesOnWithTheNextQueuedCallAndLeavesNewOnesForLater) {
    std::vector<int> order;
    // The queue holds this call, 2 and 3. It notes 1 and queues 4, then the nested run takes 2, 3
    // and 4, since 4 was there before that run began. Only then does the outer call go on with 11.
    platform::QueueOnMainThread([&] {
        order.push_back(1);
        platform::QueueOnMainThread([&] { order.push_back(4); });
        platform::CheckSynchronize();  // as a modal loop inside the call would
        order.push_back(11);
    });
    platform::QueueOnMainThread([&] { order.push_back(2); });
    platform::QueueOnMainThread([&] { order.push_back(3); });
    platform::CheckSynchronize();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 11}));

    order.clear();
    // Without a nested run, a call queued while the queue is being worked off waits for the next
    // CheckSynchronize. A call that queues itself again therefore cannot keep one run going for
    // ever.
    platform::QueueOnMainThread([&] {
        order.push_back(1);
        platform::QueueOnMainThread([&] { order.push_back(2); });
    });
    platform::CheckSynchronize();
    EXPECT_EQ(order, (std::vector<int>{1}));
    platform::CheckSynchronize();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(ThreadTest, OnlyACallAWorkerWaitsForCountsAsWaited) {
    bool waited = false;
    bool insideHandler = true;
    auto thread = MakeThread<FunctionThread>(false, [&](FunctionThread& self) {
        self.Synchronize([&] {
            waited = platform::InWaitedCall();
            // Marks the rest of this block as not waited for, although the worker is in fact still
            // waiting outside it.
            platform::WaitedCallScope handler(false);
            insideHandler = platform::InWaitedCall();
        });
    });
    thread->WaitFor();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(insideHandler);

    // Starts as true, so that the check below fails if the call never ran.
    bool queuedWaited = true;
    platform::QueueOnMainThread([&] { queuedWaited = platform::InWaitedCall(); });
    platform::CheckSynchronize();
    EXPECT_FALSE(queuedWaited);
    EXPECT_FALSE(platform::InWaitedCall());
}

TEST(ThreadTest, WhileTheProgramShutsDownSynchronizeReturnsAtOnceAndEndEventsStillRun) {
    platform::SetMainThreadShuttingDown(true);
    bool synchronizedRan = false;
    bool terminatedAfter = false;
    bool endEventRan = false;
    auto thread = MakeThread<FunctionThread>(true, [&](FunctionThread& self) {
        // Does not run the call, but sets Terminated, so that a body which checks it can leave
        // early.
        self.Synchronize([&] { synchronizedRan = true; });
        terminatedAfter = self.Terminated();
    });
    thread->OnTerminate = [&](TThread*) { endEventRan = true; };
    thread->Start();
    thread->WaitFor();
    platform::SetMainThreadShuttingDown(false);
    EXPECT_FALSE(synchronizedRan);
    EXPECT_TRUE(terminatedAfter);
    EXPECT_TRUE(endEventRan);
}

// An owner abandons a self-freeing thread at every moment of its end: before the body ends,
// while the thread looks at its end event, and while it waits for the main thread to run it.
TEST(ThreadTest, DetachingAFinishingSelfFreeingThreadDropsItsEventsAndNeverTouchesItAfter) {
    // Unlike the class of the same name above, its body makes a synchronised call, which gives the
    // main thread one more moment at which the thread can be abandoned.
    class SelfFreeing : public TThread {
    public:
        explicit SelfFreeing(std::atomic<int>& destroyed) : TThread(true), destroyed_(destroyed) {
            FreeOnTerminate = true;
        }
        ~SelfFreeing() override { ++destroyed_; }
        std::function<void()> OnFound;

    protected:
        void Execute() override {
            Synchronize([this] {
                if (OnFound) OnFound();
            });
        }

    private:
        std::atomic<int>& destroyed_;
    };

    std::atomic<int> destroyed{0};
    int eventsAfterDetach = 0;
    constexpr int kRounds = 1000;
    for (int round = 0; round < kRounds; ++round) {
        auto* thread = NewThread<SelfFreeing>(destroyed);
        bool detached = false;
        // detached counts as 0 before Detach and 1 after it, so the sum grows only when an event
        // arrives too late.
        thread->OnFound = [&] { eventsAfterDetach += detached; };
        thread->OnTerminate = [&](TThread*) { eventsAfterDetach += detached; };
        thread->Start();
        // Give the worker a head start of a different length each round.
        for (int spin = 0; spin < (round % 50) * 20; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
        // In every third round the waiting calls are served before the detach, so that the thread
        // gets further towards its end.
        if (round % 3 == 0) platform::CheckSynchronize();
        // The thread is already freed, so its pointer must not be used any more.
        if (destroyed == round + 1) continue;  // its end event ran first: nothing left to abandon
        // The handler is cleared inside the function given to Detach, because after Detach returns
        // the thread may free itself at any time.
        thread->Detach([&] { thread->OnFound = nullptr; });
        detached = true;
        // The thread frees itself without waking the main thread: poll.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (destroyed != round + 1 && std::chrono::steady_clock::now() < limit) {
            platform::CheckSynchronize();
            std::this_thread::yield();
        }
        // Stops the test on a thread that was not freed, because every later round counts on
        // destroyed being equal to its number at the start.
        ASSERT_EQ(destroyed, round + 1);
    }
    EXPECT_EQ(eventsAfterDetach, 0);
}

}  // namespace
