#pragma once

#include <algorithm>
#include <cstddef>

// What HtmlReader may spend on a page, which the reader sets on itself and the program that starts
// it allows for. Measured on real pages' shapes (docs/porting.md, bench/HtmlReaderCpuBench.cpp).
namespace platform::htmltree {

// No page larger is handed to a reader: more than any caller reads (an answer in memory is at most
// 64 MiB).
inline constexpr std::size_t kMaxPageBytes = 64 * 1024 * 1024;

// The reader's address space, except under a sanitizer, which reserves terabytes up front.
inline constexpr std::size_t kReaderAddressSpace = 512 * 1024 * 1024;

// The CPU time a reader may take for a page of `bytes`: for its start, and per MiB of markup four
// times what the slowest real shape took on a busy development machine (0.5 s). Past 32 MiB no
// page of a real site's shape fits in the reader's memory or the tree's bounds, so larger pages
// get no more time.
inline constexpr double kReaderCpuBaseSeconds = 1.0;
inline constexpr double kReaderCpuSecondsPerMiB = 2.0;
inline constexpr std::size_t kLargestReadablePage = 32 * 1024 * 1024;
constexpr double ReaderCpuSeconds(std::size_t bytes) {
    return kReaderCpuBaseSeconds +
           kReaderCpuSecondsPerMiB * static_cast<double>(std::min(bytes, kLargestReadablePage)) / (1024.0 * 1024.0);
}

}  // namespace platform::htmltree
