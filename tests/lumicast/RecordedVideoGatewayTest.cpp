/*
 * Runs RecordedVideo::Fetch against a fixture web server that plays the Lumicast hosts, and checks
 * both what is sent and what the video keeps. A good look-up makes three requests in turn: a HEAD
 * for the viewer, whose redirect address becomes the Referer, a POST to the gateway, and a GET of
 * the video page. A failed gateway call ends the look-up before the page, while a viewer that
 * gives no address does not stop it. The fixture starts from a service that answers well, and
 * tests then replace an answer or a route to bring about a failure.
 */
#include <gtest/gtest.h>

#include "common/SiteHosts.h"
#include "lumicast/RecordedVideo.h"
#include "platform/http/AnswerLimit.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"

namespace {

using namespace flash;
using namespace lumicasttest;
using lumicast::RecordedVideo;

class RecordedVideoGatewayTest : public ::testing::Test {
protected:
    // Scripting a path again replaces its answer, so a test changes just the part it is about.
    RecordedVideoGatewayTest() { ServeRecordedVideo(web); }

    // "" when the look-up succeeds, else the message of the error raised.
    std::string Fetch(RecordedVideo& video) {
        // Errors come back as text so that one EXPECT_EQ covers success and failure alike. An
        // exception not derived from std::runtime_error passes through and fails the test.
        try {
            video.Fetch();
            return std::string();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    // Declared after `web` because its initializer asks the server for its routes. Destruction
    // runs the other way, so the override ends before the server goes.
    HostOverrideScope routes{web.Routes()};
};

TEST_F(RecordedVideoGatewayTest, PostsTheRequestWithTheViewersAddressAsReferer) {
    ManualClock clock;
    // This is 1300000000 seconds after 1970. The request carries an rpin drawn from the time, so
    // the clock is set by hand to let the request written again below match the posted one.
    clock.utc = {2011, 3, 0, 13, 7, 6, 40, 0};
    RecordedVideo video(kPageUrl);
    ASSERT_EQ(Fetch(video), "");

    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method + " " + requests[0].host + requests[0].target,
              "HEAD www.lumicast.tv/flash/viewer.rsl.swf");
    const FixtureRequest& post = requests[1];
    EXPECT_EQ(post.method + " " + post.host + post.target, "POST gateway.lumicast.tv/gateway.php");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-amf");
    EXPECT_EQ(post.Header("Content-Length"), std::to_string(post.body.size()));
    // The Referer is the address the redirect points to, not the viewer.rsl.swf address that was
    // asked for.
    EXPECT_EQ(post.Header("Referer"), kViewerUrl);
    EXPECT_EQ(post.Header("User-Agent"), sitehosts::kUserAgent);
    ByteBuffer request;
    // Writing the request a second time must give the same bytes, so Fetch may not change anything
    // the request is made from.
    video.WriteGetVideoRequest(request);
    EXPECT_EQ(post.body, std::string(request.Data.begin(), request.Data.end()));
    // The viewer's redirect was not followed; the page comes last.
    EXPECT_EQ(requests[2].method + " " + requests[2].target, "GET /recorded/80312");
}

TEST_F(RecordedVideoGatewayTest, WithoutAViewerAddressNoRefererIsSent) {
    // Neither a 200 nor a 404 carries a Location header, so no viewer address is learned from
    // them.
    for (const FixtureAnswer& viewer :
         {FixtureAnswer::Text("swf", 200, "application/x-shockwave-flash"), FixtureAnswer::Text("Not Found", 404)}) {
        web.Script("www.lumicast.tv", "/flash/viewer.rsl.swf", viewer);
        RecordedVideo video(kPageUrl);
        EXPECT_EQ(Fetch(video), "");
        const auto posts = web.Requests("/gateway.php");
        // The server's log grows with each pass of the loop, so the last post is the one that
        // belongs to this viewer.
        EXPECT_FALSE(posts.back().HasHeader("Referer")) << viewer.status;
    }
    // The web host cannot be reached now: the call goes on without a Referer, the page fails.
    HostOverrideScope noWebHost(web.Routes("gateway.lumicast.tv"));
    RecordedVideo video(kPageUrl);
    EXPECT_EQ(Fetch(video), "Could not open URL.");
    // The media address was stored before the page was tried, and the page's error does not clear
    // it.
    EXPECT_EQ(video.GetFlvUrl(), kFlvUrl);
    EXPECT_FALSE(web.Requests("/gateway.php").back().HasHeader("Referer"));
}

TEST_F(RecordedVideoGatewayTest, AGoodAnswerGivesTheMediaAddressTitleAndThumbnail) {
    RecordedVideo video(kPageUrl);
    ASSERT_EQ(Fetch(video), "");
    EXPECT_EQ(video.GetFlvUrl(), kFlvUrl);
    EXPECT_EQ(video.GetTitle(), kTitle);
    EXPECT_EQ(video.GetThumbnailUrl(), kThumbnailUrl);
}

TEST_F(RecordedVideoGatewayTest, AnswersWithoutTheExpectedPartsFail) {
    // Has a title but no url, which shows that the look-up does not depend on meta.url.
    const AMFValue meta = MakeObject({{"title", MakeString("t")}});
    struct Case {
        const char* name;
        std::string answer;
        const char* error;  // "" for success
        const char* flvUrl;
        const char* title;
    };
    // Missing objects on the way to the title are errors, but a missing flv or a title that is no
    // text just leaves an empty string. The address is read before moduleConfig, so "no
    // moduleConfig" fails and still keeps "f". The cut message ends after 3 of its 6 bytes, in the
    // middle of the header count.
    const Case cases[] = {
        {"no bodies", Encoded(AMFMessage()), "Invalid API Result.", "", ""},
        {"a null first body", GetVideoAnswer(AMFValue()), "operator[] not supported.", "", ""},
        {"a first body that is no object", GetVideoAnswer(MakeArray({GetVideoResult("f", "t")})),
         "operator[] not supported.", "", ""},
        {"no moduleConfig", GetVideoAnswer(MakeObject({{"flv", MakeString("f")}})), "operator[] not supported.", "f",
         ""},
        {"no meta", GetVideoAnswer(MakeObject({{"flv", MakeString("f")}, {"moduleConfig", MakeObject({})}})),
         "operator[] not supported.", "f", ""},
        {"no flv", GetVideoAnswer(MakeObject({{"moduleConfig", MakeObject({{"meta", meta}})}})), "", "", "t"},
        {"no title", GetVideoAnswer(GetVideoResult("f", "")), "", "f", ""},
        {"a title that is no text",
         GetVideoAnswer(MakeObject({{"moduleConfig", MakeObject({{"meta", MakeObject({{"title", MakeNumber(1)}})}})}})),
         "", "", ""},
        {"no AMF message", "<html>", "not supoorted AMF version.", "", ""},
        {"a cut message", Encoded(AMFMessage()).substr(0, 3), "Buffer overrun.", "", ""},
    };
    for (const Case& c : cases) {
        // None of the answers is an empty string, not even "no bodies", which encodes to six zero
        // bytes. An empty one would bring in the good default instead.
        ServeRecordedVideo(web, c.answer);
        // The log is shared by all cases, so the page requests are compared with the count before
        // this one. The three cases without an error each add one request.
        const std::size_t pagesBefore = web.Requests("/recorded/80312").size();
        RecordedVideo video(kPageUrl);
        EXPECT_EQ(Fetch(video), c.error) << c.name;
        EXPECT_EQ(video.GetFlvUrl(), c.flvUrl) << c.name;
        EXPECT_EQ(video.GetTitle(), c.title) << c.name;
        // A failed remoting call skips the page.
        EXPECT_EQ(web.Requests("/recorded/80312").size(), pagesBefore + (*c.error ? 0 : 1)) << c.name;
    }
}

TEST_F(RecordedVideoGatewayTest, TheStatusCountsOnlyOnceTheWholeAnswerWasRead) {
    // The body is a good answer, so the error can come from nothing but the status, and the
    // address in it must not be kept.
    web.Script("gateway.lumicast.tv", "/gateway.php",
               FixtureAnswer::Text(GetVideoAnswer(GetVideoResult(kFlvUrl, kTitle)), 302)
                   .With("Location", "http://gateway.lumicast.tv/moved.php"));
    RecordedVideo moved(kPageUrl);
    EXPECT_EQ(Fetch(moved), "Server returns error code. (302)");
    EXPECT_EQ(moved.GetFlvUrl(), "");
    EXPECT_TRUE(web.Requests("/moved.php").empty());
    EXPECT_TRUE(web.Requests("/recorded/80312").empty());

    // A 302 whose body breaks off: the read fails before the status is looked at.
    FixtureAnswer cut = FixtureAnswer::Text(std::string(1000, 'x'), 302);
    // The server sends pieces of 10 bytes under a time limit of zero, so the 1000 bytes are not
    // completed.
    cut.chunk = 10;
    cut.interval = std::chrono::milliseconds(1);
    cut.limit = std::chrono::milliseconds(0);
    web.Script("gateway.lumicast.tv", "/gateway.php", cut);
    RecordedVideo broken(kPageUrl);
    EXPECT_EQ(Fetch(broken), "InternetReadFile() failed.");

    FixtureAnswer endless = FixtureAnswer::Text(std::string(1 << 20, 'x'));
    endless.endless = true;
    // Pieces of 1 MB reach the size limit quickly, and the ten minutes below keep the server from
    // ending the answer before that limit does.
    endless.chunk = 1 << 20;
    endless.limit = std::chrono::minutes(10);
    web.Script("gateway.lumicast.tv", "/gateway.php", endless);
    RecordedVideo flooding(kPageUrl);
    EXPECT_EQ(Fetch(flooding), platform::kAnswerTooLargeText);

    web.Script("gateway.lumicast.tv", "/gateway.php", FixtureAnswer::Text("Internal Server Error", 500));
    RecordedVideo failing(kPageUrl);
    EXPECT_EQ(Fetch(failing), "Server returns error code. (500)");
    // The log covers the whole test, so this holds for all four failed look-ups.
    EXPECT_TRUE(web.Requests("/recorded/80312").empty());
}

TEST_F(RecordedVideoGatewayTest, AnUnreachableGatewayIsASendError) {
    // Routes the web host alone to the server and leaves the gateway's name unresolvable, so the
    // viewer still answers and the failure belongs to the POST.
    auto entries = web.Routes("www.lumicast.tv");
    entries.push_back("gateway.lumicast.tv=unresolvable");
    HostOverrideScope noGateway(entries);
    RecordedVideo video(kPageUrl);
    EXPECT_EQ(Fetch(video), "HttpSendRequest() failed.");
    EXPECT_TRUE(web.Requests("/recorded/80312").empty());
}

TEST_F(RecordedVideoGatewayTest, APageWithoutOgImageFailsAfterASuccessfulCall) {
    // Takes the place of the fixture page, which does have an og:image.
    web.Script("www.lumicast.tv", "/recorded/80312", FixtureAnswer::Text("<title>夜の港と灯台</title>"));
    RecordedVideo video(kPageUrl);
    EXPECT_EQ(Fetch(video), "Thumnail url not found.");
    // The gateway's results stay readable although the look-up as a whole reports an error.
    EXPECT_EQ(video.GetFlvUrl(), kFlvUrl);
    EXPECT_EQ(web.Requests("/gateway.php").size(), 1u);
}

}  // namespace
