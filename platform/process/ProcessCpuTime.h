#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>

namespace platform {

// The CPU time, user and system, that the process `pid` has taken so far; none once it has ended
// (a zombie included) or when there is no such process.
std::optional<std::chrono::nanoseconds> ProcessCpuTime(pid_t pid);

}  // namespace platform
