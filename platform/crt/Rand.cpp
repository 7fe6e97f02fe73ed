/*
 * Keeps one generator state per thread, so CrtSrand in one thread leaves other threads' draws
 * alone.
 */
#include "platform/crt/Rand.h"

#include <cstdint>

namespace platform {
namespace {
thread_local std::uint32_t state = 1;
}

int CrtRand() {
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void CrtSrand(unsigned seed) { state = seed; }

}  // namespace platform
