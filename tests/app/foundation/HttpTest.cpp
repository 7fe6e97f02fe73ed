/*
 * Drives THttp against a local web server and checks requests, answers, redirects, cookies,
 * progress events, cancelling and errors. A test scripts the answer for a path, sends a request to
 * kHost, which HostOverrideScope routes to that server, and then looks at both the THttp object
 * and the requests the server recorded. Transfers that must be caught midway use the Slow answers,
 * with a second thread to cancel them. An HTTP error status is an ordinary answer, whereas a
 * request without a usable answer throws EHttpError, and a cancelled or stopped download to a
 * stream returns false.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/foundation/Http.h"
#include "common/SiteHosts.h"
#include "platform/http/AnswerLimit.h"
#include "platform/http/CookieStore.h"
#include "platform/thread/MainThread.h"
#include "platform/time/Clock.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kHost = "www.example.test";

std::string Url(const std::string& path, const std::string& scheme = "http") { return scheme + "://" + kHost + path; }

// The alphabet repeats every 26 bytes, so index 26 holds 'a' again and a lost or shifted block is
// likely to show in a comparison.
std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// Sending takes about size / chunk * interval, so 80000 bytes in pieces of 2000 every 15 ms last
// about 0.6 s.
FixtureAnswer Slow(std::size_t size, std::size_t chunk, std::chrono::milliseconds interval) {
    FixtureAnswer answer = FixtureAnswer::Text(Bytes(size), 200, "video/x-flv");
    answer.chunk = chunk;
    answer.interval = interval;
    return answer;
}

// Only EHttpError is turned into text; any other exception passes on and fails the test. The
// marker for a quiet return differs from every message expected here, so tests can also compare
// against it.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EHttpError& e) {
        return e.Message;
    }
    return "(no EHttpError)";
}

// The order of the members matters: `routes` is built from the ports of `web`, and `http` is
// destroyed first, while the routes and the server still exist.
class HttpTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    THttp http;
};

TEST_F(HttpTest, OnlyLowerCaseHttpAndHttpsAreRequested) {
    const struct {
        const char* url;
        const char* message;
    } cases[] = {
        {"HTTP://www.example.test/", "未対応のプロトコルです。(HTTP)"},
        {"Https://www.example.test/", "未対応のプロトコルです。(Https)"},
        {"ftp://www.example.test/", "未対応のプロトコルです。(ftp)"},
        {"no address at all", "未対応のプロトコルです。()"},
    };
    for (const auto& c : cases) {
        // The scheme is compared as written and quoted in the message. A text without a scheme
        // leaves the brackets empty.
        EXPECT_EQ(MessageOf([&] { http.Get(AnsiString(c.url)); }), c.message) << c.url;
        EXPECT_EQ(http.GetStatusCode(), 0) << c.url;
    }
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(HttpTest, APortWrittenInTheUrlIsNeverUsed) {
    FixtureWebServer other;
    const std::string host = kHost;
    // The ports named in the URLs lead to the second server. Had THttp used them, the requests
    // would turn up in `other` instead of `web`.
    HostOverrideScope both({host + ":80=127.0.0.1:" + std::to_string(web.HttpPort()),
                            host + ":443=127.0.0.1:" + std::to_string(web.HttpsPort()),
                            host + ":8080=127.0.0.1:" + std::to_string(other.HttpPort()),
                            host + ":8443=127.0.0.1:" + std::to_string(other.HttpsPort())});
    http.Get(AnsiString(Url(":8080/")));
    EXPECT_EQ(http.GetResponseText(), ReadTextFile(FixtureWebServer::DefaultRoot() + "/www.example.test/index.html"));
    http.Get(AnsiString(Url(":8443/", "https")));
    EXPECT_EQ(http.GetStatusCode(), 200);

    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].scheme, "http");
    EXPECT_EQ(requests[1].scheme, "https");
    EXPECT_TRUE(other.Requests().empty());
}

TEST_F(HttpTest, AMissingPageKeepsItsStatusAndBody) {
    web.Script(kHost, "/gone", FixtureAnswer::Text("<p>no such page</p>", 404));
    // A 404 does not throw: the page sent with it is kept like any other answer.
    http.Get(AnsiString(Url("/gone")));
    EXPECT_EQ(http.GetStatusCode(), 404);
    EXPECT_EQ(http.GetResponseText(), "<p>no such page</p>");
    EXPECT_STREQ(THttp::GetStatusText(404), "404 Not Found");
    EXPECT_STREQ(THttp::GetStatusText(299), "Unknown Status Code");
    EXPECT_STREQ(THttp::GetStatusText(306), "(306 Unused)");
    EXPECT_STREQ(THttp::GetStatusText(510), "510 Not Extended");
}

// This is the state of an object that holds no answer: numbers are 0 and texts are empty.
void ExpectNoResponse(const THttp& http) {
    EXPECT_EQ(http.GetStatusCode(), 0);
    EXPECT_EQ(http.GetContentLength(), 0);
    EXPECT_EQ(http.GetContentType(), "");
    EXPECT_EQ(http.GetLocation(), "");
}

TEST_F(HttpTest, QueriesAreEmptyBeforeAnyRequestAndAfterACancel) {
    ExpectNoResponse(http);

    // 10 s long: what ends it is the cancel, once the first bytes have arrived.
    FixtureAnswer slow = Slow(100000, 1000, 100ms);
    slow.limit = 20s;
    // The answer carries a Location, so the empty one checked at the end shows that the cancel
    // wiped headers that had been sent.
    web.Script(kHost, "/slow", slow.With("Location", "/elsewhere"));
    TMemoryStream stream;
    std::atomic<bool> begun{false};
    // The event runs in the thread that calls GetToStream, while the canceller reads the flag from
    // another, hence the atomic.
    http.OnProgress = [&](std::int64_t done, std::int64_t) { begun = begun || done > 0; };
    std::thread canceller([&] {
        // The cancel has to wait for the first bytes: one that comes before the request has begun
        // is forgotten, as the next test shows.
        EXPECT_TRUE(WaitUntil([&] { return begun.load(); }, kFixtureAnswersLimit));
        http.Cancel();
    });
    const bool completed = http.GetToStream(AnsiString(Url("/slow")), &stream);
    canceller.join();
    EXPECT_FALSE(completed);
    // What arrived before the cancel stays in the stream, although the status and headers are
    // gone.
    EXPECT_GT(stream.GetSize(), 0);
    EXPECT_LT(stream.GetSize(), 100000);
    ExpectNoResponse(http);
}

TEST_F(HttpTest, ACancelBeforeTheRequestIsForgotten) {
    // Cancel concerns the transfer that is running, so with none running the next request goes
    // through. Stop, tested below, is the lasting form.
    http.Cancel();
    http.Get(AnsiString(Url("/")));
    EXPECT_EQ(http.GetStatusCode(), 200);
    EXPECT_NE(http.GetResponseText().find("fixture index"), std::string::npos);
}

TEST_F(HttpTest, AStopHoldsForEveryLaterRequestWhichSendsNothing) {
    // After Stop no request throws. GetToStream returns false, the other calls simply return, and
    // the status stays 0, so a caller has to look at these.
    http.Stop();
    TMemoryStream stream;
    EXPECT_FALSE(http.GetToStream(AnsiString(Url("/")), &stream));
    http.Get(AnsiString(Url("/")));
    http.Head(AnsiString(Url("/")));
    http.Post(AnsiString(Url("/")), "a=1");
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(http.GetStatusCode(), 0);
    EXPECT_TRUE(http.GetResponseText().empty());
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(HttpTest, ACancelEndsAStalledTransferWithinAboutASecond) {
    // Its first piece at once, the next one 10 s later.
    FixtureAnswer stalled = Slow(100, 10, 10s);
    stalled.endless = true;
    stalled.limit = 20s;
    web.Script(kHost, "/stalled", stalled);
    TMemoryStream stream;
    std::thread canceller([&] {
        EXPECT_TRUE(WaitUntil(
            [&] {
                // The server's own count shows that a piece has gone out, so the cancel meets a
                // transfer that waits for its next piece.
                const std::vector<FixtureRequest> requests = web.Requests("/stalled");
                return !requests.empty() && requests[0].sent > 0;
            },
            kFixtureAnswersLimit));
        http.Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(http.GetToStream(AnsiString(Url("/stalled")), &stream));
    canceller.join();
    // The next piece comes an interval after the first, which came after `started`: a cancel seen
    // only when data arrives ends the transfer no sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - started, stalled.interval);
}

TEST_F(HttpTest, HeadWithoutRedirectsAnswersTheLocationMadeAbsolute) {
    const struct {
        // No Location and an empty one both give an empty text, not the address of the page. The
        // others are resolved against the requested address: from "/dir/page", "../up" leads to
        // "/up" and "?page=2" keeps the path.
        const char* location;  // nullptr: no Location header
        const char* expected;
    } cases[] = {
        {"/x?y=1", "http://www.example.test/x?y=1"},
        {"https://other.example.test/y", "https://other.example.test/y"},
        {nullptr, ""},
        {"", ""},
        {"next.html", "http://www.example.test/dir/next.html"},
        {"../up", "http://www.example.test/up"},
        {"?page=2", "http://www.example.test/dir/page?page=2"},
        {"//other.example.test/z", "http://other.example.test/z"},
    };
    // With redirects followed, the 302 would be replaced by the answer of its target and there
    // would be no Location to read.
    http.FollowRedirects = false;
    for (const auto& c : cases) {
        FixtureAnswer answer = FixtureAnswer::Text("moved", 302);
        if (c.location) answer = answer.With("Location", c.location);
        web.Script(kHost, "/dir/page", answer);
        http.Head(AnsiString(Url("/dir/page")));
        EXPECT_EQ(http.GetStatusCode(), 302);
        EXPECT_EQ(http.GetLocation(), c.expected) << (c.location ? c.location : "(none)");
    }
    EXPECT_EQ(web.Requests("/dir/page").at(0).method, "HEAD");

    web.Script(kHost, "/dir/page", FixtureAnswer::Redirect(302, "/x"));
    // The same "/x" now becomes an https address, since the scheme is taken from the request.
    http.Head(AnsiString(Url("/dir/page", "https")));
    EXPECT_EQ(http.GetLocation(), "https://www.example.test/x");
}

TEST_F(HttpTest, HeadReportsTheTypeAndLengthOfMedia) {
    web.Script(kHost, "/video", FixtureAnswer::Text(Bytes(12345), 200, "video/x-flv; charset=binary"));
    http.Head(AnsiString(Url("/video")));
    EXPECT_EQ(http.GetContentLength(), 12345);
    EXPECT_EQ(http.GetContentType(), "video/x-flv; charset=binary");
    // The parameter after the semicolon does not hinder the lookup of the extension.
    EXPECT_EQ(ContentTypeToExtension(http.GetContentType()), ".flv");
    EXPECT_EQ(http.GetResponseText(), "") << "a HEAD reads no body";
}

TEST_F(HttpTest, LengthsBeyondTwoGigabytesArePassedOn) {
    web.Script(kHost, "/huge", [](const FixtureRequest&) {
        FixtureAnswer answer = FixtureAnswer::Text("", 200, "video/mp4");
        // The length is only announced. A HEAD reads no body, so none has to be sent, and
        // 5000000000 is beyond what 32 bits hold.
        answer.headers.emplace_back("Content-Length", "5000000000");
        return answer;
    });
    http.Head(AnsiString(Url("/huge")));
    EXPECT_EQ(http.GetContentLength(), 5000000000LL);
}

TEST_F(HttpTest, RedirectsAreFollowedByDefault) {
    // "new" is relative and leads to "/new". The cookie is set by the redirect itself and has to
    // be sent by the time the last hop is reached.
    web.Script(kHost, "/old", FixtureAnswer::Redirect(302, "new").With("Set-Cookie", "hop=1; Path=/"));
    web.Script(kHost, "/new", FixtureAnswer::Redirect(301, "https://www.example.test/final"));
    web.Script(kHost, "/final",
               [](const FixtureRequest& request) { return FixtureAnswer::Text("final " + request.Header("Cookie")); });
    http.SetReferer("http://referrer.example.test/page");
    http.Get(AnsiString(Url("/old")));
    EXPECT_EQ(http.GetStatusCode(), 200);
    EXPECT_EQ(http.GetResponseText(), "final hop=1");
    // The queries describe the last answer, which has no Location.
    EXPECT_EQ(http.GetLocation(), "");
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].scheme, "https");
    // Each hop carries the referer set by the caller, not the address of the hop before.
    for (const auto& request : requests) EXPECT_EQ(request.Header("Referer"), "http://referrer.example.test/page");
}

// `tick` is the clock in milliseconds at the event, and 0 in the test that does not look at time.
struct ProgressEvent {
    std::int64_t done;
    std::int64_t total;
    std::uint32_t tick;
};

TEST_F(HttpTest, ProgressBeginsAtZeroAndEndsTwiceAtTheTotal) {
    web.Script(kHost, "/clip", FixtureAnswer::Text(Bytes(300000), 200, "video/x-flv"));
    std::vector<ProgressEvent> events;
    http.OnProgress = [&](std::int64_t done, std::int64_t total) { events.push_back({done, total, 0}); };
    TMemoryStream stream;
    EXPECT_TRUE(http.GetToStream(AnsiString(Url("/clip")), &stream));
    EXPECT_EQ(stream.GetSize(), 300000);
    // The least possible is one event at 0 and two at the total.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().done, 0);
    EXPECT_EQ(events[events.size() - 1].done, 300000);
    EXPECT_EQ(events[events.size() - 2].done, 300000);
    for (const auto& event : events) EXPECT_EQ(event.total, 300000);
    EXPECT_EQ(http.GetResponseText(), "") << "a stream download leaves the response text alone";
}

TEST_F(HttpTest, IntermediateProgressComesAtMostOnceIn100Milliseconds) {
    // 40 pieces at 15 ms each last about 600 ms, long enough for several events that are more than
    // 100 ms apart.
    web.Script(kHost, "/clip", Slow(40 * 2000, 2000, 15ms));
    std::vector<ProgressEvent> events;
    http.OnProgress = [&](std::int64_t done, std::int64_t total) {
        events.push_back({done, total, platform::GetClock().TickCount()});
    };
    TMemoryStream stream;
    EXPECT_TRUE(http.GetToStream(AnsiString(Url("/clip")), &stream));
    std::vector<ProgressEvent> between;
    for (const auto& event : events) {
        // The first event and the closing ones are left out, since they come regardless of the
        // interval.
        if (event.done != 0 && event.done != event.total) between.push_back(event);
    }
    // With fewer than two events the loop below would compare nothing and the test would pass
    // without proof.
    ASSERT_GE(between.size(), 2u);
    for (std::size_t i = 1; i < between.size(); ++i) {
        EXPECT_GT(between[i].tick - between[i - 1].tick, 100u);
        EXPECT_GT(between[i].done, between[i - 1].done);
    }
}

TEST_F(HttpTest, ProgressGoesOnWhenTheTickCountWraps) {
    ManualClock clock;
    // This is 256 ms before the 32-bit count wraps. At 150 ms an event, the second one takes it
    // past the wrap to 300 - 256 = 44. The difference of unsigned counts is still 150 there,
    // whereas comparing the counts themselves would hold back further events.
    clock.tick = 0xFFFFFF00u;
    web.Script(kHost, "/clip", Slow(10 * 2000, 2000, 30ms));
    int between = 0;
    http.OnProgress = [&](std::int64_t done, std::int64_t total) {
        if (done != 0 && done != total) ++between;
        clock.tick += 150;  // each event seems to come 150 ms after the one before
    };
    TMemoryStream stream;
    EXPECT_TRUE(http.GetToStream(AnsiString(Url("/clip")), &stream));
    EXPECT_GE(between, 3) << "events stopped after the tick count wrapped";
}

TEST_F(HttpTest, NoProgressWithoutContentLength) {
    FixtureAnswer chunked = FixtureAnswer::Text(Bytes(5000));
    // Without the header the total is unknown, so not even the event at 0 is sent, and the length
    // reads 0.
    chunked.contentLength = false;
    web.Script(kHost, "/chunked", chunked);
    int events = 0;
    http.OnProgress = [&](std::int64_t, std::int64_t) { ++events; };
    TMemoryStream stream;
    EXPECT_TRUE(http.GetToStream(AnsiString(Url("/chunked")), &stream));
    EXPECT_EQ(stream.GetSize(), 5000);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(http.GetContentLength(), 0);
}

TEST_F(HttpTest, AZeroByteEndsTheResponseTextAlsoWhenTaken) {
    // The body has a zero byte after "before", and neither way of reading the text gives anything
    // from there on.
    http.Get(AnsiString(Url("/zero.txt")));
    EXPECT_EQ(http.GetResponseText(), "before");
    // Taking moves the text out of the object, so both calls that follow find it empty.
    EXPECT_EQ(http.TakeResponseText(), "before");
    EXPECT_EQ(http.GetResponseText(), "") << "handed over";
    EXPECT_EQ(http.TakeResponseText(), "");
}

TEST_F(HttpTest, PostSendsTheFormAsTheCallerWroteIt) {
    web.Script(kHost, "/form", FixtureAnswer::Text("thanks"));
    http.SetReferer(AnsiString(Url("/")));
    // The caller does the encoding. The text must arrive byte for byte: "mail=a%40b" is 10 long,
    // "&" 1 and "text=%E6%97%A5+x" 16, which gives the Content-Length 27.
    http.Post(AnsiString(Url("/form")), "mail=a%40b&text=%E6%97%A5+x");
    EXPECT_EQ(http.GetResponseText(), "thanks");
    // An empty form is still a POST with its form header and a length of 0.
    http.Post(AnsiString(Url("/form")), "");

    const auto posts = web.Requests("/form");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, "mail=a%40b&text=%E6%97%A5+x");
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].Header("Content-Length"), "27");
    EXPECT_EQ(posts[0].Header("Accept"), "*/*");
    EXPECT_EQ(posts[0].Header("User-Agent"), sitehosts::kUserAgent);
    EXPECT_EQ(posts[0].Header("Referer"), Url("/"));
    // An "Expect: 100-continue" header would ask the server for its consent before the body is
    // sent.
    EXPECT_FALSE(posts[0].HasHeader("Expect"));
    EXPECT_EQ(posts[1].body, "");
    EXPECT_EQ(posts[1].Header("Content-Length"), "0");
    EXPECT_EQ(posts[1].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpTest, GetSendsTheBrowserHeadersAndNeverTheFragment) {
    // Blanks become %20 and other characters the percent form of their UTF-8 bytes, so 日 is
    // %E6%97%A5. The "?", "&" and "=" that structure the address stay, and the part from "#" on is
    // dropped.
    http.Get(AnsiString(Url("/a b/日本?q=x y&r=1#part")));
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/a%20b/%E6%97%A5%E6%9C%AC?q=x%20y&r=1");
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_EQ(requests[0].Header("User-Agent"), sitehosts::kUserAgent);
    EXPECT_FALSE(requests[0].HasHeader("Referer"));
}

// The cookie scripts: "/login" sets one, "/echo" answers the cookies it was sent.
void ScriptCookies(FixtureWebServer& web, const std::string& loginPath, const std::string& cookie) {
    // "Path=/" makes the cookie valid for "/echo", whatever the path that set it.
    web.Script(kHost, loginPath, FixtureAnswer::Text("logged in").With("Set-Cookie", cookie + "; Path=/"));
    web.Script(kHost, "/echo",
               [](const FixtureRequest& request) { return FixtureAnswer::Text(request.Header("Cookie")); });
}

TEST_F(HttpTest, ALogInOfOneObjectServesEveryObjectAndProcess) {
    ScriptCookies(web, "/login", "session=abc");
    http.Post(AnsiString(Url("/login")), "user=u&pass=p");

    // This object has sent nothing yet, so the cookie can only come from the store it shares with
    // `http`.
    THttp another;
    another.Get(AnsiString(Url("/echo")));
    EXPECT_EQ(another.GetResponseText(), "session=abc");

    // The child prints the response text, or the error message with exit code 1, so its output
    // explains a failure.
    const auto child = RunProgram({HTTP_FETCH, Url("/echo")});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(child.output, "session=abc");

    ScriptCookies(web, "/child-login", "child=1");
    EXPECT_EQ(RunProgram({HTTP_FETCH, Url("/child-login")}).exitCode, 0);
    // `http` was made before the child ran, so a stored cookie must also reach objects that exist
    // already.
    http.Get(AnsiString(Url("/echo")));
    EXPECT_EQ(http.GetResponseText(), "session=abc; child=1");
}

TEST_F(HttpTest, HttpsIsCheckedAgainstTheTrustedAuthority) {
    http.Get(AnsiString(Url("/", "https")));
    EXPECT_EQ(http.GetStatusCode(), 200);
    EXPECT_EQ(web.Requests().at(0).scheme, "https");
}

TEST_F(HttpTest, AFormPostedOverHttpsIsNeverSentOnOverPlainHttp) {
    // These two statuses ask for the same method and body again, so following them would send the
    // password in plain text. The post fails with an EHttpError instead.
    for (const int status : {307, 308}) {
        web.Script(kHost, "/login", FixtureAnswer::Redirect(status, Url("/plain")));
        EXPECT_NE(MessageOf([&] { http.Post(AnsiString(Url("/login", "https")), "pass=secret"); }), "(no EHttpError)")
            << status;
    }
    // These statuses are not followed across the change of scheme either, but the post succeeds:
    // the caller gets the redirect answer itself, with its status, Location and body.
    for (const int status : {301, 302, 303}) {
        web.Script(kHost, "/login", [status](const FixtureRequest&) {
            FixtureAnswer answer = FixtureAnswer::Text("moved on", status);
            // Each round sets the same cookie to its own status, so the last round leaves
            // "login=303" in the store.
            return answer.With("Location", Url("/plain"))
                .With("Set-Cookie", "login=" + std::to_string(status) + "; Path=/");
        });
        http.Post(AnsiString(Url("/login", "https")), "pass=secret");
        EXPECT_EQ(http.GetStatusCode(), status);
        EXPECT_EQ(http.GetLocation(), Url("/plain"));
        EXPECT_EQ(http.GetResponseText(), "moved on");
    }
    EXPECT_TRUE(web.Requests("/plain").empty());

    web.Script(kHost, "/echo",
               [](const FixtureRequest& request) { return FixtureAnswer::Text(request.Header("Cookie")); });
    THttp another;
    another.Get(AnsiString(Url("/echo", "https")));
    EXPECT_EQ(another.GetResponseText(), "login=303") << "the log-in's cookie is stored";
}

TEST_F(HttpTest, PostRedirectsWithinOneSchemeAreFollowed) {
    // A 303 turns the post into a GET without body, while a 307 repeats method and body. "/result"
    // has no scheme of its own, so the https post stays on https.
    web.Script(kHost, "/see-other", FixtureAnswer::Redirect(303, "/result"));
    web.Script(kHost, "/temporary", FixtureAnswer::Redirect(307, "/result"));
    web.Script(kHost, "/result",
               [](const FixtureRequest& request) { return FixtureAnswer::Text(request.method + " " + request.body); });
    http.Post(AnsiString(Url("/see-other")), "a=1");
    EXPECT_EQ(http.GetResponseText(), "GET ");
    http.Post(AnsiString(Url("/temporary", "https")), "a=2");
    EXPECT_EQ(http.GetResponseText(), "POST a=2");
    const auto results = web.Requests("/result");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].HasHeader("Content-Type")) << "the GET carries no form header";
}

TEST_F(HttpTest, AHostThatCannotBeReachedGivesTheConnectMessage) {
    // This sends the host to another loopback address under the server's port number, where the
    // connection is expected to fail.
    const std::string refused = std::string("refused.example.test=127.0.0.3:") + std::to_string(web.HttpPort());
    auto entries = web.Routes();
    entries.insert(entries.begin(), {"nowhere.example.test=unresolvable", refused});
    HostOverrideScope unreachable(entries);

    // A request that succeeds comes first, so there is a response text that the failing ones could
    // destroy.
    http.Get(AnsiString(Url("/")));
    const AnsiString before = http.GetResponseText();
    EXPECT_EQ(MessageOf([&] { http.Get("http://nowhere.example.test/"); }),
              "'nowhere.example.test' に接続できません。");
    EXPECT_EQ(MessageOf([&] { http.Head("https://nowhere.example.test/"); }),
              "'nowhere.example.test' に接続できません。");
    // Post adds a number in brackets to the message, which Get and Head do not.
    EXPECT_EQ(MessageOf([&] { http.Post("http://nowhere.example.test/", "a=1"); }),
              "'nowhere.example.test' に接続できません。(6)");
    EXPECT_EQ(MessageOf([&] { http.Get("http://refused.example.test/"); }),
              "'refused.example.test' に接続できません。");
    EXPECT_EQ(http.GetResponseText(), before) << "a request that got no answer leaves the last response text";
}

TEST_F(HttpTest, GetToFileMakesTheFolderAndEmptiesAnOldFile) {
    ScratchFolder scratch;
    const std::string path = scratch / "new/folder/clip.flv";
    web.Script(kHost, "/clip", FixtureAnswer::Text(Bytes(1000), 200, "video/x-flv"));
    // Neither "new" nor "new/folder" exists yet; both are made for the file.
    http.GetToFile(AnsiString(Url("/clip")), AnsiString(path));
    EXPECT_EQ(ReadTextFile(path), Bytes(1000));

    // The old file is longer than the new answer, so overwriting without emptying it first would
    // leave 4000 old bytes at the end.
    WriteTextFile(path, Bytes(5000));
    http.GetToFile(AnsiString(Url("/clip")), AnsiString(path));
    EXPECT_EQ(ReadTextFile(path), Bytes(1000)) << "nothing of the longer old file stays";
}

TEST_F(HttpTest, GetToFileLeavesWhatArrivedWhenTheTransferFails) {
    ScratchFolder scratch;
    FixtureAnswer cut = Slow(100000, 1000, 20ms);
    // At 1000 bytes every 20 ms, only about 8 of the 100 pieces go out before the limit.
    cut.limit = 150ms;  // the server hangs up long before the end
    web.Script(kHost, "/cut", cut);
    const std::string path = scratch / "partial.flv";
    // The exception does not remove the file, so a caller that wants no partial download has to
    // delete it.
    EXPECT_THROW(http.GetToFile(AnsiString(Url("/cut")), AnsiString(path)), EHttpError);
    const auto size = std::filesystem::file_size(path);
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 100000u);
}

TEST_F(HttpTest, GetToFileWithoutAFolderFailsBeforeAnyRequest) {
    // A bare name has no folder part to make. The error is EInOutError, so a caller that catches
    // only EHttpError will miss it.
    EXPECT_THROW(http.GetToFile(AnsiString(Url("/")), "clip.flv"), EInOutError);
    EXPECT_TRUE(web.Requests().empty());
}

// A stream that refuses to take more than `room` bytes.
class FullStream : public TMemoryStream {
public:
    explicit FullStream(int room) : room_(room) {}
    // A write is taken whole or not at all; the short count is what the transfer reports as
    // EWriteError.
    int Write(const void* buffer, int count) override {
        if (GetSize() + count > room_) return 0;
        return TMemoryStream::Write(buffer, count);
    }

private:
    int room_;
};

TEST_F(HttpTest, ErrorsOfTheStreamAndTheProgressEventPassOutOfTheTransfer) {
    web.Script(kHost, "/clip", Slow(50000, 1000, 5ms));
    FullStream full(3000);
    EXPECT_THROW(http.GetToStream(AnsiString(Url("/clip")), &full), EWriteError);

    TMemoryStream stream;
    http.OnProgress = [](std::int64_t done, std::int64_t) {
        // The event at 0 is let through, so the exception is thrown while data is arriving.
        if (done > 0) throw std::runtime_error("owner failed");
    };
    // The exception keeps its own type and is not wrapped in an EHttpError.
    EXPECT_THROW(http.GetToStream(AnsiString(Url("/clip")), &stream), std::runtime_error);

    // The handler must go first, or the next transfer would throw again.
    http.OnProgress = nullptr;
    EXPECT_TRUE(http.GetToStream(AnsiString(Url("/clip")), &stream)) << "the object stays usable";
}

TEST_F(HttpTest, AnAnswerReadIntoMemoryFailsPast64MiBWhileAStreamTakesAnySize) {
    FixtureAnswer endless = FixtureAnswer::Text(Bytes(1 << 20));
    endless.endless = true;
    endless.chunk = 1 << 20;
    // This only bounds a test that goes wrong; the client is expected to end each transfer much
    // earlier.
    endless.limit = 10min;
    web.Script(kHost, "/endless", endless);
    {
        const PeakMemoryGrowth growth;
        EXPECT_EQ(MessageOf([&] { http.Get(AnsiString(Url("/endless"))); }), platform::kAnswerTooLargeText);
        EXPECT_EQ(http.GetResponseText(), "");
        // Memory is compared only where the measurement means something. The bound of twice the
        // limit shows that the endless body was not collected beyond it.
        if (PeakMemoryGrowth::Meaningful()) {
            EXPECT_LT(growth.Bytes(), 2 * platform::kMaxAnswerInMemory);
        }
    }
    // Post collects its answer in memory as well and has the same limit.
    EXPECT_EQ(MessageOf([&] { http.Post(AnsiString(Url("/endless")), "a=1"); }), platform::kAnswerTooLargeText);

    // The owner of a stream decides when it has enough.
    class Counting : public TMemoryStream {
    public:
        // The stream needs the THttp object that fills it, which must outlive it, to end the
        // transfer from inside Write.
        explicit Counting(THttp& http) : http_(http) {}
        int Write(const void*, int count) override {
            // The bytes are counted and dropped, so the test itself needs no memory for them.
            written += static_cast<std::size_t>(count);
            // The cancel comes only 1 MiB past the memory limit, so getting there proves that the
            // limit does not apply to streams.
            if (written > platform::kMaxAnswerInMemory + (1 << 20)) http_.Cancel();
            return count;
        }
        std::size_t written = 0;

    private:
        THttp& http_;
    } counting(http);
    EXPECT_FALSE(http.GetToStream(AnsiString(Url("/endless")), &counting)) << "cancelled by its owner";
    EXPECT_GT(counting.written, platform::kMaxAnswerInMemory);
}

TEST(ContentTypeToExtensionTest, KnownMediaTypesOnly) {
    const struct {
        const char* type;
        const char* extension;
    } cases[] = {
        {"video/x-flv; charset=UTF-8", ".flv"},
        {"VIDEO/MP4", ".mp4"},
        {"  video/webm", ".webm"},
        {"application/x-shockwave-flash", ".swf"},
        {"video/x-ms-wmv", ".wmv"},
        {"video/mpeg", ".mpg"},
        {"video/msvideo", ".avi"},
        {"text/html", ""},
        {"video/x.flv", ""},
        {"application/vnd.ms-asf", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentTypeToExtension(c.type), c.extension) << c.type;
}

}  // namespace
