/*
 * Drives a real HttpTransfer against a fixture web server and checks both ends of the exchange. A
 * test scripts the server's answers by host and path, sends a request, then compares the outcome,
 * what the Collector was handed and the requests the server recorded. That record grows through a
 * test, so counts include earlier requests. Cookie tests also read or prepare the store on disk.
 * Settings that reach beyond one transfer, such as the trusted authority and the environment, are
 * put back before a test ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/debug/SanitizedBuild.h"
#include "platform/http/CookieStore.h"
#include "platform/http/HttpTransfer.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

// Keeps the status of the latest head handed over but appends every piece of body, so one used for
// two requests holds both bodies unless it is replaced in between.
class Collector : public platform::HttpReceiver {
public:
    void OnResponse(const platform::HttpResponseHead& head) override { status = head.Status(); }
    void OnBody(const char* data, std::size_t size) override { body.append(data, size); }

    int status = 0;
    std::string body;
};

// Members are built in this order and destroyed in reverse: the routes need the running server's
// ports, and the transfer is gone before the server and the cookie store are.
class HttpTransferTest : public ::testing::Test {
protected:
    // Starts with an empty Collector, so status and body belong to this request alone. Tests that
    // need other options call Perform themselves and must reset the collector where they look at
    // it again.
    platform::HttpResult Run(const std::string& url, platform::HttpMethod method = platform::HttpMethod::Get) {
        platform::HttpRequestOptions options;
        options.method = method;
        options.url = url;
        collector = Collector();
        return transfer.Perform(options, collector, nullptr);
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    platform::HttpTransfer transfer;
    Collector collector;
};

TEST_F(HttpTransferTest, TriesTheAddressesOfAnOverrideInTurn) {
    const std::string port = std::to_string(web.HttpPort());
    // Both addresses carry the fixture's port, so success means the transfer went on to the second
    // one after the first failed.
    HostOverrideScope two({"www.example.test:80=127.0.0.3:" + port + ",127.0.0.1:" + port});  // 127.0.0.3 refuses
    const auto result = Run("http://www.example.test/");
    EXPECT_EQ(result.outcome, platform::HttpOutcome::Completed) << result.errorText;
    EXPECT_EQ(collector.status, 200);
}

TEST_F(HttpTransferTest, RefusesACertificateOfAnAuthorityItDoesNotTrust) {
    platform::TrustCertificateAuthorityForTesting("");  // the system's authorities only
    const auto refused = Run("https://www.example.test/");
    // Put back before the checks, because the last request of this test needs the fixture's
    // authority again.
    platform::TrustCertificateAuthorityForTesting(TestCertificateAuthority::Get().AuthorityPem());
    EXPECT_EQ(refused.outcome, platform::HttpOutcome::NoResponse);
    EXPECT_FALSE(refused.errorText.empty());
    // The handshake fails before any HTTP is sent, hence NoResponse and an empty record. The
    // request that follows succeeds, which shows that trust made the difference and not the
    // server.
    EXPECT_TRUE(web.Requests().empty());
    EXPECT_EQ(Run("https://www.example.test/").outcome, platform::HttpOutcome::Completed);
}

TEST_F(HttpTransferTest, AReferrerCannotAddHeaders) {
    platform::HttpRequestOptions options;
    options.url = "http://www.example.test/";
    options.referer = "http://www.example.test/page?x=1\r\nX-Injected: 1#top";
    transfer.Perform(options, collector, nullptr);
    const auto request = web.Requests().at(0);
    // Sent raw, the CR LF would end the Referer line and start a header of its own. Here it stays
    // part of the value, and the fragment "#top" is dropped.
    EXPECT_FALSE(request.HasHeader("X-Injected"));
    // The fixture server decodes header values again.
    EXPECT_EQ(request.Header("Referer"), "http://www.example.test/page?x=1\r\nX-Injected: 1");
}

TEST_F(HttpTransferTest, HeadStaysHeadAcrossRedirects) {
    web.Script("www.example.test", "/old", FixtureAnswer::Redirect(308, "/new"));
    web.Script("www.example.test", "/new", FixtureAnswer::Text("body"));
    EXPECT_EQ(Run("http://www.example.test/old", platform::HttpMethod::Head).outcome, platform::HttpOutcome::Completed);
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "HEAD");
    // The answer to a HEAD request carries no body, although the script for /new has one.
    EXPECT_EQ(collector.body, "");
}

TEST_F(HttpTransferTest, KeepsOnlyTheHeadersOfTheLastAnswer) {
    web.Script("www.example.test", "/old", FixtureAnswer::Redirect(302, "/new").With("X-First", "1"));
    web.Script("www.example.test", "/new", FixtureAnswer::Text("body").With("X-Last", "2"));
    Run("http://www.example.test/old");
    EXPECT_FALSE(transfer.Head().Header("X-First"));
    // Asked for in lower case although the server sent "X-Last": header names match whatever their
    // case.
    EXPECT_EQ(transfer.Head().Header("x-last"), "2");
    EXPECT_EQ(transfer.Head().Url(), "http://www.example.test/new");
    EXPECT_EQ(collector.body, "body") << "the redirect's own body is not handed on";
}

TEST_F(HttpTransferTest, FollowsOnlyHttpAndHttpsAndNotForEver) {
    web.Script("www.example.test", "/ftp", FixtureAnswer::Redirect(302, "ftp://www.example.test/file"));
    // A redirect to another scheme is not an error: the 302 itself becomes the final answer.
    EXPECT_EQ(Run("http://www.example.test/ftp").outcome, platform::HttpOutcome::Completed);
    EXPECT_EQ(collector.status, 302);

    web.Script("www.example.test", "/loop", FixtureAnswer::Redirect(302, "/loop"));
    const auto loop = Run("http://www.example.test/loop");
    EXPECT_EQ(loop.outcome, platform::HttpOutcome::Failed);
    // One request for /ftp, then 21 for /loop: the first and the 20 redirects followed before the
    // transfer gives up.
    EXPECT_EQ(web.Requests().size(), 1u + 21u);
}

TEST_F(HttpTransferTest, ACookieStoreThatCannotBeWrittenCostsNoRequest) {
    ScratchFolder scratch;
    // Copied before setenv changes the variable, as the pointer from getenv may not outlast that.
    // The variable must be set here, since a string cannot be made from null.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    // A plain file in the folder's place makes creating the store fail whatever rights the test
    // runs with.
    WriteTextFile(scratch / "HERON Devices", "a file where the folder belongs");
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    web.Script("www.example.test", "/login", FixtureAnswer::Text("in").With("Set-Cookie", "sid=1"));
    const auto result = Run("http://www.example.test/login");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(result.outcome, platform::HttpOutcome::Completed);
    EXPECT_EQ(collector.body, "in");
}

TEST_F(HttpTransferTest, AServerSettingFiftyLargeCookiesAnAnswerLeavesTheLimitOfItsNewest) {
    // Numbers the answers, so the three rounds set names starting with r0c, r1c and r2c. It is
    // atomic because the server answers while the test's thread waits in Run.
    std::atomic<int> round{0};
    web.Script("www.example.test", "/greedy", [&](const FixtureRequest&) {
        const std::string prefix = "r" + std::to_string(round++) + "c";
        FixtureAnswer answer = FixtureAnswer::Text("more");
        for (int i = 0; i < 50; ++i) {
            answer = answer.With("Set-Cookie",
                                 prefix + std::to_string(i) + "=" + std::string(4000, 'x') + "; Path=/; Max-Age=86400");
        }
        return answer;
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Run("http://www.example.test/greedy").outcome, platform::HttpOutcome::Completed);
    const auto stored = platform::LoadCookies("www.example.test");
    EXPECT_EQ(stored.size(), platform::kMaxCookiesPerDomain);
    // Of 150 cookies set, those left all come from the last round. This can hold only while
    // kMaxCookiesPerDomain is at most the 50 that one answer sets.
    for (const auto& cookie : stored) EXPECT_EQ(cookie.name.substr(0, 3), "r2c");
}

TEST_F(HttpTransferTest, ACarriedCookieIsMarkedAsUsedAtMostOnceAnHour) {
    const std::string path = platform::CookieStorePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The eighth field is the time of last use, here 1000 seconds after the epoch and so far more
    // than an hour ago.
    WriteTextFile(path,
                  "www.example.test\tFALSE\t/\tFALSE\t0\tsid\t1\t1000\n"
                  "www.example.test\tFALSE\t/admin\tFALSE\t0\tadmin\t1\t1000\n");
    // Reads the file afresh at each call, so a result shows the store as it is on disk then. A
    // cookie missing from it would read as 0 and fail the checks.
    const auto lastUsed = [&] {
        std::map<std::string, long long> times;
        std::istringstream lines(ReadTextFile(path));
        for (std::string line; std::getline(lines, line);) {
            if (const auto cookie = platform::ParseCookieLine(line)) times[cookie->name] = cookie->lastUsed;
        }
        return times;
    };
    // Taken before the request, so a time written during it cannot be smaller.
    const long long started = std::time(nullptr);
    Run("http://www.example.test/");
    EXPECT_EQ(web.Requests().back().Header("Cookie"), "sid=1");
    EXPECT_GE(lastUsed()["sid"], started);
    // The path /admin does not cover "/", so this cookie is not sent and keeps its old time.
    EXPECT_EQ(lastUsed()["admin"], 1000) << "not carried";

    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Run("http://www.example.test/");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A store replaced by a new file would have another inode number, which shows even when its
    // size and its time in seconds are unchanged.
    EXPECT_EQ(after.st_ino, before.st_ino) << "used a moment ago: the store is not written again";
}

TEST_F(HttpTransferTest, EachHostAlongTheRedirectsGetsItsStoredCookies) {
    // The stored "shared" belongs to b.example.test alone, while the one set during the redirect
    // is for the whole of example.test. The second request must carry the new one, though it
    // arrived only an answer earlier.
    ASSERT_TRUE(platform::StoreCookieChanges(
        {}, {"a.example.test\tFALSE\t/\tFALSE\t0\tfirst\t1", "b.example.test\tFALSE\t/\tFALSE\t0\tsecond\t2",
             "b.example.test\tFALSE\t/\tFALSE\t0\tshared\tstale"}));
    web.Script("a.example.test", "/go",
               FixtureAnswer::Redirect(302, "http://b.example.test/end")
                   .With("Set-Cookie", "shared=new; Domain=example.test; Path=/"));
    web.Script("b.example.test", "/end", FixtureAnswer::Text("end"));
    EXPECT_EQ(Run("http://a.example.test/go").outcome, platform::HttpOutcome::Completed);
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Cookie"), "first=1");
    const std::string second = requests[1].Header("Cookie");
    // Searched for rather than compared whole, so neither the order of the cookies nor a further
    // one matters.
    EXPECT_NE(second.find("second=2"), std::string::npos) << second;
    EXPECT_NE(second.find("shared=new"), std::string::npos) << second;
}

TEST_F(HttpTransferTest, ARequestMayGoStraightToTheServerWhateverProxyTheEnvironmentNames) {
    // A proxy that refuses every connection: only a request that passes it by reaches the server.
    ScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
    platform::HttpRequestOptions options;
    options.url = "http://www.example.test/";
    EXPECT_EQ(transfer.Perform(options, collector, nullptr).outcome, platform::HttpOutcome::NoResponse);
    EXPECT_TRUE(web.Requests().empty());
    // The sole change between the two requests, so it alone explains the different outcomes.
    options.noProxy = true;
    EXPECT_EQ(transfer.Perform(options, collector, nullptr).outcome, platform::HttpOutcome::Completed);
    EXPECT_EQ(collector.status, 200);
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A proxy would be sent the full URL as target; the bare path shows the server was addressed
    // directly.
    EXPECT_EQ(requests[0].target, "/");
}

TEST_F(HttpTransferTest, ARequestEndsAtItsOwnTimeLimit) {
    using namespace std::chrono_literals;
    // 100 bytes in chunks of 10, five seconds apart, take some 45 seconds, so either time limit
    // falls after the first chunk and long before the second.
    FixtureAnswer slow = FixtureAnswer::Text(std::string(100, 'x'));
    slow.chunk = 10;
    slow.interval = 5s;
    web.Script("www.example.test", "/slow", slow);
    // A server that says nothing until the test lets it go.
    auto released = std::make_shared<std::atomic<bool>>(false);
    // The handler shares ownership of the flag, so it stays valid even if the handler outlasts the
    // test's body. The 30 seconds end the wait should the flag never be set.
    web.Script("www.example.test", "/silent", [released](const FixtureRequest&) {
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!*released && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
        return FixtureAnswer::Text("late");
    });
    platform::HttpRequestOptions options;
    // Long enough for the first chunk to come; a sanitizer slows the server's side many times.
    options.totalTimeoutMs = kSanitizedBuild ? 2000 : 300;

    options.url = "http://www.example.test/slow";
    const auto cut = transfer.Perform(options, collector, nullptr);
    // Failed, since a head had already arrived; the silent server below gives NoResponse. In both
    // cases timedOut tells the limit from other errors.
    EXPECT_EQ(cut.outcome, platform::HttpOutcome::Failed);
    EXPECT_TRUE(cut.timedOut);
    EXPECT_EQ(collector.status, 200);
    EXPECT_EQ(collector.body, std::string(10, 'x')) << "what arrived before the limit";

    options.url = "http://www.example.test/silent";
    const auto silent = transfer.Perform(options, collector, nullptr);
    *released = true;
    EXPECT_EQ(silent.outcome, platform::HttpOutcome::NoResponse);
    EXPECT_TRUE(silent.timedOut);

    collector = Collector();
    options.url = "http://www.example.test/";
    // The same transfer under the same limit: neither the earlier timeouts nor their timedOut flag
    // carry over.
    const auto quick = transfer.Perform(options, collector, nullptr);
    EXPECT_EQ(quick.outcome, platform::HttpOutcome::Completed);
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(collector.status, 200);
}

}  // namespace
