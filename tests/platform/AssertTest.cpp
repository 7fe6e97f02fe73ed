/*
 * Checks that a failed VCL_ASSERT throws an error naming its expression, its file without folders,
 * and its line.
 */
#include <gtest/gtest.h>

#include "platform/vcl/Assert.h"
#include "platform/vcl/Exception.h"

namespace {

TEST(AssertTest, AFailedCheckNamesTheExpressionTheFileAndTheLine) {
    const int* pointer = nullptr;
    VCL_ASSERT(pointer == nullptr);
    // The failing check stands two lines below, so nothing may be inserted between them.
    const int line = __LINE__ + 2;
    try {
        VCL_ASSERT(pointer != nullptr);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message, "Assertion failed: (pointer != nullptr) in AssertTest.cpp(" + std::to_string(line) + ")");
    }
}

}  // namespace
