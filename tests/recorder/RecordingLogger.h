#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "recorder/log/Logger.h"

// Keeps every line a client logs, wide lines as UTF-8, with the rules of every logger applied.
class RecordingLogger : public LoggerBase {
public:
    std::vector<std::string> Lines() const;
    // The lines that begin with "!".
    std::vector<std::string> Reports() const;
    bool Contains(const std::string& line) const;
    // When each line of Lines() was logged.
    std::vector<std::chrono::steady_clock::time_point> Times() const;

protected:
    void WriteW(const std::wstring& text) override;
    void WriteA(const std::string& text) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};
