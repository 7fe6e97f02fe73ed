// Pages of a megabyte built to make the patterns of YourFileHost and Lumicast live backtrack: each
// must end with the site's no-match result, without Boost's complexity error. No timing is
// asserted; the test program has a generous time limit of its own.
#include <gtest/gtest.h>

#include "app/sites/LumicastLiveInfo.h"
#include "app/sites/YourFileHostDownloader.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/HostilePage.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/app/sites/YourFileHostSite.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

constexpr const char* kChannelUrl = "http://www.lumicast.tv/channel/harbor";
constexpr const char* kChannel = "lumicast.vars.contentType=\"channel\";";

class HostileSitePagesTest : public ::testing::Test {
protected:
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
};

TEST_F(HostileSitePagesTest, AYourFileHostPageOfUnclosedParametersNamesNoConfiguration) {
    web.Script("www.yourfilehost.com", "/media.php",
               FixtureAnswer::Text(HostilePage("<param name=\"movie\" value=\"x\" ")));
    TYourFileHostDownloader site;
    site.Url = yourfilehosttest::kPageUrl;
    site.Prepare();
    TMemoryStream stream;
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { site.DownloadThumbnail(&stream); }), "動画情報を取得できません。");
}

TEST_F(HostileSitePagesTest, ALumicastPageOfUnclosedVariablesAndTagsGivesNothing) {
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
    for (const FixtureRequest& r : web.Requests()) EXPECT_EQ(r.path, "/channel/harbor");
}

}  // namespace
