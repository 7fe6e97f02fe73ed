/*
 * Checks the live-channel downloader, which takes its details from the channel page. Prepare
 * fetches the page and throws unless it carries the channel marker; the description and the
 * thumbnail address then come from that text, and only the picture costs a further request. Title,
 * extension and IsLive are fixed and work without Prepare. One test holds the description against
 * a regular expression, run over the same pages.
 */
#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include "app/sites/LumicastLiveInfo.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

constexpr const char* kChannelUrl = "http://www.lumicast.tv/channel/harbor";
// Put before each scripted page that should be accepted; without this exact text Prepare throws.
constexpr const char* kMarker = "lumicast.vars.contentType=\"channel\";";

// The fixture channel page of tests/fixtures/web/www.lumicast.tv, or a page a test scripts in its
// place.
class LumicastLiveInfoTest : public ::testing::Test {
protected:
    void ServePage(const std::string& html) {
        web.Script("www.lumicast.tv", "/channel/harbor", FixtureAnswer::Text(html));
    }

    void Prepare() {
        live.Url = kChannelUrl;
        live.Prepare();
    }

    std::wstring DescriptionOf(const std::string& page) {
        // The marker goes in front, so a test names just the tag under study. The same downloader
        // is prepared again each time, so a description left over from the page before would show.
        ServePage(kMarker + page);
        Prepare();
        return live.GetDescription().Text();
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    TLumicastLiveInfo live;
};

TEST_F(LumicastLiveInfoTest, AChannelPageDescribesTheBroadcast) {
    Prepare();
    EXPECT_EQ(live.GetTitle().Text(), L"LUMICAST LIVE");
    EXPECT_EQ(live.GetDescription().Text(), L"灯台の下から港の夜を中継します。毎晩21時&amp;22時") << "entities stay";
    EXPECT_EQ(live.GetExtension().Text(), L"");
    EXPECT_TRUE(live.IsLive());
    TMemoryStream stream;
    std::wstring note = L"untouched";
    // A live channel has nothing to download: the answer is false, with no byte written and the
    // note left alone.
    EXPECT_FALSE(live.DownloadMovie(&stream, &note));
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(note, L"untouched");
    // All the queries so far were met from the page that Prepare fetched.
    EXPECT_EQ(web.Requests().size(), 1u);

    TMemoryStream picture;
    EXPECT_TRUE(live.DownloadThumbnail(&picture));
    EXPECT_EQ(Bytes(picture), ReadFixture("web/img.lumicast.tv/live/harbor.jpg"));
    const FixtureRequest request = web.Requests().back();
    EXPECT_EQ(request.host + request.target, "img.lumicast.tv/live/harbor.jpg");
    EXPECT_EQ(request.Header("Referer"), kChannelUrl);
}

TEST_F(LumicastLiveInfoTest, TheQueriesWithoutAPageNeedNoRequest) {
    EXPECT_EQ(live.GetTitle().Text(), L"LUMICAST LIVE");
    EXPECT_EQ(live.GetExtension().Text(), L"");
    EXPECT_TRUE(live.IsLive());
    TMemoryStream stream;
    EXPECT_FALSE(live.DownloadMovie(&stream, nullptr));
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(LumicastLiveInfoTest, OnlyTheExactMarkerMakesAChannel) {
    for (const char* page : {"lumicast.vars.contentType='channel'", "lumicast.vars.contentType = \"channel\"",
                             "lumicast.vars.contenttype=\"channel\"", "lumicast.vars.contentType=\"Channel\"",
                             "lumicast.vars.contentType=\"recorded\"", ""}) {
        ServePage(page);
        // Quotes, spaces, letter case and value each break the match; the last page is empty and
        // is refused too.
        EXPECT_EQ(MessageOf<ESiteDownloader>([this] { Prepare(); }), "This URL is not Lumicast channel.") << page;
    }
    // Text touching the marker on either side does no harm, as the marker is searched for inside
    // the page.
    ServePage("x lumicast.vars.contentType=\"channel\"x");
    EXPECT_NO_THROW(Prepare());
}

TEST_F(LumicastLiveInfoTest, TheDescriptionIsAClosedMetaTagsContentAfterItsName) {
    struct Case {
        const char* page;
        const wchar_t* description;
    };
    // A tag counts when it ends in a slash and bracket, has its content behind its name, is
    // written in lower case and holds at least one character of content. A tag that fails is
    // passed over, so the keywords tag doesn't hide the one after it.
    for (const Case& c : {
             Case{"<meta name=\"description\" content=\"港の夜\" />", L"港の夜"},
             Case{"<meta name=\"description\" content=\"港の夜\"/>", L"港の夜"},
             Case{"<meta name=\"description\" content=\"港の夜\">", L""},
             Case{"<meta content=\"港の夜\" name=\"description\" />", L""},
             Case{"<meta name=\"description\" content=\"a &amp; b\" />", L"a &amp; b"},
             Case{"<meta name=\"description\" content=\"\" />", L""},
             Case{"<META NAME=\"description\" content=\"a\" />", L""},
             Case{"<meta name=\"keywords\" content=\"a\" /><meta name=\"description\" content=\"b\" />", L"b"},
         }) {
        EXPECT_EQ(DescriptionOf(c.page), c.description) << c.page;
    }
}

// The content found part by part is what the site's pattern finds.
TEST_F(LumicastLiveInfoTest, TheDescriptionIsThePatternsFirstMatch) {
    // Serves as the yardstick. Its greedy middle part prefers the last content of a tag: with
    // content a and then b the result is b, but if the second is empty the match falls back to a,
    // since the group needs one character. The group takes anything but a quote, so a>b is a whole
    // content although no closing bracket may stand elsewhere inside the tag.
    static const boost::regex pattern("<meta[^>]*name=\"description\"[^>]*content=\"([^\"]+)\"[^>]*/>");
    for (const std::string page : {
             "<meta name=\"description\" content=\"a\" />",
             "<meta name=\"description\" content=\"a\" content=\"b\" />",
             "<meta name=\"description\" content=\"a\" content=\"\" />",
             "<meta name=\"description\" content=\"a\" content=\"b\">",
             "<meta content=\"a\" name=\"description\" content=\"b\" />",
             "<meta name=\"description\" content=\"a>b\" />",
             "<meta name=\"description\" content=\"a>b\" x>",
             "<meta name=\"description\" content=\"a\" x> y />",
             "<meta name=\"description\" content=\"a\" /x>",
             "<meta name=\"description\" content=\"a\"/>",
             "<meta name=\"description\"content=\"a\"/>",
             "<meta name=\"description\" content=\"a",
             "<meta <meta name=\"description\" content=\"a\" />",
             "<meta name=\"description\"><meta content=\"a\" />",
             "<meta name=\"description\" name=\"description\" content=\"a\" />",
             "<meta x=\"name=\"description\"\" content=\"a\" />",
             "<meta name=\"description\" content=\"a\" b=\"/>\" />",
             "<meta name=\"description\" content=\"a\" ><meta name=\"description\" content=\"b\" />",
             "<meta name=\"description\" content=\"a\" content=\"b/>",
         }) {
        boost::smatch match;
        // No match stands for an empty description; a match is decoded from UTF-8 so that it can
        // be compared with the downloader's wide text.
        const std::wstring expected =
            boost::regex_search(page, match, pattern) ? platform::Utf8ToWide(match[1].str()) : std::wstring();
        EXPECT_EQ(DescriptionOf(page), expected) << page;
    }
}

TEST_F(LumicastLiveInfoTest, TheFirstThumbnailVariableIsUnescapedAndAsked) {
    web.Script("img.lumicast.tv", "/a/b/c.jpg", FixtureAnswer::Text("picture", 200, "image/jpeg"));
    // Of two variables the first is used, and its escaped slashes become plain, so the picture is
    // asked for as /a/b/c.jpg.
    ServePage(std::string(kMarker) + "lumicast.vars.liveThumbnailUrl=\"http:\\/\\/img.lumicast.tv\\/a\\/b\\/c.jpg\";" +
              "lumicast.vars.liveThumbnailUrl=\"http://img.lumicast.tv/second.jpg\";");
    Prepare();
    TMemoryStream picture;
    EXPECT_TRUE(live.DownloadThumbnail(&picture));
    EXPECT_EQ(Bytes(picture), "picture");
    EXPECT_EQ(web.Requests().back().target, "/a/b/c.jpg");

    // An answer other than 200 is no picture, although its body was written.
    ServePage(std::string(kMarker) + "lumicast.vars.liveThumbnailUrl=\"http://img.lumicast.tv/none.jpg\";");
    Prepare();
    TMemoryStream missing;
    EXPECT_FALSE(live.DownloadThumbnail(&missing));
    EXPECT_EQ(Bytes(missing), "Not Found");
}

TEST_F(LumicastLiveInfoTest, APageWithoutAThumbnailVariableAsksForNone) {
    // Missing, empty, without the closing semicolon, in single quotes or in the wrong letter case:
    // none of these is a variable with an address.
    for (const char* variable : {"", "lumicast.vars.liveThumbnailUrl=\"\";", "lumicast.vars.liveThumbnailUrl=\"a\"",
                                 "lumicast.vars.liveThumbnailUrl='a';", "lumicast.vars.livethumbnailurl=\"a\";"}) {
        ServePage(kMarker + std::string(variable));
        Prepare();
        TMemoryStream stream;
        EXPECT_FALSE(live.DownloadThumbnail(&stream)) << variable;
    }
    // Covers the requests of all the rounds at once; a thumbnail request would stand out by its
    // path.
    for (const FixtureRequest& r : web.Requests()) EXPECT_EQ(r.path, "/channel/harbor");
}

}  // namespace
