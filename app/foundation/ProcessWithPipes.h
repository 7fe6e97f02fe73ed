#pragma once

#include <memory>
#include <string>

#include "platform/process/ChildProcess.h"
#include "platform/text/AnsiString.h"

// Starts a console program from a command line (split by the Windows rules, never through a
// shell; platform/process/CommandLine.h) with its standard output and error in one pipe and no
// input. The caller owns the returned process: it reads the pipe until its end, then asks for
// the exit code; dropping the object kills a child that still runs. An empty folder starts the
// child in the caller's current folder. A start that fails raises Exception with the system's
// text for the error (for a missing program "No such file or directory") and leaves nothing open.
std::unique_ptr<platform::ChildProcess> RunProcessWithPipesA(const AnsiString& commandLine,
                                                             const AnsiString& currentFolder);
std::unique_ptr<platform::ChildProcess> RunProcessWithPipesW(const std::wstring& commandLine,
                                                             const std::wstring& currentFolder);
