#pragma once

#include <cstdint>
#include <string>

namespace lumicast {

// The 48-bit linear congruential generator of the POSIX drand48 family (multiplier 0x5DEECE66D,
// increment 11, modulus 2^48), seeded as srand48 does, but on a state of its own: the C
// library's state is one for the process, and handles may look up on several threads.
class Rand48 {
public:
    explicit Rand48(std::uint32_t seed);
    // The top 31 bits of the next state divided by 2147483647; a draw of 1 is drawn again, so
    // every number lies in [0, 1).
    double Next();

private:
    std::uint64_t state_;
};

// "rpin." and the product of two draws of a generator seeded with the low 32 bits of
// `unixTime`, written with 17 significant digits as "%.17g" does, always with ".".
std::string MakeRpin(std::int64_t unixTime);

}  // namespace lumicast
