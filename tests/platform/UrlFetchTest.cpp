/*
 * Fetches URLs from a local scripted web server and checks what comes back: outcome, status, body,
 * location and error. The fixture starts with a fresh cookie store, then the server, then host
 * overrides that lead the test host names to it. A test scripts an answer for a host and path,
 * calls FetchUrl, and may read the requests the server recorded.
 */
#include <gtest/gtest.h>

#include "platform/http/CookieStore.h"
#include "platform/http/UrlFetch.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

constexpr const char* kAgent = "test agent";

// What the recorder's whole-URL reads rely on.
class UrlFetchTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    // Declared after web because it is built from the server's routes; members are initialised in
    // the order of their declaration.
    HostOverrideScope routes{web.Routes()};
};

TEST_F(UrlFetchTest, AnErrorPageComesBackWithItsBody) {
    web.Script("www.example.test", "/missing", FixtureAnswer::Text("<error/>", 404, "text/xml"));
    const auto result = platform::FetchUrl("http://www.example.test/missing", kAgent);
    EXPECT_EQ(result.outcome, platform::HttpOutcome::Completed);
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "<error/>");
    // An HTTP error status is still a completed exchange, so the transport error stays 0 and its
    // text empty.
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.errorText, "");
    EXPECT_EQ(web.Requests().at(0).Header("User-Agent"), kAgent);
}

TEST_F(UrlFetchTest, FollowsRedirectsAndUsesThePortOfTheUrl) {
    // Only port 8080 leads to the server now.
    HostOverrideScope port({"www.example.test:8080=127.0.0.1:" + std::to_string(web.HttpPort())});
    // The target has no host or port, so the second request must take both from the first URL;
    // falling back to port 80 would miss the server.
    web.Script("www.example.test", "/old", FixtureAnswer::Redirect(302, "/new"));
    web.Script("www.example.test", "/new", FixtureAnswer::Text("new"));
    const auto result = platform::FetchUrl("http://www.example.test:8080/old", kAgent);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "new");
}

TEST_F(UrlFetchTest, SendsTheCookiesOtherClientsStored) {
    // A line in the Netscape cookie file format: domain, subdomain flag, path, secure flag, expiry
    // (0 for a session cookie), name and value, separated by tabs.
    ASSERT_TRUE(platform::StoreCookieChanges({}, {"www.example.test\tFALSE\t/\tFALSE\t0\tuser_session\tlive"}));
    // The answer echoes the Cookie header, so the fetched body shows what was sent.
    web.Script("www.example.test", "/status",
               [](const FixtureRequest& request) { return FixtureAnswer::Text(request.Header("Cookie")); });
    EXPECT_EQ(platform::FetchUrl("http://www.example.test/status", kAgent).body, "user_session=live");
}

TEST_F(UrlFetchTest, AnyRequestCanBeReadWholeWithItsLocation) {
    web.Script("www.example.test", "/post", FixtureAnswer::Text("moved body", 302).With("Location", "/elsewhere"));
    platform::HttpRequestOptions options;
    options.method = platform::HttpMethod::Post;
    options.url = "http://www.example.test/post";
    options.body = "data";
    options.contentType = "application/x-amf";
    // With redirects off the 302 itself is the result, and its Location is handed over as sent,
    // not resolved against the URL.
    options.followRedirects = false;
    const auto result = platform::FetchUrl(options);
    EXPECT_EQ(result.outcome, platform::HttpOutcome::Completed);
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.location, "/elsewhere");
    EXPECT_EQ(result.body, "moved body");
    ASSERT_EQ(web.Requests().size(), 1u);
    EXPECT_EQ(web.Requests()[0].body, "data");
    EXPECT_EQ(platform::FetchUrl("http://www.example.test/missing", kAgent).location, "");
}

TEST_F(UrlFetchTest, TellsARequestThatGotNoAnswerFromOneThatWasCut) {
    // An inner override replaces the outer one, so the server's routes are copied and extended;
    // the cut answer below still needs them.
    auto entries = web.Routes();
    entries.push_back("nowhere.example.test=unresolvable");
    HostOverrideScope nowhere(entries);
    const auto unreachable = platform::FetchUrl("http://nowhere.example.test/", kAgent);
    EXPECT_EQ(unreachable.outcome, platform::HttpOutcome::NoResponse);
    EXPECT_EQ(unreachable.status, 0);
    EXPECT_EQ(unreachable.error, 6);
    EXPECT_EQ(unreachable.errorText, "Could not resolve host: nowhere.example.test");

    const auto bad = platform::FetchUrl("rtmp://www.example.test/", kAgent);
    EXPECT_EQ(bad.outcome, platform::HttpOutcome::NoResponse);

    // Ten chunks 20 ms apart would take about 200 ms, so the 100 ms limit ends the answer part
    // way. How much arrives depends on timing, hence only bounds for the size.
    FixtureAnswer cut = FixtureAnswer::Text(std::string(10000, 'x'));
    cut.chunk = 1000;
    cut.interval = std::chrono::milliseconds(20);
    cut.limit = std::chrono::milliseconds(100);
    web.Script("www.example.test", "/cut", cut);
    const auto partial = platform::FetchUrl("http://www.example.test/cut", kAgent);
    EXPECT_EQ(partial.outcome, platform::HttpOutcome::Failed) << partial.errorText;
    // The status line arrived before the cut, so the status is kept along with the partial body.
    EXPECT_EQ(partial.status, 200);
    EXPECT_GT(partial.body.size(), 0u);
    EXPECT_LT(partial.body.size(), 10000u);
    EXPECT_NE(partial.error, 0);
    EXPECT_FALSE(partial.errorText.empty());
}

}  // namespace
