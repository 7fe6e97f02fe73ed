#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/debug/DebugTrace.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(DebugTraceTest, LinesGoToTheNamedFileOnlyWhileItIsNamed) {
    const std::string path = std::string(std::getenv("TMPDIR")) + "/trace.log";
    platform::DebugTrace("before");
    setenv(platform::kTraceFileVariable, path.c_str(), 1);
    platform::DebugTrace("first");
    platform::DebugTrace(L"日本\n");
    unsetenv(platform::kTraceFileVariable);
    platform::DebugTrace("after");

    EXPECT_EQ(ReadTextFile(path), "first\n日本\n");
}

}  // namespace
