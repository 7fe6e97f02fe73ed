/*
 * Checks that the processor count follows the thread's affinity mask, first as found and then
 * narrowed to one processor.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include "platform/process/ProcessorCount.h"

namespace {

// Restores the thread's CPU affinity when a test ends.
class AffinityGuard {
public:
    AffinityGuard() { sched_getaffinity(0, sizeof(saved_), &saved_); }
    ~AffinityGuard() { sched_setaffinity(0, sizeof(saved_), &saved_); }

private:
    cpu_set_t saved_;
};

TEST(ProcessorCountTest, CountsTheProcessorsTheAffinityAllows) {
    AffinityGuard guard;
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(platform::ProcessorCount(), static_cast<unsigned>(CPU_COUNT(&all)));

    // Processor 0 may be outside the mask, so the lowest allowed one is taken: {2, 3} gives 2.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(platform::ProcessorCount(), 1u);
}

}  // namespace
