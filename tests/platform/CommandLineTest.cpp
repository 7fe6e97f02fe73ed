/*
 * Checks how a command line is split by the Windows quoting rules and how arguments are joined
 * into a line again. Splitting is compared with fixed results, joining mostly by splitting what it
 * made.
 */
#include <gtest/gtest.h>

#include "platform/process/CommandLine.h"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLineTest, WindowsRules) {
    // Without the C++ escapes the 2n case reads p a\\"b c": two backslashes give one, the quote
    // opens, and the space inside it stays in the argument.
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {"", {}},
        {"ffmpeg -i in.flv  out.mp4", {"ffmpeg", "-i", "in.flv", "out.mp4"}},
        {"\"/opt/orbit Clip/orbitClipRec.exe\" --unicode-log", {"/opt/orbit Clip/orbitClipRec.exe", "--unicode-log"}},
        {"C:\\a\\b.exe x", {"C:\\a\\b.exe", "x"}},  // no escapes in the program name
        {"p \"a b\"\tc", {"p", "a b", "c"}},
        {"p a\\\\b", {"p", "a\\\\b"}},        // backslashes before no quote stay
        {"p a\\\"b", {"p", "a\"b"}},          // 2n+1 backslashes: n and a literal quote
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},  // 2n: n, and the quote opens
        {"p \"a\"\"b\"", {"p", "a\"b"}},      // "" inside quotes
        {"p \"\"", {"p", ""}},
        {"p \"unclosed arg", {"p", "unclosed arg"}},
        {"p x\"y z\"w", {"p", "xy zw"}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLineTest, ArgumentsSayWhetherTheyWereQuoted) {
    using platform::CommandLineArgument;
    const std::vector<CommandLineArgument> expected = {
        {"ffmpeg", false}, {"", true}, {"a b", true}, {"xyz", true}, {"a\"b", false}, {"\"", true}, {"plain", false},
    };
    // One quoted part is enough to set Quoted, as in x"y"z, but an escaped quote is not. The four
    // quotes before plain open, give one literal quote and close.
    EXPECT_EQ(platform::SplitCommandLineArguments("ffmpeg \"\" \"a b\" x\"y\"z a\\\"b \"\"\"\" plain"), expected);
    EXPECT_TRUE(platform::SplitCommandLineArguments("\"/opt/ff\" x")[0].Quoted);
}

TEST(CommandLineTest, JoinedArgumentsSplitIntoTheSameArguments) {
    const Args cases[] = {
        {"ffmpeg", "-i", "in.flv", "out.mp4"},
        {"/opt/orbit Clip/ffmpeg", "a b", "", "tab\there"},
        {"p", "say \"hi\"", "\"", "\\\"", "ends\\", "ends with space\\", "C:\\a\\b"},
        {"p", "-metadata", "title=<%Title%>", "$(rm -rf ~);`x`|y"},
        {"", "x"},
    };
    for (const Args& args : cases) {
        const std::string line = platform::JoinCommandLine(args);
        // The arguments must survive, whatever quoting the joiner picks. A backslash at the end of
        // a quoted argument is the hard case: undoubled, it would escape the closing quote.
        EXPECT_EQ(platform::SplitCommandLine(line), args) << line;
    }
    EXPECT_EQ(platform::JoinCommandLine({"ffmpeg", "-i", "/tmp/a b.flv", ""}), "ffmpeg -i \"/tmp/a b.flv\" \"\"");
}

}  // namespace
