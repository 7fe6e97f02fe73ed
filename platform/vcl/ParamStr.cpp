/*
 * Answers from an argument list that is built anew on each call, taken from the override if one is
 * set and otherwise from the process. The override is shared state under a mutex and is handed out
 * as a copy, so callers use it without the lock.
 */
#include "platform/vcl/ParamStr.h"

#include <mutex>
#include <optional>

#include "platform/fs/FileContent.h"

namespace {

std::mutex overrideMutex;
std::vector<std::string> overrideArguments;

// /proc/self/cmdline: every argument ends with a NUL.
std::vector<std::string> ProcessArguments() {
    const std::optional<std::string> text = platform::ReadFileContent("/proc/self/cmdline");
    std::vector<std::string> arguments;
    if (!text) return arguments;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        // Empty arguments are kept: the bytes a, NUL, NUL, b, NUL give three items.
        arguments.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::vector<std::string> Arguments() {
    {
        std::lock_guard lock(overrideMutex);
        if (!overrideArguments.empty()) return overrideArguments;
    }
    return ProcessArguments();
}

}  // namespace

int ParamCount() {
    const std::size_t count = Arguments().size();
    // An empty list, as after a failed read, counts as 0 rather than -1.
    return count == 0 ? 0 : static_cast<int>(count - 1);
}

std::string ParamStr(int index) {
    const std::vector<std::string> arguments = Arguments();
    if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) return {};
    return arguments[static_cast<std::size_t>(index)];
}

namespace platform {

void SetCommandLineForTesting(std::vector<std::string> arguments) {
    std::lock_guard lock(overrideMutex);
    overrideArguments = std::move(arguments);
}

}  // namespace platform
