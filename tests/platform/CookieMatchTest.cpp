/*
 * Checks which stored cookies a request carries and how cookie lines and addresses are parsed. A
 * line of the Netscape cookie file becomes a cookie, an address becomes a request, and
 * RequestCarriesCookie decides on the two for a time that is passed in, so the results do not
 * depend on the day the test runs.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/http/CookieMatch.h"

namespace {

TEST(CookieMatchTest, ARequestCarriesACookieByDomainPathSecureFlagAndExpiry) {
    // Expiry is compared with this moment: 1699999999 has passed, 1700000000 itself still counts,
    // and 0 marks a session cookie, which has no expiry.
    const std::time_t now = 1700000000;
    struct Case {
        const char* line;
        const char* url;
        bool carried;
    };
    // The fields are domain, subdomain flag, path, secure flag, expiry, name and value. A match
    // has to end at a dot or a slash: .example.test does not cover badexample.test, and /docs
    // covers /docs/a but not /docsx.
    const Case cases[] = {
        {"www.example.test\tFALSE\t/\tFALSE\t0\tid\t1", "http://www.example.test/", true},
        {"www.example.test\tFALSE\t/\tFALSE\t0\tid\t1", "http://WWW.Example.TEST/page?x=1#top", true},
        {"WWW.EXAMPLE.TEST\tFALSE\t/\tFALSE\t0\tid\t1", "http://www.example.test/", true},
        {"www.example.test\tFALSE\t/\tFALSE\t0\tid\t1", "http://sub.www.example.test/", false},
        {"www.example.test\tFALSE\t/\tFALSE\t0\tid\t1", "http://example.test/", false},
        {".example.test\tTRUE\t/\tFALSE\t0\tid\t1", "http://www.example.test/", true},
        {".example.test\tTRUE\t/\tFALSE\t0\tid\t1", "http://example.test/", true},
        {"example.test\tTRUE\t/\tFALSE\t0\tid\t1", "http://a.b.example.test/", true},
        {".example.test\tTRUE\t/\tFALSE\t0\tid\t1", "http://badexample.test/", false},
        {".example.test\tFALSE\t/\tFALSE\t0\tid\t1", "http://www.example.test/", false},
        {"www.example.test\tFALSE\t/docs\tFALSE\t0\tid\t1", "http://www.example.test/docs", true},
        {"www.example.test\tFALSE\t/docs\tFALSE\t0\tid\t1", "http://www.example.test/docs/a", true},
        {"www.example.test\tFALSE\t/docs\tFALSE\t0\tid\t1", "http://www.example.test/docsx", false},
        {"www.example.test\tFALSE\t/docs\tFALSE\t0\tid\t1", "http://www.example.test/", false},
        {"www.example.test\tFALSE\t/docs/\tFALSE\t0\tid\t1", "http://www.example.test/docs/a", true},
        {"www.example.test\tFALSE\t/docs/\tFALSE\t0\tid\t1", "http://www.example.test/docs", false},
        {"www.example.test\tFALSE\t/\tTRUE\t0\tid\t1", "http://www.example.test/", false},
        {"www.example.test\tFALSE\t/\tTRUE\t0\tid\t1", "https://www.example.test/", true},
        {"www.example.test\tFALSE\t/\tFALSE\t1699999999\tid\t1", "http://www.example.test/", false},
        {"www.example.test\tFALSE\t/\tFALSE\t1700000000\tid\t1", "http://www.example.test/", true},
        {"www.example.test\tFALSE\t/\tFALSE\t4102444800\tid\t1", "http://www.example.test/", true},
        {"#HttpOnly_www.example.test\tFALSE\t/\tFALSE\t0\tid\t1", "http://www.example.test/", true},
        {"#HttpOnly_.example.test\tTRUE\t/\tFALSE\t0\tid\t1", "https://a.example.test/x", true},
        {"www.example.test\tFALSE\t/\tFALSE\t0\tid\t1\t1650000000", "http://www.example.test/", true},
    };
    for (const Case& c : cases) {
        const auto cookie = platform::ParseCookieLine(c.line);
        ASSERT_TRUE(cookie) << c.line;
        const auto request = platform::ParseCookieRequest(c.url);
        ASSERT_TRUE(request) << c.url;
        EXPECT_EQ(platform::RequestCarriesCookie(*cookie, *request, now), c.carried) << c.line << " to " << c.url;
    }
}

TEST(CookieMatchTest, OnlyCookieLinesAndHttpAddressesAreRead) {
    // A line has seven fields, or eight with the time of last use. The last one here has nine.
    for (const char* line : {"", "# a comment", "#HttpOnly", "a\tb\tc", "a\tFALSE\t/\tFALSE\t0\tid\t1\t2\t3"}) {
        EXPECT_FALSE(platform::ParseCookieLine(line)) << line;
    }
    const auto marked = platform::ParseCookieLine("#HttpOnly_.Example.test\tTRUE\t/p\tTRUE\t12\tid\tv\t34");
    ASSERT_TRUE(marked);
    // The text keeps the mark, the dot and the capitals as written but loses the eighth field, 34,
    // which is read into lastUsed.
    EXPECT_EQ(marked->text, "#HttpOnly_.Example.test\tTRUE\t/p\tTRUE\t12\tid\tv");
    EXPECT_EQ(marked->domain, "example.test");
    EXPECT_TRUE(marked->httpOnly && marked->includeSubdomains && marked->secure);
    EXPECT_EQ(marked->expires, 12);
    EXPECT_EQ(marked->lastUsed, 34);
    // The two lines differ in the mark, the leading dot, a capital, the secure flag, the expiry
    // and the value, and still have one key. A newer line can thus replace an older one.
    EXPECT_EQ(marked->Key(), platform::ParseCookieLine("example.test\tTRUE\t/p\tFALSE\t0\tid\tother")->Key());

    for (const char* url : {"", "www.example.test/", "ftp://www.example.test/", "http://"}) {
        EXPECT_FALSE(platform::ParseCookieRequest(url)) << url;
    }
    // Scheme and host come out in small letters, the user and the port are dropped, and the
    // missing path becomes a slash without the query.
    const auto request = platform::ParseCookieRequest("HTTPS://User@WWW.Example.test:8443?q=1");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->scheme, "https");
    EXPECT_EQ(request->host, "www.example.test");
    EXPECT_EQ(request->path, "/");
}

}  // namespace
