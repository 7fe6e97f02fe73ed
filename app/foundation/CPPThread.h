#pragma once

#include "platform/thread/Thread.h"

// The base of the program's worker threads: the body is Run. An Exception that escapes it is shown
// to the user on the main thread (the worker waits for the box; then the end event runs); any
// other exception is traced by the thread class and shows nothing.
class TCPPThread : public TThread {
public:
    explicit TCPPThread(bool CreateSuspended) : TThread(CreateSuspended) {}

protected:
    void Execute() override;
    virtual void Run() = 0;
};
