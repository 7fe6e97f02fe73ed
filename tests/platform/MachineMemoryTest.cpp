/*
 * Checks that the MemTotal line of a meminfo text becomes a number of bytes, or nothing when it
 * cannot be read, and that the running machine reports more than zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/process/MachineMemory.h"

namespace {

TEST(MachineMemoryTest, MemTotalIsReadInKilobytesOrNotAtAll) {
    struct Case {
        std::string_view meminfo;
        std::optional<std::uint64_t> bytes;
    };
    // 18014398509481984 is 2^54, and times 1024 that is 2^64, one more than 64 bits hold. The
    // second case shows that the line need not come first or end in a newline.
    const Case cases[] = {
        {"MemTotal:       24682136 kB\nMemFree:         1000 kB\n", 24682136ull * 1024},
        {"MemFree:         1000 kB\nMemTotal: 2048 kB", 2048 * 1024},
        {"MemTotal:", std::nullopt},
        {"MemTotal:       24682136 MB\n", std::nullopt},
        {"MemTotal:       -5 kB\n", std::nullopt},
        {"MemTotal:       99999999999999999999999 kB\n", std::nullopt},
        {"MemTotal:       18014398509481984 kB\n", std::nullopt},  // over 2^64 bytes
        {"SwapTotal:      1000 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::MemTotalBytes(c.meminfo), c.bytes) << c.meminfo;
    EXPECT_GT(platform::MachineMemoryBytes().value_or(0), 0u) << "this machine's /proc/meminfo";
}

}  // namespace
