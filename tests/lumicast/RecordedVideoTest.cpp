/*
 * Checks the parts of RecordedVideo one at a time: the video id its constructor takes from the
 * address, the bytes of the getVideo request, and the thumbnail read from the video page. The
 * first two need no web server; the page tests route the service's hosts to a fixture server. The
 * constructor refuses an address it does not accept, so a request or a page fetch always starts
 * from a video with an id. Service errors are compared by their text, and a page that cannot be
 * reached raises a different type of error.
 */
#include <gtest/gtest.h>

#include "common/SiteHosts.h"
#include "lumicast/RecordedVideo.h"
#include "recorder/inet/InetError.h"
#include "recorder/inet/LumicastApiError.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/support/BigEndian.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"

namespace {

using lumicast::ELumicastApiError;
using lumicast::RecordedVideo;

// The video id taken from `url`, or the message of the error raised.
std::string VideoIdOf(const std::string& url) {
    try {
        // The address is checked in the constructor, so a refused one throws before GetVideoId is
        // called.
        return RecordedVideo(url).GetVideoId();
    } catch (const ELumicastApiError& e) {
        return e.what();
    }
}

TEST(RecordedVideoTest, TakesTheVideoIdFromARecordedPageOfTheWebHost) {
    // The id is the run of digits after /recorded/, and whatever follows it is ignored, even
    // letters or a line break. The part before it must match exactly: scheme, host and path are
    // case-sensitive, a port is refused, and the wwwX case shows that the dots stand for
    // themselves and not for any character.
    const std::pair<const char*, const char*> cases[] = {
        {"http://www.lumicast.tv/recorded/123456?ref=top", "123456"},
        {"http://www.lumicast.tv/recorded/80312", "80312"},
        {"http://www.lumicast.tv/recorded/80312abc/", "80312"},
        {"http://www.lumicast.tv/recorded/0\nx", "0"},
        {"https://www.lumicast.tv/recorded/123456", "Invalid URL."},
        {"http://lumicast.tv/recorded/123456", "Invalid URL."},
        {"http://wwwXlumicastXtv/recorded/123456", "Invalid URL."},
        {"http://www.lumicast.tv.example.test/recorded/123456", "Invalid URL."},
        {"http://www.lumicast.tv:80/recorded/123456", "Invalid URL."},
        {"HTTP://www.lumicast.tv/recorded/123456", "Invalid URL."},
        {"http://www.lumicast.tv/Recorded/123456", "Invalid URL."},
        {"http://www.lumicast.tv/recorded/", "Invalid URL."},
        {"http://www.lumicast.tv/recorded/abc", "Invalid URL."},
        {"http://www.lumicast.tv/channel/harbor", "Invalid URL."},
        {"", "Invalid URL."},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(VideoIdOf(url), expected) << url;
}

// A text with its 2-byte length in front, as AMF0 and remoting messages write names and strings.
std::string Short(const std::string& text) { return ToBigEndian(static_cast<std::uint32_t>(text.size()), 2) + text; }

std::string StringProperty(const std::string& name, const std::string& value) {
    // The 0x02 marks an AMF0 string. brandId with "1" becomes 00 07, the seven letters, 02, 00 01
    // and the digit.
    return Short(name) + "\x02" + Short(value);
}

TEST(RecordedVideoTest, TheGetVideoRequestIsWrittenByteForByte) {
    ManualClock clock;
    clock.utc = {2011, 3, 0, 13, 7, 6, 40, 0};  // 1300000000 seconds after 1970
    // The query shows the difference between two members: pageUrl keeps the address whole, while
    // videoId is just 80312.
    RecordedVideo video("http://www.lumicast.tv/recorded/80312?from=top");

    ByteBuffer request;
    video.WriteGetVideoRequest(request);

    // One object in a strict array; its members in the byte order of their names.
    const std::string object =
        "\x03" + Short("autoplay") + "\x01\x01" + StringProperty("brandId", "1") + StringProperty("locale", "ja_JP") +
        StringProperty("pageUrl", "http://www.lumicast.tv/recorded/80312?from=top") +
        StringProperty("rpin", "rpin.0.11629159910149038") + StringProperty("sessionid", "false") +
        StringProperty("videoId", "80312") + std::string("\x00\x00\x09", 3);
    // 0x0A opens a strict array and the next four bytes are its count, 1. The length is passed to
    // std::string because the literal holds zero bytes and would otherwise end after 0x0A.
    const std::string value = std::string("\x0A\x00\x00\x00\x01", 5) + object;
    // Six bytes give version 0, no headers and one body. The target, the response name and the
    // value's length follow, and that length counts the array's marker and count as well as the
    // object.
    const std::string expected = std::string("\x00\x00\x00\x00\x00\x01", 6) + Short("Viewer.getVideo") + Short("/1") +
                                 BigEndian32(static_cast<std::uint32_t>(value.size())) + value;
    EXPECT_EQ(std::string(request.Data.begin(), request.Data.end()), expected);
}

class RecordedVideoPageTest : public ::testing::Test {
protected:
    // The thumbnail address `page` gives, or the message of the error raised.
    std::string ThumbnailOf(const std::string& page) {
        // The page is scripted before a new video is made, since a video reads its page once and
        // would not notice a later change.
        web.Script("www.lumicast.tv", "/recorded/80312", FixtureAnswer::Text(page));
        RecordedVideo video(lumicasttest::kPageUrl);
        try {
            // Fetches the page alone, without the viewer or the gateway, so an error here concerns
            // the page.
            video.FetchThumbnail();
            return video.GetThumbnailUrl();
        } catch (const ELumicastApiError& e) {
            return e.what();
        }
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    // Needs the running server's routes, so it has to stay below `web`.
    HostOverrideScope routes{web.Routes()};
};

TEST_F(RecordedVideoPageTest, TheThumbnailIsTheFirstOgImageAsWritten) {
    // Letter case does not matter in the tag, but spacing and attribute order do: two spaces
    // before content, or content placed first, give no match. An empty address counts as none.
    const std::pair<std::string, std::string> cases[] = {
        {"<meta property=\"og:image\" content=\"http://img.lumicast.tv/a.jpg\">", "http://img.lumicast.tv/a.jpg"},
        {"<META Property=\"OG:Image\" CONTENT=\"http://img.lumicast.tv/a.jpg\" />", "http://img.lumicast.tv/a.jpg"},
        // Entities stay as written.
        {"<meta property=\"og:image\" content=\"http://img.lumicast.tv/a.jpg?s=l&amp;v=2\">",
         "http://img.lumicast.tv/a.jpg?s=l&amp;v=2"},
        {"<meta property=\"og:image\" content=\"first\"><meta property=\"og:image\" content=\"second\">", "first"},
        // Only the form the service writes.
        {"<meta property=\"og:image\"  content=\"http://img.lumicast.tv/a.jpg\">", "Thumnail url not found."},
        {"<meta content=\"http://img.lumicast.tv/a.jpg\" property=\"og:image\">", "Thumnail url not found."},
        {"<meta property=\"og:image\" content=\"\">", "Thumnail url not found."},
        {"<meta property=\"og:title\" content=\"t\">", "Thumnail url not found."},
    };
    for (const auto& [page, expected] : cases) EXPECT_EQ(ThumbnailOf(page), expected) << page;
}

TEST_F(RecordedVideoPageTest, APageWithoutTheClosingQuoteEndsWithoutAThumbnail) {
    // 1 MB after the opening, and no quote: the search must stay linear in the page's length.
    const std::string page = "<meta property=\"og:image\" content=\"" + std::string(1 << 20, 'x');
    // The error is the same as for a page with no og:image, so the unfinished address is not
    // handed out.
    EXPECT_EQ(ThumbnailOf(page), "Thumnail url not found.");
}

TEST_F(RecordedVideoPageTest, ThePageIsRequestedEncodedAndReadOnce) {
    // The address holds a space, a percent sign and a # so that each one's encoding shows in the
    // request.
    RecordedVideo video("http://www.lumicast.tv/recorded/80312?from=a b%2B#top");
    video.FetchThumbnail();
    video.FetchThumbnail();
    EXPECT_EQ(video.GetThumbnailUrl(), lumicasttest::kThumbnailUrl);
    const auto requests = web.Requests("/recorded/80312");
    // The second FetchThumbnail is answered from what the first one read.
    ASSERT_EQ(requests.size(), 1u);
    // The space becomes + and # becomes %23, so "top" is sent and not dropped as a fragment. The
    // percent sign is encoded too, which turns %2B into %252B.
    EXPECT_EQ(requests[0].target, "/recorded/80312?from=a+b%252B%23top");
    EXPECT_EQ(requests[0].Header("User-Agent"), sitehosts::kUserAgent);
}

TEST_F(RecordedVideoPageTest, APageThatCannotBeReadIsAnInternetError) {
    // Laid over the fixture's routes until the test ends, so the host's name no longer leads to
    // the server.
    HostOverrideScope nowhere({"www.lumicast.tv=unresolvable"});
    RecordedVideo video(lumicasttest::kPageUrl);
    // ThumbnailOf is not used here because it catches ELumicastApiError, and this failure has to
    // arrive as EInetError.
    EXPECT_THROW(video.FetchThumbnail(), EInetError);
}

}  // namespace
