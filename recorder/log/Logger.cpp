#include "recorder/log/Logger.h"

#include "platform/text/TextLimit.h"

namespace {

// Puts a space before every "!" that would begin a line: after each CR or LF and, unless the
// text is a report, at its very start.
template <class String>
String KeepReportMarksOut(const String& text, bool isReport) {
    using Char = typename String::value_type;
    String out;
    out.reserve(text.size() + 1);
    bool lineStart = !isReport;
    for (const Char c : text) {
        if (lineStart && c == Char('!')) out += Char(' ');
        out += c;
        lineStart = c == Char('\r') || c == Char('\n');
    }
    return out;
}

}  // namespace

void LoggerBase::LogW(const std::wstring& text) {
    std::wstring line = text;
    platform::CutUtf16(line, BufferSize / 2 - 1);
    WriteW(KeepReportMarksOut(line, false));
}

void LoggerBase::LogA(const std::string& text) {
    std::string line = text;
    platform::CutUtf8(line, BufferSize - 1);
    WriteA(KeepReportMarksOut(line, false));
}

void LoggerBase::Report(const std::string& text) { WriteA(KeepReportMarksOut(text, true)); }
