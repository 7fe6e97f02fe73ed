/*
 * Finds the machine's memory by reading /proc/meminfo and parsing its MemTotal line, unless a test
 * has set a figure.
 */
#include "platform/process/MachineMemory.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>

#include "platform/fs/FileContent.h"

namespace platform {

std::optional<std::uint64_t> MemTotalBytes(std::string_view meminfo) {
    constexpr std::string_view kLabel = "MemTotal:";
    for (std::size_t line = 0; line < meminfo.size();) {
        const std::size_t end = std::min(meminfo.find('\n', line), meminfo.size());
        std::string_view text = meminfo.substr(line, end - line);
        // For a last line without a line break this is one past the size, which ends the loop.
        line = end + 1;
        if (!text.starts_with(kLabel)) continue;
        text.remove_prefix(kLabel.size());
        while (text.starts_with(' ')) text.remove_prefix(1);
        std::uint64_t kilobytes = 0;
        const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), kilobytes);
        // The number must be followed by exactly " kB": "MemTotal: 16 kB" gives 16384, while
        // another unit or a missing number gives none.
        if (error != std::errc() || std::string_view(rest, text.data() + text.size() - rest) != " kB") break;
        // Keeps the multiplication below from wrapping around.
        if (kilobytes > UINT64_MAX / 1024) break;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

namespace {

// Zero means not set, so setting 0 brings the machine's own figure back.
std::atomic<std::uint64_t> memoryForTesting{0};

}  // namespace

void SetMachineMemoryForTesting(std::uint64_t bytes) { memoryForTesting = bytes; }

std::optional<std::uint64_t> MachineMemoryBytes() {
    if (const std::uint64_t bytes = memoryForTesting) return bytes;
    const auto meminfo = ReadFileContent("/proc/meminfo");
    return meminfo ? MemTotalBytes(*meminfo) : std::nullopt;
}

}  // namespace platform
