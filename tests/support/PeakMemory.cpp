/*
 * Measures growth from two lines of /proc/self/status: the constructor resets the kernel's peak,
 * then reads the present size, and Bytes() sets the later peak against it.
 */
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A "kB" line of /proc/self/status, in bytes.
std::size_t StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) != 0) continue;
        std::istringstream value(line.substr(key.size() + 1));
        std::size_t kilobytes = 0;
        value >> kilobytes;
        return kilobytes * 1024;
    }
    ADD_FAILURE() << "no " << key << " in /proc/self/status";
    return 0;
}

}  // namespace

PeakMemoryGrowth::PeakMemoryGrowth() {
    // The temporary stream closes, and so flushes, when this statement ends, so the reset is
    // written before the size is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = StatusBytes("VmRSS");
}

std::size_t PeakMemoryGrowth::Bytes() const {
    const std::size_t peak = StatusBytes("VmHWM");
    // The sizes are unsigned: without the test, a peak below the start would wrap to a huge
    // figure.
    return peak > start_ ? peak - start_ : 0;
}
