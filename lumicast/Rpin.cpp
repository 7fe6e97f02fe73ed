/*
 * Derives the rpin text from a time alone: the time seeds a private generator, two draws are
 * multiplied and the product is printed. Equal seeds therefore give equal texts.
 */
#include "lumicast/Rpin.h"

#include <charconv>

namespace lumicast {
namespace {

constexpr std::uint64_t kMultiplier = 0x5DEECE66D;
constexpr std::uint64_t kIncrement = 11;
constexpr std::uint64_t kStateMask = (std::uint64_t{1} << 48) - 1;

}  // namespace

// Seed 1 gives the state 0x1330E.
Rand48::Rand48(std::uint32_t seed) : state_((std::uint64_t{seed} << 16) | 0x330E) {}

double Rand48::Next() {
    for (;;) {
        state_ = (state_ * kMultiplier + kIncrement) & kStateMask;
        // Dropping 17 of 48 bits leaves 31, at most 2147483647, which would divide to exactly 1.
        const double value = static_cast<double>(state_ >> 17) / 2147483647.0;
        if (value != 1.0) return value;
    }
}

std::string MakeRpin(std::int64_t unixTime) {
    Rand48 random(static_cast<std::uint32_t>(unixTime));
    const double u = random.Next();
    const double v = random.Next();
    // Not printf: it would write the decimal separator of the locale a toolkit set.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, u * v, std::chars_format::general, 17).ptr;
    return "rpin." + std::string(digits, end);
}

}  // namespace lumicast
