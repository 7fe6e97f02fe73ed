/*
 * Checks how arguments become options and how a host name selects a recorder site.
 * ParseCommandLine throws on input it does not accept, and OptionMinutes then reads the minute
 * values out of the parsed result.
 */
#include <gtest/gtest.h>

#include <boost/program_options/errors.hpp>

#include "recorder/entry/CommandLine.h"
#include "recorder/entry/RecorderSite.h"

namespace {

TEST(CommandLineTest, ReadsTheOptionsAndThePositionalUrl) {
    const auto options = ParseCommandLine(
        {"-U", "-D", "/rec/\xE9\x8C\xB2\xFF", "--retire-time", "30", "--retry-interval=3", "http://h/\xE3\x83\x86"});
    EXPECT_TRUE(options.count("unicode-log"));
    EXPECT_FALSE(options.count("help"));
    EXPECT_EQ(options["output-dir"].as<std::string>(), "/rec/\xE9\x8C\xB2\xFF") << "the bytes as given";
    EXPECT_EQ(options["url"].as<std::string>(), "http://h/\xE3\x83\x86");
    EXPECT_EQ(OptionMinutes(options, "retire-time"), 30);
    EXPECT_EQ(OptionMinutes(options, "retry-interval"), 3);
}

TEST(CommandLineTest, MissingOrNegativeMinutesCountAsZero) {
    // The parser accepts -5 as the option's value; it is OptionMinutes that raises it to 0, the
    // same answer as for an option not given.
    const auto options = ParseCommandLine({"--retire-time", "-5", "u"});
    EXPECT_EQ(OptionMinutes(options, "retire-time"), 0);
    EXPECT_EQ(OptionMinutes(options, "retry-interval"), 0);
}

TEST(CommandLineTest, RefusesWhatTheOptionsDoNotAllow) {
    // In order: an unknown option, two positional values, minutes that are no number, a url given
    // both by name and by position, and an option without its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"a", "b"}, {"--retire-time", "x", "u"}, {"--url", "a", "b"}, {"-D"},
    };
    for (const auto& args : cases) EXPECT_THROW(ParseCommandLine(args), boost::program_options::error) << args[0];
}

TEST(CommandLineTest, SitesAreChosenByTheExactHostName) {
    EXPECT_EQ(FindRecorderSite("live.nicovideo.jp"), RecorderSite::NicoLive);
    EXPECT_EQ(FindRecorderSite("www.lumicast.tv"), RecorderSite::LumicastLive);
    // Case, a missing or different subdomain and a trailing dot each prevent a match.
    for (const char* host : {"LIVE.nicovideo.jp", "lumicast.tv", "www.nicovideo.jp", "live.nicovideo.jp.", ""}) {
        EXPECT_EQ(FindRecorderSite(host), std::nullopt) << host;
    }
}

}  // namespace
