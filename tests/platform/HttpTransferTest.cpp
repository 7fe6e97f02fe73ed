#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/http/HttpTransfer.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificateAuthority.h"

namespace {

class Collector : public platform::HttpReceiver {
public:
    void OnResponse(const platform::HttpResponseHead& head) override { status = head.Status(); }
    void OnBody(const char* data, std::size_t size) override { body.append(data, size); }

    int status = 0;
    std::string body;
};

class HttpTransferTest : public ::testing::Test {
protected:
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
    HostOverrideScope two({"www.example.test:80=127.0.0.3:" + port + ",127.0.0.1:" + port});  // 127.0.0.3 refuses
    const auto result = Run("http://www.example.test/");
    EXPECT_EQ(result.outcome, platform::HttpOutcome::Completed) << result.errorText;
    EXPECT_EQ(collector.status, 200);
}

TEST_F(HttpTransferTest, RefusesACertificateOfAnAuthorityItDoesNotTrust) {
    platform::TrustCertificateAuthorityForTesting("");  // the system's authorities only
    const auto refused = Run("https://www.example.test/");
    platform::TrustCertificateAuthorityForTesting(TestCertificateAuthority::Get().AuthorityPem());
    EXPECT_EQ(refused.outcome, platform::HttpOutcome::NoResponse);
    EXPECT_FALSE(refused.errorText.empty());
    EXPECT_TRUE(web.Requests().empty());
    EXPECT_EQ(Run("https://www.example.test/").outcome, platform::HttpOutcome::Completed);
}

TEST_F(HttpTransferTest, AReferrerCannotAddHeaders) {
    platform::HttpRequestOptions options;
    options.url = "http://www.example.test/";
    options.referer = "http://www.example.test/page?x=1\r\nX-Injected: 1#top";
    transfer.Perform(options, collector, nullptr);
    const auto request = web.Requests().at(0);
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
    EXPECT_EQ(collector.body, "");
}

TEST_F(HttpTransferTest, KeepsOnlyTheHeadersOfTheLastAnswer) {
    web.Script("www.example.test", "/old", FixtureAnswer::Redirect(302, "/new").With("X-First", "1"));
    web.Script("www.example.test", "/new", FixtureAnswer::Text("body").With("X-Last", "2"));
    Run("http://www.example.test/old");
    EXPECT_FALSE(transfer.Head().Header("X-First"));
    EXPECT_EQ(transfer.Head().Header("x-last"), "2");
    EXPECT_EQ(transfer.Head().Url(), "http://www.example.test/new");
    EXPECT_EQ(collector.body, "body") << "the redirect's own body is not handed on";
}

TEST_F(HttpTransferTest, FollowsOnlyHttpAndHttpsAndNotForEver) {
    web.Script("www.example.test", "/ftp", FixtureAnswer::Redirect(302, "ftp://www.example.test/file"));
    EXPECT_EQ(Run("http://www.example.test/ftp").outcome, platform::HttpOutcome::Completed);
    EXPECT_EQ(collector.status, 302);

    web.Script("www.example.test", "/loop", FixtureAnswer::Redirect(302, "/loop"));
    const auto loop = Run("http://www.example.test/loop");
    EXPECT_EQ(loop.outcome, platform::HttpOutcome::Failed);
    EXPECT_EQ(web.Requests().size(), 1u + 21u);
}

TEST_F(HttpTransferTest, ACookieStoreThatCannotBeWrittenCostsNoRequest) {
    ScratchFolder scratch;
    const std::string saved = std::getenv("XDG_DATA_HOME");
    WriteTextFile(scratch / "HERON Devices", "a file where the folder belongs");
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    web.Script("www.example.test", "/login", FixtureAnswer::Text("in").With("Set-Cookie", "sid=1"));
    const auto result = Run("http://www.example.test/login");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(result.outcome, platform::HttpOutcome::Completed);
    EXPECT_EQ(collector.body, "in");
}

}  // namespace
