/*
 * Checks that the static instance count rises with each TGdiplusSetup made and falls with each one
 * destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/foundation/GdiplusSetup.h"

namespace {

TEST(GdiplusSetupTest, CountsItsLiveInstances) {
    // Counts are compared with this value, so instances alive before the test do not matter.
    const int before = TGdiplusSetup::InstanceCount();
    {
        auto first = std::make_unique<TGdiplusSetup>();
        auto second = std::make_unique<TGdiplusSetup>();
        auto third = std::make_unique<TGdiplusSetup>();
        EXPECT_EQ(TGdiplusSetup::InstanceCount(), before + 3);
        third.reset();
        second.reset();
        EXPECT_EQ(TGdiplusSetup::InstanceCount(), before + 1);
    }
    EXPECT_EQ(TGdiplusSetup::InstanceCount(), before);
}

}  // namespace
