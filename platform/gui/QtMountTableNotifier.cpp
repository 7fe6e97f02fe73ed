/*
 * Ties the watcher's descriptor to the event loop: an activation runs Wake, which calls the
 * handler only if the watcher finds the drives changed.
 */
#include "platform/gui/QtMountTableNotifier.h"

#include "platform/debug/DebugTrace.h"

namespace platform {

QtMountTableNotifier::QtMountTableNotifier(std::function<void()> onDrivesChanged)
    : onDrivesChanged_(std::move(onDrivesChanged)) {
    // notifier_ stays null then, but Wake can still be called directly.
    if (watcher_.Descriptor() < 0) {
        DebugTrace("the mount table cannot be watched: drives that come or go are not noticed");
        return;
    }
    // Linux reports a changed mount table as an exceptional condition, not as new data to read.
    notifier_ = std::make_unique<QSocketNotifier>(watcher_.Descriptor(), QSocketNotifier::Exception);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Wake(); });
}

QtMountTableNotifier::~QtMountTableNotifier() = default;

void QtMountTableNotifier::Wake() {
    const bool changed = watcher_.Changed();
    DebugTrace(changed ? "the mount table changed: the drives changed" : "the mount table changed: the same drives");
    if (changed && onDrivesChanged_) onDrivesChanged_();
}

}  // namespace platform
