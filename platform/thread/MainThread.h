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

// Runs every call queued for the main thread, in order. When none is queued it waits up to
// `timeoutMs` for one (or for WakeCheckSynchronize). True when any call ran. Main thread only.
bool CheckSynchronize(int timeoutMs = 0);

// Makes a CheckSynchronize that is waiting return early.
void WakeCheckSynchronize();

// Installs the wake-up called (on any thread) whenever a call is queued.
void SetWakeMainThread(std::function<void()> wake);

}  // namespace platform
