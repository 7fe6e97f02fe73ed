#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "platform/fs/MountTableWatcher.h"

// Watches the mount table from the Qt event loop (platform/fs/MountTableWatcher.h) and calls
// `onDrivesChanged` on the main thread once for each change of the drives. Main thread only.
namespace platform {

class QtMountTableNotifier {
public:
    explicit QtMountTableNotifier(std::function<void()> onDrivesChanged);
    ~QtMountTableNotifier();
    QtMountTableNotifier(const QtMountTableNotifier&) = delete;
    QtMountTableNotifier& operator=(const QtMountTableNotifier&) = delete;

    // What a wake of the mount table does: reads the drives again and calls the handler when they
    // changed. Tests wake it themselves after changing the drives they show.
    void Wake();

private:
    std::function<void()> onDrivesChanged_;
    MountTableWatcher watcher_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
