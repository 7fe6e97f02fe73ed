#include "app/ui/RunShellFileOperation.h"

#include <exception>
#include <thread>

#include <QEventLoop>
#include <QMetaObject>

#include "platform/fs/ShellFileOperation.h"
#include "platform/text/Encoding.h"

int RunShellFileOperation(QWidget* owner, const std::vector<std::wstring>& sources, const std::wstring& destination,
                          unsigned operation, unsigned flags) {
    std::vector<std::string> narrow;
    for (const std::wstring& source : sources) narrow.push_back(platform::WideToUtf8(source));
    return RunShellFileOperation(owner, narrow, platform::WideToUtf8(destination), operation, flags);
}

int RunShellFileOperation(QWidget*, const std::vector<std::string>& sources, const std::string& destination,
                          unsigned operation, unsigned flags) {
    if (sources.empty()) return 0;
    QEventLoop loop;
    int result = 0;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            // The shell shows no window here, so the worker needs none of the caller's.
            result = platform::ShellFileOperation(operation, sources, destination, flags);
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: it ends the loop even when the operation ends before the loop starts.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (error) std::rethrow_exception(error);
    return result;
}

int RunShellFileOperation(QWidget* owner, const std::wstring& source, const std::wstring& destination,
                          unsigned operation, unsigned flags) {
    return RunShellFileOperation(owner, std::vector<std::wstring>{source}, destination, operation, flags);
}
