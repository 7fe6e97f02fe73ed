#include "app/ui/RunShellFileOperation.h"

#include <exception>
#include <thread>

#include <QEventLoop>
#include <QMetaObject>

#include "app/foundation/FileUtilsW.h"

int RunShellFileOperation(QWidget*, const std::vector<std::wstring>& sources, const std::wstring& destination,
                          unsigned operation, unsigned flags) {
    QEventLoop loop;
    int result = 0;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            // The shell shows no window here, so the worker needs none of the caller's.
            result = ShellFileOperationW(nullptr, sources, destination, operation, flags);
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
