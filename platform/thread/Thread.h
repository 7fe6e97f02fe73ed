#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

// The VCL's thread class. Its body is Execute; OnTerminate runs on the main thread after the body;
// a thread with FreeOnTerminate deletes itself after that.
//
// Ending a thread: C++ destroys a subclass's members before the base destructor runs, so the base
// cannot wait for the body there as the VCL did. Owners therefore end a thread through
// DeleteThread (or a ThreadPtr), which terminates, resumes and waits for it before anything is
// destroyed. A thread created running starts when construction is complete, which NewThread and
// MakeThread see to.
class TThread {
public:
    explicit TThread(bool CreateSuspended);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread that was created suspended; nothing for a started one.
    void Start();
    void Resume() { Start(); }
    // Starts a thread created running; called once the object is fully constructed.
    void AfterConstruction();

    // Also requests the stop of the work the body started through CurrentThreadStopToken (a parse
    // of an outside page, say), so that an abandoned thread ends that at once too.
    void Terminate();
    // Ends the thread's work as soon as it can; callable from any thread. A thread whose body
    // waits on something that Terminated cannot interrupt (a transfer) ends that too.
    virtual void Cancel() { Terminate(); }
    // For an owner that abandons a self-freeing thread: runs `clearEvents` (which clears the
    // subclass's events), clears OnTerminate and terminates the thread, all under the thread's
    // lock. The end path reads OnTerminate under the same lock, so the thread either skips its
    // cleared end event or is still waiting for it on the main thread, where the event is looked
    // at again; it cannot free itself in between. Main thread only; `clearEvents` must not call
    // back into the thread.
    void Detach(const std::function<void()>& clearEvents = nullptr);
    // Waits for the body and the end event. On the main thread it keeps running the calls that
    // workers synchronise, so that a body waiting for the main thread cannot deadlock it.
    int WaitFor();

    bool Suspended() const { return !started_; }
    bool Finished() const { return finished_; }
    // What escaped the body, if anything (never an exception the body handled itself).
    std::exception_ptr FatalException() const { return fatalException_; }

    std::function<void(TThread* Sender)> OnTerminate;
    bool FreeOnTerminate = false;

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate on the main thread; called on the worker after the body.
    virtual void DoTerminate();

    bool Terminated() const { return terminated_; }
    // Runs `method` on the main thread while this worker waits; rethrows what it throws. Events
    // are read inside `method`, on the main thread, where Detach clears them. Once the program
    // shuts down it returns at once without running `method`, and the thread is terminated.
    void Synchronize(const std::function<void()>& method);
    // Runs `method` on the main thread later, without waiting.
    void Queue(std::function<void()> method);

    int ReturnValue = 0;

private:
    static void ThreadProc(TThread* self, std::future<void> handleStored);
    void Join();

    const bool createSuspended_;
    std::atomic<bool> terminated_{false};
    std::stop_source stop_;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr fatalException_;
    std::mutex eventMutex_;  // OnTerminate against Detach
    std::mutex joinMutex_;
    std::thread thread_;
    bool listedSelfFreeing_ = false;  // among the self-freeing threads that run
};

// The stop token of the thread whose body runs on this thread, which its Terminate stops; elsewhere
// (the main thread, threads of other kinds) one that never stops.
std::stop_token CurrentThreadStopToken();

// Terminates, resumes and waits for `thread`, then deletes it. The one way an owner ends a thread.
void DeleteThread(TThread* thread);

// The threads that free themselves (FreeOnTerminate when they started) and still run: no owner
// waits for them, and returning from main under them would destroy what they use. Cancels each
// and waits, running the main thread's queued calls and end events, until every one has freed
// itself. Main thread only, once the program shuts down (platform::SetMainThreadShuttingDown), so
// that what the bodies synchronise returns at once.
void CancelAndWaitForSelfFreeingThreads();
// How many of them still run, for a test that waits for an abandoned one to end.
int RunningSelfFreeingThreads();

struct ThreadDeleter {
    void operator()(TThread* thread) const { DeleteThread(thread); }
};

template <class T>
using ThreadPtr = std::unique_ptr<T, ThreadDeleter>;

// Creates a thread object and starts it unless it was created suspended. For threads that free
// themselves or that an owner ends with DeleteThread.
template <class T, class... Args>
T* NewThread(Args&&... args) {
    T* thread = new T(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
}

// The same, owned: the handle ends the thread through DeleteThread.
template <class T, class... Args>
ThreadPtr<T> MakeThread(Args&&... args) {
    return ThreadPtr<T>(NewThread<T>(std::forward<Args>(args)...));
}
