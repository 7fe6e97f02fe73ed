/*
 * Counts the processors in the affinity mask and falls back to those online, then to 1.
 */
#include "platform/process/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

namespace platform {

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // Reached for instance when the kernel's mask is larger than cpu_set_t.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace platform
