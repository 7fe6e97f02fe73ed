#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string_view>

namespace platform {

// How long the process `pid` (its main thread) has waited for a processor while it could run, as
// the scheduler counts it; none when there is no such process or the system does not count it.
std::optional<std::chrono::nanoseconds> ProcessCpuWait(pid_t pid);

// The wait of a /proc/<pid>/schedstat text ("<on a processor> <waiting for one> <slices>", in
// nanoseconds); none when it is not of that form.
std::optional<std::chrono::nanoseconds> SchedstatCpuWait(std::string_view schedstat);

}  // namespace platform
