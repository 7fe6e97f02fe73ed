/*
 * Reads a process's schedstat text from /proc and takes the second of its three figures, the wait.
 */
#include "platform/process/ProcessCpuWait.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "platform/fs/FileContent.h"

namespace platform {

std::optional<std::chrono::nanoseconds> SchedstatCpuWait(std::string_view schedstat) {
    std::uint64_t figures[3] = {};
    const char* at = schedstat.data();
    const char* const end = schedstat.data() + schedstat.size();
    // All three figures must parse, though one is used: "12 34 5" gives 34 ns, "12 34" gives none.
    for (std::uint64_t& figure : figures) {
        while (at != end && *at == ' ') ++at;
        const auto [next, error] = std::from_chars(at, end, figure);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    // Only a line break or the end may follow, so a fourth figure is refused.
    if (at != end && *at != '\n') return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(figures[1]));
}

std::optional<std::chrono::nanoseconds> ProcessCpuWait(pid_t pid) {
    const auto schedstat = ReadFileContent("/proc/" + std::to_string(pid) + "/schedstat");
    return schedstat ? SchedstatCpuWait(*schedstat) : std::nullopt;
}

}  // namespace platform
