/*
 * Runs TYourFileHostDownloader against a scripted web server and checks both what it returns and
 * which requests it sends. The fixture routes the site's hosts to that server, and a test replaces
 * single answers with Script before it calls the downloader. Prepare works from Url alone, the
 * title needs the media page, and thumbnail and movie also need the configuration that the page's
 * player names. Page and configuration are kept between calls, so a changed answer for either
 * shows only after another Prepare.
 */
#include <gtest/gtest.h>

#include "app/foundation/UrlEncoding.h"
#include "app/sites/YourFileHostDownloader.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/app/sites/YourFileHostSite.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

using namespace yourfilehosttest;

// Expected both for a page without a readable title and for one without a usable player, so the
// text alone does not tell the two apart.
constexpr const char* kNoInformation = "動画情報を取得できません。";

// The fixture YourFileHost of tests/app/sites/YourFileHostSite.h and a downloader prepared for its
// media page.
class YourFileHostDownloaderTest : public ::testing::Test {
protected:
    // Prepare sends no request, so a test can still replace the page's answer after this has run.
    YourFileHostDownloaderTest() {
        ServeYourFileHostSite(web);
        site.Url = kPageUrl;
        site.Prepare();
    }

    // The order matters: routes is built from web and has to stand below it, and site is destroyed
    // first, while overrides and server still exist.
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    TYourFileHostDownloader site;
};

TEST_F(YourFileHostDownloaderTest, TheExtensionIsThatOfTheUrlsFileName) {
    struct Case {
        const char* query;
        const wchar_t* extension;
    };
    // The name runs from behind "file=" to the next "&" and is used undecoded, so "a.b%5Cc" gives
    // ".b%5Cc". A name without a dot gets ".flv": in the last case "x" decides, although a later
    // "file=" has ".mp4".
    for (const Case& c :
         {Case{"?file=harbor.wmv", L".wmv"}, Case{"?cat=video&file=harbor", L".flv"}, Case{"?file=.wmv", L".wmv"},
          Case{"?file=a.b/c", L".b/c"}, Case{"?file=a.b%5Cc", L".b%5Cc"}, Case{"?file=a.mp4&x=1", L".mp4"},
          // The first "file=" anywhere, here the end of "profile=".
          Case{"?profile=a.wmv&file=b.flv", L".wmv"}, Case{"?file=x&file=y.mp4", L".flv"}}) {
        TYourFileHostDownloader other;
        other.Url = std::string("http://www.yourfilehost.com/media.php") + c.query;
        other.Prepare();
        EXPECT_EQ(other.GetExtension().Text(), c.extension) << c.query;
        EXPECT_EQ(other.GetDescription().Text(), L"") << c.query;
    }
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(YourFileHostDownloaderTest, AUrlWithoutAFileNameIsRefused) {
    // A missing "file=" and an empty value, at the end or before "&", raise the same error, and
    // Prepare already raises it.
    for (const char* url :
         {"http://www.yourfilehost.com/media.php?cat=video",
          "http://www.yourfilehost.com/media.php?file=", "http://www.yourfilehost.com/media.php?file=&x=1"}) {
        TYourFileHostDownloader other;
        other.Url = url;
        EXPECT_EQ(MessageOf<ESiteDownloader>([&] { other.Prepare(); }), "ファイル名を識別出来ません。") << url;
    }
}

TEST_F(YourFileHostDownloaderTest, TheTitleFollowsDescription) {
    EXPECT_EQ(site.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(site.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(web.Requests().size(), 1u) << "the page is read once";
    EXPECT_EQ(web.Requests()[0].Header("Referer"), kPageUrl);

    // Markup right after the label, a missing blank, a small "d" and an empty page each raise the
    // error instead of giving an empty title.
    for (const char* page : {"<p>Description: <b>x</b></p>", "<p>Description:x</p>", "<p>description: x</p>", ""}) {
        web.Script("www.yourfilehost.com", "/media.php", FixtureAnswer::Text(page));
        site.Prepare();
        EXPECT_EQ(MessageOf<ESiteDownloader>([this] { site.GetTitle(); }), kNoInformation) << page;
    }
}

TEST_F(YourFileHostDownloaderTest, ThePlayersConfigurationNamesThumbnailAndMedia) {
    TMemoryStream picture;
    EXPECT_TRUE(site.DownloadThumbnail(&picture));
    EXPECT_EQ(Bytes(picture), ReadFixture("web/media.yourfilehost.com/thumbs/harbor.jpg"));
    TMemoryStream media;
    std::int64_t lastDone = 0;
    site.OnProgress = [&](std::int64_t done, std::int64_t) { lastDone = done; };
    EXPECT_TRUE(site.DownloadMovie(&media, nullptr));
    // Compared inside EXPECT_TRUE, so a failure does not print 70000 bytes.
    EXPECT_TRUE(Bytes(media) == std::string(70000, 'y'));
    EXPECT_EQ(lastDone, 70000);

    std::vector<std::string> lines;
    for (const FixtureRequest& r : web.Requests()) lines.push_back(r.host + r.target + " from " + r.Header("Referer"));
    // The server hands on the referrer decoded.
    const std::string player = UrlDecode(std::string(kPlayerUrl));
    // The order is checked too. The second address is the decoded "video" parameter of kPlayerUrl,
    // where %3F, %3D and %26 become "?", "=" and "&". Four requests for two downloads show that
    // the movie reuses the page and configuration read for the thumbnail.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::string("www.yourfilehost.com/media.php?cat=video&file=harbor.flv from ") + kPageUrl,
                         "www.yourfilehost.com/video-embed-code-new.php?video=harbor.flv&cid=3d5e from " + player,
                         "media.yourfilehost.com/thumbs/harbor.jpg from " + player,
                         "media.yourfilehost.com/videos/harbor.flv?key=3d5e from " + player,
                     }));

    // A second Prepare reads page and configuration again.
    site.Prepare();
    TMemoryStream again;
    EXPECT_TRUE(site.DownloadThumbnail(&again));
    // The server's record covers the whole test: one read before the second Prepare and one after
    // it.
    EXPECT_EQ(web.Requests(kConfigPath).size(), 2u);
    EXPECT_EQ(web.Requests("/media.php").size(), 2u);
}

TEST_F(YourFileHostDownloaderTest, AnAnswerOtherThan200FailsWithItsStatus) {
    web.Script("media.yourfilehost.com", kThumbnailPath, FixtureAnswer::Text("gone", 404));
    TMemoryStream stream;
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { site.DownloadThumbnail(&stream); }), "404 Not Found");
    // A failed thumbnail does not block the movie, which still reaches the media address and
    // reports the status found there.
    web.Script("media.yourfilehost.com", kMediaPath, FixtureAnswer::Text("busy", 503));
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { site.DownloadMovie(&stream, nullptr); }), "503 Service Unavailable");

    web.Script("www.yourfilehost.com", kConfigPath, FixtureAnswer::Text("gone", 404));
    // Without this, a configuration already held would be used and the scripted 404 never asked
    // for.
    site.Prepare();
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { site.DownloadMovie(&stream, nullptr); }), "404 Not Found");
    // The body "gone" of the error answer must not be kept as a configuration.
    EXPECT_TRUE(site.VideoConfig.empty());
}

TEST_F(YourFileHostDownloaderTest, APageWithoutThePlayerNamesNoConfiguration) {
    // Near misses of the player's tag: the first ends without a slash, the second has an empty
    // value, the third puts the name in single quotes and the fourth has no blank before "value".
    for (const char* page :
         {"<param name=\"movie\" value=\"http://x.test/p.swf?video=a\">", "<param name=\"movie\" value=\"\" />",
          "<param name='movie' value=\"a\" />", "<param name=\"movie\"value=\"a\" />"}) {
        web.Script("www.yourfilehost.com", "/media.php", FixtureAnswer::Text(page));
        site.Prepare();
        TMemoryStream stream;
        EXPECT_EQ(MessageOf<ESiteDownloader>([&] { site.DownloadThumbnail(&stream); }), kNoInformation) << page;
    }
    EXPECT_TRUE(web.Requests(kConfigPath).empty());
}

}  // namespace
