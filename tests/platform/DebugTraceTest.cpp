#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/debug/DebugTrace.h"

namespace {

TEST(DebugTraceTest, LinesGoToTheNamedFileOnlyWhileItIsNamed) {
    const std::string path = std::string(std::getenv("TMPDIR")) + "/trace.log";
    platform::DebugTrace("before");
    setenv(platform::kTraceFileVariable, path.c_str(), 1);
    platform::DebugTrace("first");
    platform::DebugTrace(L"日本\n");
    unsetenv(platform::kTraceFileVariable);
    platform::DebugTrace("after");

    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "first\n日本\n");
}

}  // namespace
