#include <gtest/gtest.h>

#include <cstdlib>

#include "lumicast/Rpin.h"

namespace {

using lumicast::MakeRpin;
using lumicast::Rand48;

TEST(RpinTest, TheGeneratorFollowsTheCLibrarysArithmeticOnItsOwnState) {
    for (const std::uint32_t seed : {0u, 1u, 1300000000u, 0xFFFFFFFFu}) {
        // srand48's seeding, on a state the test owns.
        unsigned short state[3] = {0x330E, static_cast<unsigned short>(seed), static_cast<unsigned short>(seed >> 16)};
        Rand48 random(seed);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(random.Next(), static_cast<double>(nrand48(state)) / 2147483647.0) << seed << " draw " << i;
        }
    }
}

TEST(RpinTest, ADrawOfOneIsDrawnAgain) {
    // The first draw of this seed has all 31 bits set.
    Rand48 random(2259780714u);
    EXPECT_EQ(random.Next(), 249201533 / 2147483647.0);
}

TEST(RpinTest, TheProductIsWrittenWith17SignificantDigits) {
    EXPECT_EQ(MakeRpin(1300000000), "rpin.0.11629159910149038");
    // Small products in exponent form, as "%.17g" writes them.
    EXPECT_EQ(MakeRpin(1300000491), "rpin.5.8759735394144939e-06");
    // Only the low 32 bits of the time seed the generator.
    EXPECT_EQ(MakeRpin(1300000000 + (std::int64_t{1} << 32)), "rpin.0.11629159910149038");
}

}  // namespace
