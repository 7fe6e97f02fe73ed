/*
 * Checks how TUrlCracker splits an address into scheme, host, user, password, path, extra part and
 * port. A table covers the std::string form, with refused addresses at its end, and a second test
 * repeats one split for AnsiString.
 */
#include <gtest/gtest.h>

#include "common/UrlCracker.h"

namespace {

// The port comes last in the initialisers. A refused address is expected to leave the texts empty
// and the port 0.
struct CrackCase {
    std::string url;
    bool valid;
    std::string scheme, host, user, password, path, extra;
    int port;
};

TEST(UrlCrackerTest, SplitsUrlsIntoTheirPartsAsWritten) {
    // The extra part starts at the first "?" or "#" and keeps that sign, so "/a#frag?not-query"
    // splits into "/a" and "#frag?not-query". Nothing is decoded or put in lower case, and an IPv6
    // host keeps its brackets. A missing port becomes 80 or 443 by scheme, and 0 for about. Port
    // 99999 is refused, being over 65535.
    const CrackCase cases[] = {
        {"http://user:pw@h:8080/a/b.html?x=1#top", true, "http", "h", "user", "pw", "/a/b.html", "?x=1#top", 8080},
        {"http://www.example.com/watch?v=1", true, "http", "www.example.com", "", "", "/watch", "?v=1", 80},
        {"https://example.com/", true, "https", "example.com", "", "", "/", "", 443},
        {"http://example.com", true, "http", "example.com", "", "", "", "", 80},
        {"http://example.com?q=%41", true, "http", "example.com", "", "", "", "?q=%41", 80},
        {"http://h/p%20q?q=%41", true, "http", "h", "", "", "/p%20q", "?q=%41", 80},
        {"HTTP://Host.Example/Path", true, "HTTP", "Host.Example", "", "", "/Path", "", 80},
        {"http://h/a#frag?not-query", true, "http", "h", "", "", "/a", "#frag?not-query", 80},
        {"http://user@h/", true, "http", "h", "user", "", "/", "", 80},
        {"http://[::1]:8080/x", true, "http", "[::1]", "", "", "/x", "", 8080},
        {"about:blank", true, "about", "", "", "", "blank", "", 0},
        {"", false, "", "", "", "", "", "", 0},
        {"abc", false, "", "", "", "", "", "", 0},
        {"://host/", false, "", "", "", "", "", "", 0},
        {"http://h:99999/", false, "", "", "", "", "", "", 0},
        {"http://h:8x/", false, "", "", "", "", "", "", 0},
        {"http:///path", false, "", "", "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        const TUrlCracker<std::string> u(c.url);
        // The address is the message because a failed expectation does not otherwise tell which
        // row it was.
        EXPECT_EQ(u.IsValid, c.valid) << c.url;
        EXPECT_EQ(u.Scheme, c.scheme) << c.url;
        EXPECT_EQ(u.HostName, c.host) << c.url;
        EXPECT_EQ(u.UserName, c.user) << c.url;
        EXPECT_EQ(u.Password, c.password) << c.url;
        EXPECT_EQ(u.UrlPath, c.path) << c.url;
        EXPECT_EQ(u.ExtraInfo, c.extra) << c.url;
        EXPECT_EQ(u.Port, c.port) << c.url;
    }
}

TEST(UrlCrackerTest, AnsiStringFormGivesTheSameParts) {
    // Port 444 differs from the 443 that https would give by itself, so it must have been read
    // from the text.
    const TUrlCracker<AnsiString> u(AnsiString("https://a:b@host.jp:444/p?q#f"));
    EXPECT_TRUE(u.IsValid);
    EXPECT_EQ(u.UserName, "a");
    EXPECT_EQ(u.Password, "b");
    EXPECT_EQ(u.HostName, "host.jp");
    EXPECT_EQ(u.Port, 444);
    EXPECT_EQ(u.UrlPath, "/p");
    EXPECT_EQ(u.ExtraInfo, "?q#f");
}

}  // namespace
