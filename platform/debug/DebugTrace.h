#pragma once

#include <string_view>

// The debugger output of the program. Lines go to the file named by the environment variable
// ORBITCLIP3_TRACE_FILE and nowhere else when it is unset: never to stdout or stderr, which the
// main program reads from the recorder.
namespace platform {

inline constexpr const char* kTraceFileVariable = "ORBITCLIP3_TRACE_FILE";

// Whether the variable names a file; callers may skip preparing lines nobody reads.
bool DebugTraceEnabled();

void DebugTrace(std::string_view line);
void DebugTrace(std::wstring_view line);

}  // namespace platform
