/*
 * Drives the recorded-video downloader against a scripted gateway, media host and thumbnail host.
 * Prepare only marks the details as wanted; the first query that needs them asks the gateway once,
 * and the title, media address and thumbnail address then serve later queries until the next
 * Prepare. A look-up that fails leaves the mark set, so the next query asks again. The tests tell
 * these cases apart by counting the requests that reached the fixture server.
 */
#include <gtest/gtest.h>

#include "app/sites/DownloaderManager.h"
#include "app/sites/LumicastDownloader.h"
#include "app/sites/SiteRegistrations.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/lumicast/LumicastService.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

using namespace flash;
using namespace lumicasttest;

constexpr const char* kLookUpFailed = "Lumicast動画の情報を取得出来ませんでした。";

// The fixture service of tests/lumicast, its media and thumbnail hosts, and a downloader for its
// recorded video, driven as the movie downloader thread drives it.
class LumicastDownloaderTest : public ::testing::Test {
protected:
    LumicastDownloaderTest() {
        ServeRecordedVideo(web);
        ServeMedia(FixtureAnswer::Text(std::string(200000, 'f'), 200, "video/x-flv"));
        web.Script("img.lumicast.tv", "/thumbnail/80312.jpg", FixtureAnswer::Text("\xFF\xD8jpeg", 200, "image/jpeg"));
        lumicast.Url = kPageUrl;
        // Sends nothing, so each test starts with no request counted and can still replace the
        // answers scripted above.
        lumicast.Prepare();
    }

    void ServeMedia(FixtureAnswer answer) { web.Script("media.lumicast.tv", "/recorded/80312.flv", std::move(answer)); }
    // One look-up is one call here, which makes the count a measure of what is reused.
    std::size_t GatewayCalls() const { return web.Requests("/gateway.php").size(); }

    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    TLumicastDownloader lumicast;
};

TEST_F(LumicastDownloaderTest, TheDescriptionNeedsNoLookUp) {
    EXPECT_EQ(lumicast.GetDescription().Text(), L"LUMICAST録画済み動画");
    TLumicastDownloader refused;
    // An address the site's registered pattern doesn't take, because of https; the fixed
    // description and IsLive must answer even so.
    refused.Url = "https://www.lumicast.tv/recorded/80312";
    refused.Prepare();
    EXPECT_EQ(refused.GetDescription().Text(), L"LUMICAST録画済み動画");
    EXPECT_FALSE(refused.IsLive());
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(LumicastDownloaderTest, TitleExtensionAndDownloadShareOneLookUpUntilThePrepare) {
    EXPECT_EQ(lumicast.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(lumicast.GetExtension().Text(), L".flv");
    TMemoryStream media;
    EXPECT_TRUE(lumicast.DownloadMovie(&media, nullptr));
    EXPECT_EQ(media.GetSize(), 200000);
    // Three queries, one call: the HEAD for the extension and the media itself go to the media
    // host and are not counted here.
    EXPECT_EQ(GatewayCalls(), 1u);

    lumicast.Prepare();
    EXPECT_EQ(GatewayCalls(), 1u) << "Prepare asks nobody";
    EXPECT_EQ(lumicast.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(GatewayCalls(), 2u);
    EXPECT_EQ(lumicast.FlvUrl, kFlvUrl);
    EXPECT_EQ(lumicast.ThumbnailUrl, kThumbnailUrl);
}

TEST_F(LumicastDownloaderTest, TheTitleArrivesDecodedFromUtf8) {
    for (const auto& [utf8, title] :
         {std::pair<std::string, std::wstring>{"港 \xF0\x9F\x8C\x8A Harbor", L"港 \U0001F30A Harbor"},
          std::pair<std::string, std::wstring>{"", L""}}) {
        // The new answer stays unseen until the Prepare below ends the use of the earlier title.
        // The four bytes F0 9F 8C 8A are the single character U+1F30A.
        ServeRecordedVideo(web, GetVideoAnswer(GetVideoResult(kFlvUrl, utf8)));
        lumicast.Prepare();
        EXPECT_EQ(lumicast.GetTitle().Text(), title);
    }
}

TEST_F(LumicastDownloaderTest, TheExtensionComesFromTheMediasContentType) {
    struct Case {
        const char* contentType;
        const wchar_t* extension;
    };
    for (const Case& c : {Case{"video/mp4", L".mp4"}, Case{"video/x-flv", L".flv"},
                          Case{"application/octet-stream", L".flv"}, Case{"", L".flv"}}) {
        ServeMedia(FixtureAnswer::Text("", 200, c.contentType));
        // Of these types only video/mp4 changes the result; the others, and an empty one, give
        // .flv. The type is asked for at each call, so no Prepare is needed between the rounds.
        EXPECT_EQ(lumicast.GetExtension().Text(), c.extension) << c.contentType;
    }
    // Whatever the status.
    ServeMedia(FixtureAnswer::Text("", 404, "video/mp4"));
    EXPECT_EQ(lumicast.GetExtension().Text(), L".mp4");
    const auto heads = web.Requests("/recorded/80312.flv");
    // Four rounds and the 404 make five; the check also guards the index below.
    ASSERT_EQ(heads.size(), 5u);
    EXPECT_EQ(heads[0].method, "HEAD");
    EXPECT_FALSE(heads[0].HasHeader("Referer"));

    // The look-up succeeds but its answer has no media address, so .flv comes as the default
    // without a HEAD.
    ServeRecordedVideo(web, GetVideoAnswer(MakeObject({{"moduleConfig", MakeObject({{"meta", MakeObject({})}})}})));
    lumicast.Prepare();
    EXPECT_EQ(lumicast.GetExtension().Text(), L".flv");
    EXPECT_EQ(lumicast.FlvUrl, "");
    EXPECT_EQ(web.Requests("/recorded/80312.flv").size(), 5u) << "no media address, no request";
}

TEST_F(LumicastDownloaderTest, TheThumbnailCountsOnlyWithStatus200) {
    TMemoryStream picture;
    EXPECT_TRUE(lumicast.DownloadThumbnail(&picture));
    EXPECT_EQ(std::string(static_cast<const char*>(picture.Memory()), picture.GetSize()), "\xFF\xD8jpeg");
    EXPECT_FALSE(web.Requests("/thumbnail/80312.jpg").at(0).HasHeader("Referer"));

    web.Script("img.lumicast.tv", "/thumbnail/80312.jpg", FixtureAnswer::Text("Not Found", 404, "text/plain"));
    TMemoryStream missing;
    EXPECT_FALSE(lumicast.DownloadThumbnail(&missing));
    // Nine is the length of Not Found: the caller must go by the returned value and not by what
    // the stream holds.
    EXPECT_EQ(missing.GetSize(), 9) << "the answer's body was written all the same";

    // Emptied by hand while the look-up still counts as done, so nothing fills it in again.
    lumicast.ThumbnailUrl.clear();
    TMemoryStream none;
    EXPECT_FALSE(lumicast.DownloadThumbnail(&none));
    EXPECT_EQ(web.Requests("/thumbnail/80312.jpg").size(), 2u) << "no thumbnail address, no request";
    EXPECT_EQ(GatewayCalls(), 1u);
}

TEST_F(LumicastDownloaderTest, TheMediaIsDownloadedWithProgressAndItsStatusChecked) {
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    lumicast.OnProgress = [&](std::int64_t position, std::int64_t total) { progress.emplace_back(position, total); };
    TMemoryStream media;
    std::wstring note = L"untouched";
    EXPECT_TRUE(lumicast.DownloadMovie(&media, &note));
    EXPECT_EQ(note, L"untouched");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{200000}, std::int64_t{200000}));
    EXPECT_FALSE(lumicast.Http.OnProgress) << "the client's progress event is taken back";
    EXPECT_FALSE(web.Requests("/recorded/80312.flv").at(0).HasHeader("Referer"));

    ServeMedia(FixtureAnswer::Text("gone", 404, "text/plain"));
    TMemoryStream gone;
    // Unlike a thumbnail, media answered with 404 is an error, and its message is the status code
    // and its text.
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { lumicast.DownloadMovie(&gone, nullptr); }), "404 Not Found");
}

TEST_F(LumicastDownloaderTest, ARefusedLookUpIsAskedAgainByTheNextQuery) {
    web.Script("gateway.lumicast.tv", "/gateway.php", FixtureAnswer::Text("", 500));
    TMemoryStream stream;
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { lumicast.GetTitle(); }), kLookUpFailed);
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { lumicast.GetExtension(); }), kLookUpFailed);
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { lumicast.DownloadThumbnail(&stream); }), kLookUpFailed);
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { lumicast.DownloadMovie(&stream, nullptr); }), kLookUpFailed);
    // Four queries, four calls: a failure is not kept as an answer, and the later success needs no
    // new Prepare.
    EXPECT_EQ(GatewayCalls(), 4u);
    EXPECT_TRUE(lumicast.NeedsFetch);

    ServeRecordedVideo(web);
    EXPECT_EQ(lumicast.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(GatewayCalls(), 5u);
}

TEST_F(LumicastDownloaderTest, ARecordedPageWithoutDigitsGoesToThisSiteAndIsRefusedByTheLibrary) {
    TSiteRegistrations sites;
    TDownloaderManagerReference registry;
    const std::unique_ptr<TSiteDownloader> downloader =
        registry->CreateDownloader("http://www.lumicast.tv/recorded/abc");
    // The registry's pattern asks only for something behind /recorded/, so abc gets this far; the
    // refusal comes at the look-up, before any request is sent.
    ASSERT_TRUE(dynamic_cast<TLumicastDownloader*>(downloader.get()));
    downloader->Url = "http://www.lumicast.tv/recorded/abc";
    downloader->Prepare();
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { downloader->GetTitle(); }), kLookUpFailed);
    EXPECT_TRUE(web.Requests().empty());
}

}  // namespace
