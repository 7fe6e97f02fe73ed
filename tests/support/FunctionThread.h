#pragma once

#include <functional>
#include <utility>

#include "platform/thread/Thread.h"

// A worker whose body the test gives; it lends the test the thread's protected calls.
class FunctionThread : public TThread {
public:
    FunctionThread(bool suspended, std::function<void(FunctionThread&)> body)
        : TThread(suspended), body_(std::move(body)) {}

    using TThread::Queue;
    using TThread::Synchronize;
    using TThread::Terminated;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(FunctionThread&)> body_;
};
