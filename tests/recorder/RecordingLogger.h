#pragma once

#include <cstdint>
#include <functional>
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
    // What TickSource gave when each line of Lines() was logged (0 without one).
    std::vector<std::uint32_t> Ticks() const;

    // Read for every line; set before the logger is used.
    std::function<std::uint32_t()> TickSource;
    // Called with every line as it is logged, on the logging thread.
    std::function<void(const std::string& line)> OnLine;

protected:
    void WriteW(const std::wstring& text) override;
    void WriteA(const std::string& text) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::uint32_t> ticks_;
};
