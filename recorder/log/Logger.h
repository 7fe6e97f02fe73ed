#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/text/Format.h"

// Everything the recorder tells the main program passes through one logger, which the entry owns;
// every other component holds a weak reference and logs through WriteLog. Narrow texts are UTF-8.
//
// The main program reads the output as lines cut at CR and LF, and takes the lines that begin
// with "!" for reports (title, file path, progress). So only Report may begin a line with "!":
// in any other text, and in a report's own further lines, a "!" at the start of a line gets a
// space in front.
class ILogger {
public:
    virtual ~ILogger() = default;

    // One message; line breaks inside it make several lines for the reader.
    virtual void LogW(const std::wstring& text) = 0;
    virtual void LogA(const std::string& text) = 0;

    // One report line, beginning with "!". Never cut.
    virtual void Report(const std::string& text) = 0;
};

// The rules every logger shares; subclasses only write the prepared lines.
class LoggerBase : public ILogger {
public:
    // The size of the format buffer the messages were designed for: a narrow message keeps at
    // most BufferSize - 1 bytes, a wide one BufferSize / 2 - 1 UTF-16 units.
    static constexpr std::size_t BufferSize = 4096;

    void LogW(const std::wstring& text) final;
    void LogA(const std::string& text) final;
    void Report(const std::string& text) final;

protected:
    virtual void WriteW(const std::wstring& text) = 0;
    virtual void WriteA(const std::string& text) = 0;
};

template <class... Args>
void WriteLog(std::weak_ptr<ILogger> logger, const char* format, const Args&... args) {
    if (const auto target = logger.lock()) target->LogA(platform::Format(format, args...));
}

template <class... Args>
void WriteLog(std::weak_ptr<ILogger> logger, const wchar_t* format, const Args&... args) {
    if (const auto target = logger.lock()) target->LogW(platform::Format(format, args...));
}

template <class... Args>
void WriteReport(std::weak_ptr<ILogger> logger, const char* format, const Args&... args) {
    if (const auto target = logger.lock()) target->Report(platform::Format(format, args...));
}
