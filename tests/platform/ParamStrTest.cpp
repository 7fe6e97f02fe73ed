/*
 * Checks that the program name and arguments come first from the real process and then from a
 * replaced command line, and that an index outside the range gives an empty string.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/vcl/ParamStr.h"

namespace {

TEST(ParamStrTest, TheProcessCommandLineStartsWithTheProgram) {
    EXPECT_EQ(std::filesystem::path(ParamStr(0)).filename(), std::filesystem::canonical("/proc/self/exe").filename());
    EXPECT_GE(ParamCount(), 0);
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
}

TEST(ParamStrTest, ArgumentsAreKeptAsGivenAndOutsideTheRangeEmpty) {
    platform::SetCommandLineForTesting({"/opt/orbitClip3", "/nosplash", "", "two words"});
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(0), "/opt/orbitClip3");
    EXPECT_EQ(ParamStr(1), "/nosplash");
    EXPECT_EQ(ParamStr(2), "");
    EXPECT_EQ(ParamStr(3), "two words");
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_EQ(ParamStr(-1), "");
    // An empty list ends the replacement, so index 0 no longer gives the name set above.
    platform::SetCommandLineForTesting({});
    EXPECT_NE(ParamStr(0), "/opt/orbitClip3");
}

}  // namespace
