/*
 * Checks ReadUrl, which fetches a URL into a string or a ByteBuffer, against a local web server
 * that the host routes point to. Each test scripts an answer, calls ReadUrl and looks at the
 * target and at what GetLastResponseText reports afterwards. The targets start out with old
 * content, because the tests also fix when it is replaced, emptied or kept. Failures raise
 * EInetError.
 */
#include <gtest/gtest.h>

#include "platform/http/AnswerLimit.h"
#include "recorder/inet/ReadUrl.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/PeakMemory.h"

namespace {

class ReadUrlTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    // Needs web to be constructed already, so the order of these members matters.
    HostOverrideScope routes{web.Routes()};
};

// An HTTP error status is no failure here: the 404 body is returned like any other, and callers
// can't learn the status from an exception.
TEST_F(ReadUrlTest, ReturnsTheBodyWhateverTheStatusAfterRedirects) {
    web.Script("www.example.test", "/missing", FixtureAnswer::Text("gone", 404));
    web.Script("www.example.test", "/moved", FixtureAnswer::Redirect(302, "/target"));
    web.Script("www.example.test", "/target", FixtureAnswer::Text("arrived"));

    std::string body = "old";
    ReadUrl(body, "http://www.example.test/missing");
    EXPECT_EQ(body, "gone");
    ReadUrl(body, "http://www.example.test/moved");
    EXPECT_EQ(body, "arrived");
    // Starts at 1 so that the 0 below proves the call wrote it.
    std::uint32_t error = 1;
    EXPECT_EQ(GetLastResponseText(error), L"");
    EXPECT_EQ(error, 0u);
}

TEST_F(ReadUrlTest, SendsTheCookiesOfTheUsersStore) {
    web.Script("www.example.test", "/login", FixtureAnswer::Text("ok").With("Set-Cookie", "user_session=abc; Path=/"));
    web.Script("www.example.test", "/api", FixtureAnswer::Text("data"));
    std::string body;
    ReadUrl(body, "https://www.example.test/login");
    ReadUrl(body, "https://www.example.test/api");
    ASSERT_EQ(web.Requests().size(), 2u);
    EXPECT_EQ(web.Requests()[1].Header("Cookie"), "user_session=abc");
}

// The old bytes and the cursor at 2 must both be gone. Afterwards the cursor stands at 7, the
// length of "payload", so a caller that reads from Position has to set it back first.
TEST_F(ReadUrlTest, AByteBufferHoldsTheBodyAloneWithTheCursorAfterIt) {
    web.Script("www.example.test", "/amf", FixtureAnswer::Text("payload", 200, "application/x-amf"));
    ByteBuffer buffer;
    buffer.WriteBytes("older bytes");
    buffer.Position = 2;
    ReadUrl(buffer, "http://www.example.test/amf");
    EXPECT_EQ(std::string(buffer.Data.begin(), buffer.Data.end()), "payload");
    EXPECT_EQ(buffer.Position, buffer.Size());
}

TEST_F(ReadUrlTest, AnEndlessAnswerFailsPast64MiBAndLeavesNothingBehind) {
    FixtureAnswer endless = FixtureAnswer::Text(std::string(1 << 20, 'x'));
    endless.endless = true;
    endless.chunk = 1 << 20;
    // The server would go on for ten minutes, so it is the client's size limit that ends the
    // transfer.
    endless.limit = std::chrono::minutes(10);
    web.Script("www.example.test", "/endless", endless);
    std::string body = "old";
    // Measured from here, after the answer is set up. The bound of twice the limit, 128 MiB,
    // leaves room for a buffer being copied while it grows, but not for reading on without end.
    const PeakMemoryGrowth growth;
    try {
        ReadUrl(body, "http://www.example.test/endless");
        FAIL() << "an endless body was taken";
    } catch (const EInetError& e) {
        EXPECT_STREQ(e.what(), platform::kAnswerTooLargeText);
    }
    if (PeakMemoryGrowth::Meaningful()) {
        EXPECT_LT(growth.Bytes(), 2 * platform::kMaxAnswerInMemory);
    }
    EXPECT_EQ(body, "");
    std::uint32_t error = 0;
    EXPECT_EQ(GetLastResponseText(error), std::wstring(L"The answer is larger than 64 MiB."));
    EXPECT_NE(error, 0u);
}

TEST_F(ReadUrlTest, FailuresRaiseEInetError) {
    auto entries = web.Routes();
    entries.push_back("nowhere.example.test=unresolvable");
    HostOverrideScope nowhere(entries);
    std::string body = "kept";
    try {
        ReadUrl(body, "http://nowhere.example.test/");
        FAIL() << "an unreachable host was read";
    } catch (const EInetError& e) {
        EXPECT_STREQ(e.what(), "Could not open URL.");
    }
    // A connection that never opens leaves the target alone, while a failure after that empties
    // it, as the cut body shows.
    EXPECT_EQ(body, "kept") << "no request, nothing emptied";

    FixtureAnswer cut = FixtureAnswer::Text(std::string(10000, 'x'));
    cut.chunk = 1000;
    cut.interval = std::chrono::milliseconds(20);
    // Ten chunks at 20 ms each need about 200 ms, so the server stops roughly halfway through the
    // body.
    cut.limit = std::chrono::milliseconds(100);
    web.Script("www.example.test", "/cut", cut);
    try {
        ReadUrl(body, "http://www.example.test/cut");
        FAIL() << "a body cut off was taken whole";
    } catch (const EInetError& e) {
        std::uint32_t error = 0;
        const std::wstring text = GetLastResponseText(error);
        EXPECT_NE(error, 0u);
        EXPECT_FALSE(text.empty());
        // The copy narrows each wide character on its own, which works only while the error text
        // is ASCII.
        EXPECT_EQ(std::string(e.what()), std::string(text.begin(), text.end()));
    }
    EXPECT_EQ(body, "") << "emptied once the request was open";
}

}  // namespace
