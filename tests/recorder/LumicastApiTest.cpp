#include <gtest/gtest.h>

#include "recorder/inet/LumicastApi.h"
#include "recorder/inet/LumicastUrlEncode.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

using lumicast::LumicastApi;

TEST(LumicastUrlEncodeTest, KeepsWhatAnAddressNeedsAndEncodesTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://www.lumicast.tv/recorded/80312?a=1&b=(2)", "http://www.lumicast.tv/recorded/80312?a=1&b=(2)"},
        {"AZaz09!$&'()*,-./:=?_", "AZaz09!$&'()*,-./:=?_"},
        {"a b+c", "a+b%2Bc"},
        {"100%", "100%25"},
        {"#;~\"<>[]{}|\\^`@", "%23%3B%7E%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60%40"},
        {"港", "%E6%B8%AF"},
        {std::string("\x00\x1F\x7F", 3), "%00%1F%7F"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lumicast::UrlEncode(in), out) << in;
}

class LumicastApiTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
};

TEST_F(LumicastApiTest, TheViewersAddressIsTheLocationOfItsHeadAnswer) {
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf",
               FixtureAnswer::Redirect(302, "http://www.lumicast.tv/flash/viewer.swf?v=3"));
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), "http://www.lumicast.tv/flash/viewer.swf?v=3");
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u) << "the redirect is not followed";
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].scheme, "http");
    EXPECT_EQ(requests[0].host + requests[0].target, "www.lumicast.tv/flash/viewer.rsl.swf");
}

TEST_F(LumicastApiTest, WithoutAUsableLocationTheViewersAddressIsEmpty) {
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", FixtureAnswer::Text("swf", 200));
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), "");
    // The value had to fit 2084 bytes with its terminating zero.
    const std::string longest = "http://www.lumicast.tv/" + std::string(2083 - 23, 'v');
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", FixtureAnswer::Redirect(301, longest));
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), longest);
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", FixtureAnswer::Redirect(301, longest + "v"));
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), "");

    HostOverrideScope nowhere({"www.lumicast.tv=unresolvable"});
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), "");
}

}  // namespace
