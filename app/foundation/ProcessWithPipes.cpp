/*
 * Starts a child process from a single command text and turns a failed start into an exception.
 * The wide version converts both texts to UTF-8 and forwards, so splitting and error handling live
 * in the narrow one alone.
 */
#include "app/foundation/ProcessWithPipes.h"

#include "platform/process/CommandLine.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/SysErrorMessage.h"

std::unique_ptr<platform::ChildProcess> RunProcessWithPipesA(const AnsiString& commandLine,
                                                             const AnsiString& currentFolder) {
    int error = 0;
    auto process = platform::ChildProcess::Start(platform::SplitCommandLine(commandLine), currentFolder, error);
    // A failed start shows as a null pointer with its code in `error`; callers therefore never
    // receive null.
    if (!process) throw Exception(SysErrorMessage(error));
    return process;
}

std::unique_ptr<platform::ChildProcess> RunProcessWithPipesW(const std::wstring& commandLine,
                                                             const std::wstring& currentFolder) {
    return RunProcessWithPipesA(AnsiString(platform::WideToUtf8(commandLine)),
                                AnsiString(platform::WideToUtf8(currentFolder)));
}
