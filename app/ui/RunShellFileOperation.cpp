#include "app/ui/RunShellFileOperation.h"

#include <exception>
#include <memory>
#include <thread>

#include <QEventLoop>

#include "platform/fs/ShellFileOperation.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"

int RunShellFileOperation(QWidget* owner, const std::vector<std::wstring>& sources, const std::wstring& destination,
                          unsigned operation, unsigned flags) {
    std::vector<std::string> narrow;
    for (const std::wstring& source : sources) narrow.push_back(platform::WideToUtf8(source));
    return RunShellFileOperation(owner, narrow, platform::WideToUtf8(destination), operation, flags);
}

int RunShellFileOperation(QWidget*, const std::vector<std::string>& sources, const std::string& destination,
                          unsigned operation, unsigned flags) {
    if (sources.empty()) return 0;
    // Shared with the call that ends it, which comes after the loop when the loop returned at once
    // (the application is quitting).
    const auto loop = std::make_shared<QEventLoop>();
    int result = 0;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            // The shell shows no window here, so the worker needs none of the caller's.
            result = platform::ShellFileOperation(operation, sources, destination, flags);
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: it ends the loop even when the operation ends before the loop starts. Through the
        // main thread's own queue, whose lock ThreadSanitizer sees, not a functor in Qt's.
        platform::QueueOnMainThread([loop] { loop->quit(); });
    });
    loop->exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (error) std::rethrow_exception(error);
    return result;
}

int RunShellFileOperation(QWidget* owner, const std::wstring& source, const std::wstring& destination,
                          unsigned operation, unsigned flags) {
    return RunShellFileOperation(owner, std::vector<std::wstring>{source}, destination, operation, flags);
}
