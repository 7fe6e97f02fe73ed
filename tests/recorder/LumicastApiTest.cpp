/*
 * Drives LumicastApi through its whole look-up against a local web server that plays the site, its
 * gateway and the viewer address. A test scripts the answers, calls FetchPage, FindChannelId and
 * GetStream in that order, and then reads the results through the getters. Tables of cases pin
 * down the fallbacks for the channel number, the stream address, the title and the page, as well
 * as the state left behind when an answer cannot be used.
 */
#include <gtest/gtest.h>

#include "recorder/amf/AMFError.h"
#include "recorder/inet/InetError.h"
#include "recorder/inet/LumicastApi.h"
#include "recorder/inet/LumicastApiError.h"
#include "recorder/inet/LumicastUrlEncode.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

using lumicast::LumicastApi;
using namespace flash;

TEST(LumicastUrlEncodeTest, KeepsWhatAnAddressNeedsAndEncodesTheRest) {
    // A space becomes "+", so a real plus has to be encoded as %2B to stay distinct. The percent
    // sign is encoded too, which means that encoding a text twice changes it again. Characters
    // beyond ASCII are encoded byte by byte, and the string built with a length of 3 lets a NUL
    // byte take part.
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
    // Declared after the web server, because the routes are taken from it.
    HostOverrideScope routes{web.Routes()};
};

TEST_F(LumicastApiTest, TheViewersAddressIsTheLocationOfItsHeadAnswer) {
    // The address is read from the redirect itself. Its target is not scripted here, and the
    // single request checked below shows that the client did not go there.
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
    // The prefix has 23 characters, so this address has 2083 and just fits with its terminating
    // zero. One more character, as in the next answer, and the result is empty rather than cut.
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", FixtureAnswer::Redirect(301, longest));
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), longest);
    web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", FixtureAnswer::Redirect(301, longest + "v"));
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), "");

    // A host that cannot be resolved gives an empty address too, not an exception.
    HostOverrideScope nowhere({"www.lumicast.tv=unresolvable"});
    EXPECT_EQ(LumicastApi::GetViewerSwfUrl(), "");
}

// The channel's look-ups in the order the live client makes them.
void LookUp(LumicastApi& api) {
    api.FetchPage();
    api.FindChannelId();
    api.GetStream();
}

TEST_F(LumicastApiTest, FindsTheChannelsNumberOnItsPage) {
    // A contentId is preferred to a channelId even when it comes later, as 34 over 12 shows, and
    // letter case is ignored. The value must be digits directly followed by a semicolon, so "9 ;"
    // is passed over in favour of 10. The dots are literal, which is why the X variant finds
    // nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"lumicast.vars.channelId=12;lumicast.vars.contentId=34;", "34"},
        {"LUMICAST.VARS.CONTENTID=56;", "56"},
        {"lumicast.vars.contentId=x;lumicast.vars.channelId=78;", "78"},
        {"lumicast.vars.contentId=9 ;lumicast.vars.contentId=10;", "10"},
        {"lumicastXvarsXchannelId=11;", ""},
        {"lumicast.vars.channelId=;", ""},
    };
    for (const auto& [vars, id] : cases) {
        web.Script("www.lumicast.tv", "/channel/4711", FixtureAnswer::Text(lumicasttest::ChannelPage(vars)));
        LumicastApi api(lumicasttest::kChannelUrl);
        api.FetchPage();
        if (id.empty()) {
            // The inner handler checks the text and throws again, so that the outer macro can
            // check the type.
            EXPECT_THROW(
                {
                    try {
                        api.FindChannelId();
                    } catch (const lumicast::ELumicastApiError& e) {
                        EXPECT_STREQ(e.what(), "channel id not found.");
                        throw;
                    }
                },
                lumicast::ELumicastApiError)
                << vars;
        } else {
            api.FindChannelId();
            EXPECT_EQ(api.GetChannelId(), id) << vars;
        }
    }
}

TEST_F(LumicastApiTest, ReadsTheStreamOfAnOnlineChannel) {
    lumicasttest::ServeLiveChannel(web, lumicasttest::ChannelPage(),
                                   lumicasttest::GetVideoAnswer(lumicasttest::LiveStreamResult(
                                       "online", "rtmp://cdn.example.test:1936/live/a", "")));
    LumicastApi api("http://www.lumicast.tv/channel/4711");
    LookUp(api);
    EXPECT_TRUE(api.GetSuccess());
    EXPECT_EQ(api.GetStatus(), "online");
    EXPECT_EQ(api.GetChannelId(), "4711");
    EXPECT_EQ(api.GetSwfUrl(), lumicasttest::kViewerUrl);
    EXPECT_EQ(api.GetTitle(), "港の灯台ライブ");
    EXPECT_EQ(api.GetStreamName(), "live_4711");
    EXPECT_EQ(api.GetRtmpHost(), "cdn.example.test");
    EXPECT_EQ(api.GetRtmpPort(), "1936");
    EXPECT_EQ(api.GetRtmpApp(), "live/a");
    EXPECT_EQ(api.GetRtmpUrl(), "rtmp://cdn.example.test:1936/live/a");
    EXPECT_EQ(api.GetPageUrl(), lumicasttest::kChannelUrl);
    // The 4711 in this path is the number found on the page, which ties the second look-up to the
    // first.
    const auto requests = web.Requests("/Viewer/getStream/1/4711.amf");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "gateway.lumicast.tv");
    EXPECT_EQ(requests[0].method, "GET");
}

TEST_F(LumicastApiTest, TheRtmpAddressIsTheCdnsOrElseTheFmsServers) {
    struct Case {
        std::string cdnUrl, fmsUrl;
        std::string host, port, app;
    };
    // The CDN address wins if it can be split, even without an application part; an empty or
    // malformed one gives way to the FMS address. A missing port and port 0 both become 1935. One
    // slash ends the host, so "//x" leaves "/x", and a query is dropped, so "a/b?c" leaves "a/b".
    const Case cases[] = {
        {"", "rtmp://fms.example.test/live", "fms.example.test", "1935", "live"},
        {"not an address", "rtmp://fms.example.test:0//x", "fms.example.test", "1935", "/x"},
        {"rtmp://cdn.example.test", "rtmp://fms.example.test:1937/live", "cdn.example.test", "1935", ""},
        {"rtmp://cdn.example.test:80/a/b?c", "", "cdn.example.test", "80", "a/b"},
    };
    for (const Case& c : cases) {
        lumicasttest::ServeLiveChannel(
            web, lumicasttest::ChannelPage(),
            lumicasttest::GetVideoAnswer(lumicasttest::LiveStreamResult("online", c.cdnUrl, c.fmsUrl)));
        LumicastApi api(lumicasttest::kChannelUrl);
        LookUp(api);
        EXPECT_EQ(api.GetRtmpHost(), c.host) << c.cdnUrl << " " << c.fmsUrl;
        EXPECT_EQ(api.GetRtmpPort(), c.port) << c.cdnUrl << " " << c.fmsUrl;
        EXPECT_EQ(api.GetRtmpApp(), c.app) << c.cdnUrl << " " << c.fmsUrl;
        // The address is put together from the parts, so the default port shows up in it even when
        // the answer named none.
        EXPECT_EQ(api.GetRtmpUrl(), "rtmp://" + c.host + ":" + c.port + "/" + c.app);
    }
}

TEST_F(LumicastApiTest, TitleAndPageComeFromTheMetaOfTheAnswer) {
    struct Case {
        std::string name;
        AMFValue moduleConfig;
        std::string title, pageUrl;
    };
    const std::string page = "http://www.lumicast.tv/channel/4711?from=top";
    // The fallbacks apply when there is no meta object: the title becomes "Untitled" and the page
    // is the address given to the constructor, query included. Once a meta object exists, a field
    // it lacks comes out empty instead.
    const Case cases[] = {
        {"no meta", MakeObject({{"autoplay", MakeBool(true)}}), "Untitled", page},
        {"no module config", {}, "Untitled", page},
        {"meta without url", MakeObject({{"meta", MakeObject({{"title", MakeString("T")}})}}), "T", ""},
        {"meta without title", MakeObject({{"meta", MakeObject({{"url", MakeString("http://x.test/")}})}}), "",
         "http://x.test/"},
        {"meta not an object", MakeObject({{"meta", MakeString("m")}}), "Untitled", page},
    };
    for (const Case& c : cases) {
        AMFValue result = lumicasttest::LiveStreamResult("offline", "", "");
        // Removes the config the helper may have put in, so the case without one tests a key that
        // is truly absent.
        result.AsObject().erase("moduleConfig");
        if (!c.moduleConfig.IsNull()) result.AsObject()["moduleConfig"] = c.moduleConfig;
        lumicasttest::ServeLiveChannel(web, lumicasttest::ChannelPage(), lumicasttest::GetVideoAnswer(result));
        LumicastApi api(page);
        LookUp(api);
        EXPECT_EQ(api.GetTitle(), c.title) << c.name;
        EXPECT_EQ(api.GetPageUrl(), c.pageUrl) << c.name;
        EXPECT_EQ(api.GetStatus(), "offline") << c.name;
        EXPECT_EQ(api.GetRtmpUrl(), "") << "an offline channel has no address";
    }
}

TEST_F(LumicastApiTest, AnswersTheLookUpCannotUse) {
    AMFValue notOnline = lumicasttest::LiveStreamResult("online", "", "");
    AMFValue failed = lumicasttest::LiveStreamResult("online", "rtmp://a.test/x", "");
    // A string where a boolean belongs: success then reads as false, yet nothing is thrown and the
    // status is still taken over.
    failed.AsObject()["success"] = MakeString("yes");
    struct Case {
        std::string name;
        std::string answer;
        std::string error;
        bool success;
        std::string status;
    };
    // When the stream look-up throws, success stays false and the status empty, even though the
    // first answer said "online". A message without a body ends the same way but raises no error.
    const Case cases[] = {
        {"neither address splits", lumicasttest::GetVideoAnswer(notOnline), "Invalid GetStream Response.", false, ""},
        {"success is no boolean", lumicasttest::GetVideoAnswer(failed), "", false, "online"},
        {"no object", lumicasttest::GetVideoAnswer(MakeString("x")), "operator[] not supported.", false, ""},
        {"no body", lumicasttest::Encoded(AMFMessage()), "", false, ""},
        {"no remoting message", std::string("\x00\x00\x00", 3), "Buffer overrun.", false, ""},
    };
    for (const Case& c : cases) {
        lumicasttest::ServeLiveChannel(web, lumicasttest::ChannelPage(), c.answer);
        LumicastApi api(lumicasttest::kChannelUrl);
        std::string error;
        try {
            LookUp(api);
        } catch (const std::runtime_error& e) {
            // Kept as text and compared below, so the getters can be checked after a failed
            // look-up as well.
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(api.GetSuccess(), c.success) << c.name;
        EXPECT_EQ(api.GetStatus(), c.status) << c.name;
    }
}

TEST_F(LumicastApiTest, AChannelPageThatCannotBeReadIsAnInternetError) {
    HostOverrideScope nowhere({});
    LumicastApi api(lumicasttest::kChannelUrl);
    // The page is the first step, so a connection failure surfaces here as EInetError, before a
    // channel number is looked for.
    EXPECT_THROW(api.FetchPage(), EInetError);
}

}  // namespace
