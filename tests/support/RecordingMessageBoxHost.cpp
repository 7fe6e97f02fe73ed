/*
 * Registers the object itself as the platform's message box host while it lives; Show records each
 * box under the lock and returns without waiting.
 */
#include "tests/support/RecordingMessageBoxHost.h"

RecordingMessageBoxHost::RecordingMessageBoxHost() { platform::SetMessageBoxHost(this); }

RecordingMessageBoxHost::~RecordingMessageBoxHost() { platform::SetMessageBoxHost(nullptr); }

int RecordingMessageBoxHost::Show(const std::string& text, const std::string& caption, unsigned style) {
    std::lock_guard lock(mutex_);
    boxes_.push_back({text, caption, style, std::this_thread::get_id()});
    return answer;
}

std::vector<RecordingMessageBoxHost::Box> RecordingMessageBoxHost::Boxes() {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so later boxes do not disturb the caller's
    // list.
    return boxes_;
}
