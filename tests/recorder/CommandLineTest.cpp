#include <gtest/gtest.h>

#include <boost/program_options/errors.hpp>

#include "recorder/entry/CommandLine.h"
#include "recorder/entry/RecorderSite.h"

namespace {

TEST(CommandLineTest, ReadsTheOptionsAndThePositionalUrl) {
    const auto options = ParseCommandLine({L"-U", L"-D", L"/rec/\u9332\u753B", L"--retire-time", L"30",
                                           L"--retry-interval=3", L"http://h/\u30C6"});
    EXPECT_TRUE(options.count("unicode-log"));
    EXPECT_FALSE(options.count("help"));
    EXPECT_EQ(options["output-dir"].as<std::wstring>(), L"/rec/\u9332\u753B");
    EXPECT_EQ(options["url"].as<std::wstring>(), L"http://h/\u30C6");
    EXPECT_EQ(OptionMinutes(options, "retire-time"), 30);
    EXPECT_EQ(OptionMinutes(options, "retry-interval"), 3);
}

TEST(CommandLineTest, MissingOrNegativeMinutesCountAsZero) {
    const auto options = ParseCommandLine({L"--retire-time", L"-5", L"u"});
    EXPECT_EQ(OptionMinutes(options, "retire-time"), 0);
    EXPECT_EQ(OptionMinutes(options, "retry-interval"), 0);
}

TEST(CommandLineTest, RefusesWhatTheOptionsDoNotAllow) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"--bogus"}, {L"a", L"b"}, {L"--retire-time", L"x", L"u"}, {L"--url", L"a", L"b"}, {L"-D"},
    };
    for (const auto& args : cases) EXPECT_THROW(ParseCommandLine(args), boost::program_options::error) << args[0];
}

TEST(CommandLineTest, SitesAreChosenByTheExactHostName) {
    EXPECT_EQ(FindRecorderSite("live.nicovideo.jp"), RecorderSite::NicoLive);
    EXPECT_EQ(FindRecorderSite("www.lumicast.tv"), RecorderSite::LumicastLive);
    for (const char* host : {"LIVE.nicovideo.jp", "lumicast.tv", "www.nicovideo.jp", "live.nicovideo.jp.", ""}) {
        EXPECT_EQ(FindRecorderSite(host), std::nullopt) << host;
    }
}

}  // namespace
