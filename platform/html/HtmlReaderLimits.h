#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

// What HtmlReader may spend on a page, which the reader sets on itself and the program that starts
// it allows for. Measured on real pages' shapes (docs/porting.md, bench/HtmlReaderCpuBench.cpp).
namespace platform::htmltree {

// No page larger is handed to a reader: more than any caller reads (an answer in memory is at most
// 64 MiB).
inline constexpr std::size_t kMaxPageBytes = 64 * 1024 * 1024;

// The reader's address space, except under a sanitizer, which reserves terabytes up front.
inline constexpr std::size_t kReaderAddressSpace = 512 * 1024 * 1024;

// How many readers may be at work at once, each holding its page and up to kReaderAddressSpace:
// as many as half the machine's memory holds, so that readers together leave the machine room
// whatever their pages, and at least two. The others wait for a turn, in the order they came.
// Memory is what bounds the readers at work; their processors are shared (RunningReaders).
// Unknown memory counts as 4 GiB.
inline constexpr std::uint64_t kUnknownMachineMemory = 4ull * 1024 * 1024 * 1024;
constexpr unsigned ReaderTurnsFor(std::optional<std::uint64_t> memoryBytes) {
    const std::uint64_t memory = memoryBytes.value_or(kUnknownMachineMemory);
    const std::uint64_t turns = std::max<std::uint64_t>(memory / 2 / kReaderAddressSpace, 2);
    return static_cast<unsigned>(std::min<std::uint64_t>(turns, UINT32_MAX));
}

// The CPU time a reader may take for a page of `bytes`: a second for its start, then per MiB four
// times what the slowest real shape took on the development machine under a load of 26 on 8 cores
// (bench/HtmlReaderCpuBench.cpp). The densest real pages, a timetable's short cells, took up to
// 1.33 s a MiB, and more than about 5 MiB of them is beyond the tree's bounds anyway; sparser
// shapes took at most 0.43 s a MiB. So 6 s a MiB up to 4 MiB, 2 s a MiB after; past 32 MiB no page
// of a real site's shape fits in the reader's memory or the tree's bounds, and larger pages get no
// more time.
inline constexpr double kReaderCpuBaseSeconds = 1.0;
inline constexpr std::size_t kDensePageBytes = 4 * 1024 * 1024;
inline constexpr double kDenseCpuSecondsPerMiB = 6.0;
inline constexpr double kSparseCpuSecondsPerMiB = 2.0;
inline constexpr std::size_t kLargestReadablePage = 32 * 1024 * 1024;
constexpr double ReaderCpuSeconds(std::size_t bytes) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const std::size_t counted = std::min(bytes, kLargestReadablePage);
    const std::size_t dense = std::min(counted, kDensePageBytes);
    return kReaderCpuBaseSeconds + kDenseCpuSecondsPerMiB * static_cast<double>(dense) / kMiB +
           kSparseCpuSecondsPerMiB * static_cast<double>(counted - dense) / kMiB;
}

// The wall time a reader may take from its start, behind the CPU limit, for a reader that stops
// taking CPU: far beyond what the CPU limit allows on a machine busy with other work.
constexpr double ReaderWallSeconds(std::size_t bytes) { return 20.0 + 4 * ReaderCpuSeconds(bytes); }

}  // namespace platform::htmltree
