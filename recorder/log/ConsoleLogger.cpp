/*
 * Sends each prepared line to the standard output with a line feed, then to the trace. On the
 * output, wide text ends at its first NUL.
 */
#include "recorder/log/ConsoleLogger.h"

#include "platform/console/StdOut.h"
#include "recorder/inet/TextConversion.h"
#include "recorder/log/DebugTrace.h"

void ConsoleLogger::WriteW(const std::wstring& text) {
    platform::WriteStdOut(rectext::ToNarrow(text) + "\n");
    DebugTraceW(L"[LOG] %ls", text);
}

void ConsoleLogger::WriteA(const std::string& text) {
    platform::WriteStdOut(text + "\n");
    DebugTrace("[LOG] %s", text);
}
