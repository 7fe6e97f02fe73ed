#pragma once

#include <cstddef>

#include "platform/debug/SanitizedBuild.h"

// How far the process's resident memory rose at its peak since the object was made: the kernel's
// high-water mark is reset to the present size on construction (Linux's clear_refs).
class PeakMemoryGrowth {
public:
    PeakMemoryGrowth();
    std::size_t Bytes() const;

    // False under a sanitizer, whose shadow memory and quarantine of freed blocks make the figure
    // say nothing about the code's own use.
    static constexpr bool Meaningful() { return !kSanitizedBuild; }

private:
    std::size_t start_;
};
