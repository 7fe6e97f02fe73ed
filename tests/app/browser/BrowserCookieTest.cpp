/*
 * Checks how browser cookies are turned into cookie-file lines and back, and where the browser's
 * cache lies. The first test sends lines through the parser and the converter and expects the same
 * text again. The second covers domains as a browser gives them and fields that would break the
 * line format. The last one sets environment variables and compares the resulting paths.
 */
#include <gtest/gtest.h>

#include "app/browser/BrowserCacheFolder.h"
#include "app/browser/BrowserCookie.h"
#include "tests/support/ScopedEnv.h"

namespace {

TEST(BrowserCookieTest, FileLinesAndBackAsTheHttpEngineWritesThem) {
    struct Case {
        std::string line;  // as the HTTP engine writes it
        TBrowserCookie cookie;
        std::string origin;
    };
    // The cases differ in the domain field: without a dot the cookie is host-only, with a dot it
    // is not and the dot is dropped, and the #HttpOnly_ prefix becomes a flag. The origin's scheme
    // follows the secure flag, and the last case has an empty value.
    const Case cases[] = {
        {"www.example.test\tFALSE\t/\tFALSE\t0\tsid\tabc",
         {"sid", "abc", "www.example.test", true, "/", false, false, 0},
         "http://www.example.test/"},
        {".example.test\tTRUE\t/a\tTRUE\t1900000000\tuser\tx=1",
         {"user", "x=1", "example.test", false, "/a", true, false, 1900000000},
         "https://example.test/a"},
        {"#HttpOnly_.example.test\tTRUE\t/\tFALSE\t0\tlogin\t",
         {"login", "", "example.test", false, "/", false, true, 0},
         "http://example.test/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TBrowserCookie cookie = BrowserCookieFromLine(*platform::ParseCookieLine(c.line));
        EXPECT_EQ(cookie, c.cookie);
        // The line must come back exactly, so the dot, the prefix and both flags have to be
        // rebuilt from the cookie.
        EXPECT_EQ(CookieFileLine(cookie), c.line);
        EXPECT_EQ(CookieOrigin(cookie), c.origin);
    }
    // A file written by hand: upper-case domain and flags.
    const auto handWritten = platform::ParseCookieLine(".Example.TEST\ttrue\t/\ttrue\t5\tn\tv");
    // Such a line does not come back as it was: the domain turns lower-case and the flags
    // upper-case.
    EXPECT_EQ(CookieFileLine(BrowserCookieFromLine(*handWritten)), ".example.test\tTRUE\t/\tTRUE\t5\tn\tv");
}

TEST(BrowserCookieTest, BrowserDomainsAndFieldsNoLineCanHold) {
    TBrowserCookie cookie{"n", "v", "", true, "", false, false, 0};
    SetBrowserDomain(cookie, ".Example.test");
    EXPECT_EQ(cookie.Domain, "example.test");
    EXPECT_FALSE(cookie.HostOnly);
    EXPECT_EQ(CookieOrigin(cookie), "http://example.test/") << "a cookie without a path";
    // The same cookie is used again, so this also shows that HostOnly is set back to true.
    SetBrowserDomain(cookie, "www.example.test");
    EXPECT_EQ(cookie.Domain, "www.example.test");
    EXPECT_TRUE(cookie.HostOnly);

    // A tab separates the fields and a line break ends the line. The NUL case needs the explicit
    // length 3, since the literal alone would stop at "a".
    for (const std::string& bad :
         {std::string("a\tb"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
        // Each bad text goes into a fresh copy, so only the field under test can be the cause.
        TBrowserCookie value = cookie;
        value.Value = bad;
        EXPECT_EQ(CookieFileLine(value), std::nullopt) << "value";
        TBrowserCookie name = cookie;
        name.Name = bad;
        EXPECT_EQ(CookieFileLine(name), std::nullopt) << "name";
        TBrowserCookie path = cookie;
        path.Path = bad;
        EXPECT_EQ(CookieFileLine(path), std::nullopt) << "path";
    }
    TBrowserCookie noDomain = cookie;
    // An empty domain gives no line, whereas the empty value of the login cookie above does.
    noDomain.Domain.clear();
    EXPECT_EQ(CookieFileLine(noDomain), std::nullopt);
}

TEST(BrowserCacheFolderTest, UnderTheUsersCacheFolder) {
    {
        ScopedEnv cache("XDG_CACHE_HOME", "/var/cache/user");
        EXPECT_EQ(BrowserCacheRoot(), "/var/cache/user/HERON Devices/orbitClip3/Browser/");
        EXPECT_EQ(BrowserCacheFolder(), "/var/cache/user/HERON Devices/orbitClip3/Browser/Cache/Cache_Data/");
    }
    // Without XDG_CACHE_HOME the root falls back to .cache in the home folder.
    ScopedEnv home("HOME", "/home/user");
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(BrowserCacheRoot(), "/home/user/.cache/HERON Devices/orbitClip3/Browser/");
}

}  // namespace
