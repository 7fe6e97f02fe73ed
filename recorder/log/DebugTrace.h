#pragma once

#include <cstddef>
#include <string>

#include "platform/debug/DebugTrace.h"
#include "platform/text/Format.h"

// Protocol detail for the debugger output (the platform's trace sink), never for the standard
// output. Each line starts with the local time as "[hh:mm:ss.mmm] ".

// The size of the buffer the traces were designed for: a message keeps at most one byte less.
inline constexpr std::size_t kDebugTraceBufferBytes = 102400;

// Sends one formatted message; texts beyond 102 399 bytes are cut.
void WriteDebugTrace(std::string message);
// The same for wide messages; texts beyond 51 199 UTF-16 units are cut.
void WriteDebugTrace(std::wstring message);

// Lines are only formatted while a trace file is named: the RTMP session traces every message.
template <class... Args>
void DebugTrace(const char* format, const Args&... args) {
    if (platform::DebugTraceEnabled()) WriteDebugTrace(platform::Format(format, args...));
}

template <class... Args>
void DebugTraceW(const wchar_t* format, const Args&... args) {
    if (platform::DebugTraceEnabled()) WriteDebugTrace(platform::Format(format, args...));
}
