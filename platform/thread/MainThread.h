#pragma once

#include <functional>

// The main thread owns every window and the program's shared state; workers hand it calls.
// Each program installs a wake-up that makes its event loop run CheckSynchronize (the Qt loop in
// the GUI programs); console programs and tests call CheckSynchronize themselves.
namespace platform {

// The thread that ran the program's static initialisation.
bool IsMainThread();

// Runs `call` on the main thread and waits until it ran; what it throws is rethrown here. On the
// main thread the call runs at once.
void RunOnMainThread(const std::function<void()>& call);

// Queues `call` for the main thread and returns at once. What it throws is traced.
void QueueOnMainThread(std::function<void()> call);

// Runs the calls queued for the main thread when it starts, in order, one after the other. When
// none is queued it waits up to `timeoutMs` for one (or for WakeCheckSynchronize). True when any
// call ran. Main thread only. A call that runs a nested loop (a modal dialog) lets that loop go on
// with the next queued call, so calls keep their order however deeply loops nest.
bool CheckSynchronize(int timeoutMs = 0);

// Makes a CheckSynchronize that is waiting return early.
void WakeCheckSynchronize();

// Installs the wake-up called (on any thread) whenever a call is queued.
void SetWakeMainThread(std::function<void()> wake);

// Whether the main thread is running a call that a worker waits for (RunOnMainThread from a
// worker), outside any handler that call reached through WaitedCallScope(false). An event
// handler lets what it throws go back to the waiting worker only then.
bool InWaitedCall();

// Sets the answer of InWaitedCall for its lifetime. Main thread only.
class WaitedCallScope {
public:
    explicit WaitedCallScope(bool waited);
    ~WaitedCallScope();
    WaitedCallScope(const WaitedCallScope&) = delete;
    WaitedCallScope& operator=(const WaitedCallScope&) = delete;

private:
    bool previous_;
};

// While the program shuts down, the main thread no longer runs the calls workers synchronise
// (TThread::Synchronize returns at once); end-of-thread events still run wherever it waits for a
// thread.
void SetMainThreadShuttingDown(bool shuttingDown);
bool MainThreadShuttingDown();

}  // namespace platform
