#pragma once

#include "recorder/log/Logger.h"

// Output for a person at a console: each line in the system's narrow code page on the standard
// output, and a copy with "[LOG] " in the debug trace.
class ConsoleLogger : public LoggerBase {
protected:
    void WriteW(const std::wstring& text) override;
    void WriteA(const std::string& text) override;
};
