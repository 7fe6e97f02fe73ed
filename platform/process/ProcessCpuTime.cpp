/*
 * Looks up the CPU clock of the process and reads it only if that worked; either failure gives no
 * value.
 */
#include "platform/process/ProcessCpuTime.h"

#include <time.h>

namespace platform {

std::optional<std::chrono::nanoseconds> ProcessCpuTime(pid_t pid) {
    clockid_t clock{};
    timespec time{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0) return std::nullopt;
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace platform
