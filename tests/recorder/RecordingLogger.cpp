/*
 * Stores logged lines with their ticks, so tests can read them back while other threads still log.
 * Wide lines are converted and take the same path as narrow ones, and the readers return copies
 * made under the lock.
 */
#include "tests/recorder/RecordingLogger.h"

#include <algorithm>

#include "platform/text/Encoding.h"

std::vector<std::string> RecordingLogger::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> RecordingLogger::Reports() const {
    std::vector<std::string> reports;
    for (const std::string& line : Lines()) {
        if (!line.empty() && line[0] == '!') reports.push_back(line);
    }
    return reports;
}

bool RecordingLogger::Contains(const std::string& line) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::uint32_t> RecordingLogger::Ticks() const {
    std::lock_guard lock(mutex_);
    return ticks_;
}

void RecordingLogger::WriteW(const std::wstring& text) { WriteA(platform::WideToUtf8(text)); }

void RecordingLogger::WriteA(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
        // Runs under the lock, so TickSource must not call back into this logger.
        ticks_.push_back(TickSource ? TickSource() : 0);
    }
    // Called after the lock is released, so the callback may call Lines() or Contains() without a
    // deadlock.
    if (OnLine) OnLine(text);
}
