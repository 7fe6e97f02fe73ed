#pragma once

#include <exception>
#include <functional>
#include <stop_token>

// Runs `work` on a worker of its own and then queues `done` for the main thread, with what `work`
// threw (empty when it returned). Nobody waits for the worker: an owner that goes away binds
// `done` to itself (Bind), so that a late answer is dropped; the program's end waits for the
// worker among the self-freeing threads. For work whose length an outside page decides.
//
// A stop requested through the answer terminates the worker (TThread::Terminate): work that ends
// with its thread, a page's parse (platform::ParseHtml), ends at once. An owner requests it when
// the work's result is no longer wanted.
std::stop_source RunInBackground(std::function<void()> work, std::function<void(std::exception_ptr failure)> done);
