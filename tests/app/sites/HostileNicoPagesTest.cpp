// Pages and answers of a megabyte built to make pattern searches backtrack: each must end
// cleanly, without Boost's complexity error. No timing is asserted; the test program has a
// generous time limit of its own.
#include <gtest/gtest.h>

#include "app/sites/NicoliveInfo.h"
#include "app/sites/SiteRegistrations.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/HostilePage.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace nicotest;

class HostileNicoPagesTest : public ::testing::Test {
protected:
    // Gives every test the working site; a test then replaces just the one answer it spoils.
    HostileNicoPagesTest() { ServeNicoSite(web); }

    // The log of a movie download of `url`, which must fail.
    std::vector<std::string> FailedDownloadLog(const std::string& url) {
        std::vector<std::string> log;
        const auto thread = RunDownload(url, scratch / "videos", log);
        EXPECT_TRUE(thread->Failed);
        // A failed download must name no file, however far the thread got before the error.
        EXPECT_TRUE(thread->FileInfo.FullPath.empty());
        return log;
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    ScratchFolder scratch;
    TSiteRegistrations sites;
};

TEST_F(HostileNicoPagesTest, PlayerOpeningsWithoutAnEndFindNothing) {
    // The quote and the tag are never closed, so every opening is a place where a search can start
    // and find no end.
    const std::string page = HostilePage("<script src=\"http://ext.nicovideo.jp/thumb_watch/sm1");
    std::vector<std::string> urls{"http://already.test/"};
    TDownloaderManagerReference registry;
    registry->PickupEmbedMovies(urls, page);
    EXPECT_EQ(urls, std::vector<std::string>{"http://already.test/"});
}

TEST_F(HostileNicoPagesTest, DeeplyNestedInformationFailsWithTheParsersMessage) {
    // Seven characters a tag make 142858 nested elements by the time the page reaches a million,
    // far over the parser's limit of 256, so the log must hold the parser's own message right
    // after the starting line.
    web.Script("www.nicovideo.jp", "/api/getthumbinfo/sm9",
               FixtureAnswer::Text(HostilePage("<thumb>"), 200, "text/xml"));
    EXPECT_EQ(FailedDownloadLog(kWatchUrl),
              (std::vector<std::string>{std::string(kWatchUrl) + " からのダウンロードを開始します...",
                                        "Excessive depth in document: 256 use XML_PARSE_HUGE option"}));
}

TEST_F(HostileNicoPagesTest, AMediaAnswerWithoutKeysNamesNoMedia) {
    // The text is url repeated without an equals sign, so it holds no key with a value, and the
    // download ends with the hint to log in.
    web.Script("www.nicovideo.jp", "/api/getflv", FixtureAnswer::Text(HostilePage("url"), 200, "text/plain"));
    const std::vector<std::string> log = FailedDownloadLog(kWatchUrl);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(
        log.back(),
        "ダウンロードファイルの情報を取得できません。\nニコニコ動画にログインしていない場合はログインして下さい。");
}

TEST_F(HostileNicoPagesTest, IconOpeningsWithoutJpgGiveNoPicture) {
    // Each address has a 200-digit community number and a question mark, but .jpg stands neither
    // before that mark nor anywhere else.
    web.Script("live.nicovideo.jp", "/watch/lv1280453",
               FixtureAnswer::Text(HostilePage("http://icon.nicovideo.jp/community/co" + std::string(200, '1') + "?")));
    TNicoliveInfo live;
    live.Url = kLiveUrl;
    live.Prepare();
    TMemoryStream icon;
    EXPECT_FALSE(live.DownloadThumbnail(&icon));
    // The one request is the page fetched by Prepare; no icon was asked for.
    EXPECT_EQ(web.Requests().size(), 1u);
}

}  // namespace
