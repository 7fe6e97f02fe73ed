/*
 * Answers the running program's folder from the /proc/self/exe link, or the folder a test has set.
 */
#include "platform/process/ProgramPath.h"

#include <unistd.h>
#include <mutex>
#include <vector>

#include "platform/text/PathText.h"

namespace platform {
namespace {

// Guards overrideFolder, which is read and replaced only under it.
std::mutex overrideMutex;
std::string overrideFolder;

std::string ProgramFile() {
    for (std::size_t size = 1024;; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0) return {};
        // readlink cuts a long path without an error, so a full buffer may hold only part of it
        // and is doubled for another try.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
}

}  // namespace

std::string ProgramFolder() {
    {
        std::lock_guard lock(overrideMutex);
        if (!overrideFolder.empty()) return overrideFolder;
    }
    const std::string file = ProgramFile();
    if (file.empty()) return {};
    return WithoutTrailingSlashes(PathFolder(file));
}

void SetProgramFolderForTesting(std::string folder) {
    std::lock_guard lock(overrideMutex);
    overrideFolder = std::move(folder);
}

}  // namespace platform
