#pragma once

#include "recorder/log/Logger.h"

// The form the main program reads: UTF-16LE text on the standard output, each line followed by
// CR LF, no byte-order mark, no time stamp, unbuffered so every line reaches the pipe at once.
// Narrow texts are decoded with Utf8ToWide and its repairs.
class UnicodeLogger : public LoggerBase {
protected:
    void WriteW(const std::wstring& text) override;
    void WriteA(const std::string& text) override;
};
