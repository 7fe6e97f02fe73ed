// Pages of a megabyte built to make the patterns of mixi, YourFileHost, Ameba Vision and Lumicast
// live backtrack: each must end with the site's no-match result, without Boost's complexity
// error. No timing is asserted; the test program has a generous time limit of its own.
#include <gtest/gtest.h>

#include "app/sites/LumicastLiveInfo.h"
#include "app/sites/MixiDownloader.h"
#include "app/sites/SiteRegistrations.h"
#include "app/sites/YourFileHostDownloader.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/HostilePage.h"
#include "tests/app/sites/MixiSite.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/app/sites/YourFileHostSite.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

constexpr const char* kChannelUrl = "http://www.lumicast.tv/channel/harbor";
// Opens every scripted channel page here, because Prepare throws on a page without it and the
// searches would not be reached.
constexpr const char* kChannel = "lumicast.vars.contentType=\"channel\";";

class HostileSitePagesTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    // Built from web, so it must stay declared after it.
    HostOverrideScope routes{web.Routes()};
    TSiteRegistrations sites;
};

TEST_F(HostileSitePagesTest, PlayerOpeningsWithoutAnEndFindNothing) {
    const std::string ameba = "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=";
    // The pages leave a player incomplete in different ways: an id without its closing quote,
    // alone or repeated, tags that never close, one very long tag, and a permalink without its
    // end. Whatever a search tries, the list must keep its single earlier entry.
    for (const std::string& page : {
             HostilePage("abcdefghij", ameba),
             HostilePage(ameba + "abc"),
             HostilePage("<script src=\"http://visionmovie.ameba.jp/mcj.php?x=1\" "),
             HostilePage("<script ") + ">",
             // The address lies behind every tag but the last, which has no data.
             HostilePage("<script x ") + "><script src=\"http://visionmovie.ameba.jp/mcj.php?x=1\">",
             HostilePage("1", "permalink:'http://video.mixi.jp/view_video.pl?video_id="),
         }) {
        std::vector<std::string> urls{"http://already.test/"};
        TDownloaderManagerReference registry;
        registry->PickupEmbedMovies(urls, page);
        // Cut to 80 characters so that a failure doesn't add a megabyte of page to its message.
        EXPECT_EQ(urls, std::vector<std::string>{"http://already.test/"}) << page.substr(0, 80);
    }
}

TEST_F(HostileSitePagesTest, AMixiPageOfUnclosedCellsDescribesNothing) {
    for (const std::string& page : {
             HostilePage("a&nbsp;", "<td>"),
             HostilePage("<td>a&nbsp;"),
             HostilePage("<td") + ">",
             HostilePage("<tr><td"),
             HostilePage("x", "<tr><td><span>説明</span></td></tr><tr><td>"),
             HostilePage("x", "time : '"),
         }) {
        // A new answer for the same address replaces the last one, and a new downloader each round
        // carries nothing over.
        web.Script("video.mixi.jp", "/view_video.pl", FixtureAnswer::Text(page));
        TMixiDownloader mixi;
        mixi.Url = mixitest::kVideoUrl;
        // Prepare must accept the page; the missing description shows only as empty text.
        mixi.Prepare();
        EXPECT_EQ(mixi.GetDescription().Text(), L"") << page.substr(0, 80);
    }
    // The pieces run together, so .jpg is followed by another .jpg or by the next thumb and never
    // by a closing quote.
    web.Script("video.mixi.jp", "/view_video.pl", FixtureAnswer::Text(HostilePage("thumb : 'a.jpg.jpg")));
    TMixiDownloader mixi;
    mixi.Url = mixitest::kVideoUrl;
    mixi.Prepare();
    TMemoryStream stream;
    EXPECT_FALSE(mixi.DownloadThumbnail(&stream));
}

TEST_F(HostileSitePagesTest, AYourFileHostPageOfUnclosedParametersNamesNoConfiguration) {
    web.Script("www.yourfilehost.com", "/media.php",
               FixtureAnswer::Text(HostilePage("<param name=\"movie\" value=\"x\" ")));
    TYourFileHostDownloader site;
    site.Url = yourfilehosttest::kPageUrl;
    // Stands outside MessageOf, so an error here would fail the test: the missing configuration
    // may come to light only when the thumbnail is asked for.
    site.Prepare();
    TMemoryStream stream;
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { site.DownloadThumbnail(&stream); }), "動画情報を取得できません。");
}

TEST_F(HostileSitePagesTest, ALumicastPageOfUnclosedVariablesAndTagsGivesNothing) {
    // Behind the marker no page has the "; that ends a thumbnail variable or the /> that ends a
    // description's tag, so both searches must run out without a find.
    for (const std::string& page : {
             HostilePage("lumicast.vars.liveThumbnailUrl=\"x", kChannel),
             HostilePage("<meta name=\"description\" content=\"x ", kChannel),
             HostilePage("content=\"x\" ", std::string(kChannel) + "<meta name=\"description\" ") + ">",
             HostilePage("<meta name=\"description\" content=\"x>", kChannel),
             HostilePage("<meta ", kChannel) + ">",
         }) {
        web.Script("www.lumicast.tv", "/channel/harbor", FixtureAnswer::Text(page));
        TLumicastLiveInfo live;
        live.Url = kChannelUrl;
        live.Prepare();
        EXPECT_EQ(live.GetDescription().Text(), L"") << page.substr(0, 80);
        TMemoryStream stream;
        EXPECT_FALSE(live.DownloadThumbnail(&stream)) << page.substr(0, 80);
    }
    // Only the page itself was asked for; a wrongly found thumbnail address would show up as
    // another path.
    for (const FixtureRequest& r : web.Requests()) EXPECT_EQ(r.path, "/channel/harbor");
}

}  // namespace
