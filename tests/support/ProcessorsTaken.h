#pragma once

#include <sched.h>

// Keeps the first `count` processors this thread may use, or as many as it has: the threads and
// processes it starts afterwards have them too. False when the system refused.
inline bool TakeProcessors(int count) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t taken;
    CPU_ZERO(&taken);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &taken);
            ++kept;
        }
    }
    return sched_setaffinity(0, sizeof taken, &taken) == 0;
}

// The processors of this thread, and of the threads and processes it starts, for the scope; what
// it started keeps them after.
class ProcessorsTaken {
public:
    explicit ProcessorsTaken(int count)
        : saved_(sched_getaffinity(0, sizeof before_, &before_) == 0), taken_(saved_ && TakeProcessors(count)) {}
    ~ProcessorsTaken() {
        if (saved_) sched_setaffinity(0, sizeof before_, &before_);
    }
    ProcessorsTaken(const ProcessorsTaken&) = delete;
    ProcessorsTaken& operator=(const ProcessorsTaken&) = delete;

    bool Taken() const { return taken_; }

private:
    cpu_set_t before_;
    const bool saved_;
    const bool taken_;
};
