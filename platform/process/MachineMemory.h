#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The machine's memory (MemTotal of /proc/meminfo), in bytes; none when it cannot be read.
std::optional<std::uint64_t> MachineMemoryBytes();

// For tests: what MachineMemoryBytes answers from now on, instead of the machine's.
void SetMachineMemoryForTesting(std::uint64_t bytes);

// MemTotal of a /proc/meminfo text, in bytes: none without a MemTotal line in kB.
std::optional<std::uint64_t> MemTotalBytes(std::string_view meminfo);

}  // namespace platform
