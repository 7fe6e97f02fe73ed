/*
 * Checks TYoutubeDownloader with and without a server. The tests without a fixture work on given
 * addresses, HTML and settings; those of YoutubeSiteTest let the downloader load the watch page
 * from a scripted server. There title, description and stream choice share one load of the page,
 * and the chosen stream's address is kept in MediaUrl for the HEAD and GET requests that follow. A
 * test calls ServeMedia before it asks for the extension or the movie, since both go to the media
 * host.
 */
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <thread>

#include "app/foundation/ConfigManager.h"
#include "app/sites/YoutubeDownloader.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/HostilePages.h"

namespace {

// The id behind "v=" comes back in the thumbnail's path, and the whole address as the referrer of
// stream and thumbnail requests.
const std::string kWatchUrl = "http://www.youtube.com/watch?v=Lh0use-_9Q";
const std::string kMediaHost = "v1.lscache1.c.youtube.com";
// What the fixture page's stream map gives for its hd720 mp4 stream (itag 22) and its large one.
const std::string kHd720Url =
    "http://v1.lscache1.c.youtube.com/videoplayback?sparams=id%2Cexpire%2Citag&expire=1300000000&id=2e8f1c&itag=22"
    "&signature=5A1B.C2D22";
// Differs from kHd720Url only in itag and signature, so the address alone tells which stream was
// chosen.
const std::string kLargeUrl =
    "http://v1.lscache1.c.youtube.com/videoplayback?sparams=id%2Cexpire%2Citag&expire=1300000000&id=2e8f1c&itag=35"
    "&signature=5A1B.C2D35";

// The id is widened character by character, which is right only for ASCII, as the ids here are.
std::wstring Prepared(const std::string& url) {
    TYoutubeDownloader youtube;
    youtube.Url = url;
    youtube.Prepare();
    return std::wstring(youtube.VideoId.begin(), youtube.VideoId.end());
}

TEST(YoutubeDownloaderTest, TheVideoIdIsTakenFromAQueryStartingWithV) {
    EXPECT_EQ(Prepared("http://www.youtube.com/watch?v=ab-c_D9&feature=related"), L"ab-c_D9");
    EXPECT_EQ(Prepared("https://jp.youtube.com/watch?v=Lh0use-_9Q#t=30"), L"Lh0use-_9Q");
    TYoutubeDownloader youtube;
    // Here "v=" follows another parameter, and the address is refused rather than searched
    // further.
    youtube.Url = "http://www.youtube.com/watch?feature=x&v=abc";
    // Prepare has to clear the page even when it throws, or texts of the former video could be
    // read under the new address.
    youtube.Page = "stale";
    try {
        youtube.Prepare();
        // FAIL returns from the test, so the check of Page below is reached only after the
        // expected exception.
        FAIL() << "no error";
    } catch (const ESiteDownloader& e) {
        EXPECT_EQ(e.Message, "VideoIDを識別できません。");
    }
    EXPECT_TRUE(youtube.Page.empty()) << "a page loaded before is discarded";
}

struct TextCase {
    const char* name;
    std::string page;
    std::wstring text;
};

// Each case's text as `query` reads it from the case's page.
void ExpectPageTexts(const std::vector<TextCase>& cases, WideString (TYoutubeDownloader::*query)()) {
    for (const TextCase& c : cases) {
        // A new downloader for each case, so nothing read from one page can answer for the next.
        // The page set by hand replaces the load; neither Url nor Prepare is needed.
        TYoutubeDownloader youtube;
        youtube.Page = c.page;
        EXPECT_EQ((youtube.*query)().Text(), c.text) << c.name;
    }
}

TEST(YoutubeDownloaderTest, TheTitleComesFromTheFirstPatternThatMatches) {
    // The patterns are tried in the order script, meta, title element, wherever they stand on the
    // page: in the first two cases the title element comes first and still loses.
    ExpectPageTexts(
        {
            {"the script's title first",
             "<title>YouTube - page</title><meta name=\"title\" content=\"meta\">\n'VIDEO_TITLE': '夜の港と灯台',",
             L"夜の港と灯台"},
            {"then the meta title", "<title>YouTube - page</title>\n<META NAME=\"title\" CONTENT=\"夜の港\">",
             L"夜の港"},
            {"then the title element, in any case", "<TITLE>YouTube - 夜の港</Title>", L"YouTube - 夜の港"},
            {"none", "<h1>夜の港</h1>", L""},
            {"blanks and line breaks around are removed, inner ones stay", "<title>\r\n  夜の 港\n灯台 \t\n</title>",
             L"夜の 港\n灯台"},
            {"an escaped quote stays as written", "'VIDEO_TITLE': 'It\\'s the harbour',", L"It\\'s the harbour"},
            {"entities stay as written", "<title>A &amp; B</title>", L"A &amp; B"},
        },
        &TYoutubeDownloader::GetTitle);
}

TEST(YoutubeDownloaderTest, TheDescriptionHasTheDateLineAndTheDescriptionLine) {
    // Each part found adds one line with its own CR LF, the date first even where the page has it
    // last. Blanks around the description are removed.
    ExpectPageTexts(
        {
            {"both",
             "<meta name=\"description\" content=\" 灯台です。 \"><span class=\"watch-video-date\">2009/03/01</span>",
             L"追加日: 2009/03/01\r\n灯台です。\r\n"},
            {"only the description", "<meta name=\"description\" content=\"灯台です。\">", L"灯台です。\r\n"},
            {"the date span in capitals", "<SPAN CLASS=\"watch-video-date\">2009/03/01</SPAN>",
             L"追加日: 2009/03/01\r\n"},
            {"the description meta in capitals does not match", "<META NAME=\"description\" CONTENT=\"灯台です。\">",
             L""},
            {"neither", "<p>灯台</p>", L""},
        },
        &TYoutubeDownloader::GetDescription);
}

TEST(YoutubeDownloaderTest, EveryEmbeddedPlayerBecomesAWatchPageOfTheRegistration) {
    // Only embed tags count, whatever attribute stands before "src": the param's N0tEmbed01 must
    // not turn up, nor the last tag, which has the right path on a foreign host.
    const std::string html =
        "<object width=\"425\"><param name=\"movie\" value=\"http://www.youtube.com/v/N0tEmbed01\"></param>"
        "<embed src=\"http://www.youtube.com/v/Lh0use-_9Q&hl=ja&fs=1\" type=\"application/x-shockwave-flash\" "
        "width=\"425\"></embed></object>\n"
        "<EMBED width=\"320\" SRC=\"http://jp.youtube.com/v/ab-c_D9\">"
        "<embed src=\"http://www.youtube.com/v/Lh0use-_9Q\">"
        "<embed src=\"http://www.example.test/v/Other00001\">";
    std::vector<std::string> urls{"http://already.test/"};
    // Results are added behind what the list holds, in page order. "Lh0use-_9Q&hl=ja&fs=1" is cut
    // at "&", the jp host becomes www, and a player embedded twice is listed twice.
    TYoutubeDownloader().PickupEmbedMovies(urls, html);
    const std::vector<std::string> expected{
        "http://already.test/",
        "http://www.youtube.com/watch?v=Lh0use-_9Q",
        "http://www.youtube.com/watch?v=ab-c_D9",
        "http://www.youtube.com/watch?v=Lh0use-_9Q",
    };
    EXPECT_EQ(urls, expected);
    const boost::regex registration(TYoutubeDownloader::RegistrationPattern());
    // Starts at 1 because entry 0 was in the list before the call and is no watch page.
    for (std::size_t i = 1; i < urls.size(); ++i) EXPECT_TRUE(boost::regex_match(urls[i], registration)) << urls[i];
}

TEST(YoutubeDownloaderTest, HostileMegabytePagesGiveNoTextsAndNoPlayers) {
    // A megabyte shows a search that backtracks by the square of the page; a sanitizer, which
    // checks what is done and not how often, sees a smaller one.
    const std::size_t bytes = AtTheCap(1000000);
    const auto repeat = [bytes](const std::string& piece) {
        std::string page;
        while (page.size() < bytes) page += piece;
        return page;
    };
    // Each piece opens a pattern that is never completed, so every copy is another start for a
    // search that must fail. At a full million bytes "<title>" stands there 142858 times; if each
    // start ran to the end of the page, the work would grow with the square of its size. In the
    // second piece the quote before the comma is escaped and does not end the string.
    const std::string pieces[] = {
        "'VIDEO_TITLE': 'x",
        "'video_title': '\\',",
        "<title>",
        "<meta name=\"title\" content=\"x",
        "<span class=\"watch-video-date\">x",
        "<meta name=\"description\" content=\"x",
        "<embed ",
        "<embed src=\"http://www.youtube.com/v/x",
    };
    for (const std::string& piece : pieces) {
        TYoutubeDownloader youtube;
        youtube.Page = repeat(piece);
        EXPECT_EQ(youtube.GetTitle().Text(), L"") << piece;
        EXPECT_EQ(youtube.GetDescription().Text(), L"") << piece;
        std::vector<std::string> urls;
        youtube.PickupEmbedMovies(urls, youtube.Page);
        EXPECT_TRUE(urls.empty()) << piece;
    }
}

TEST(YoutubeDownloaderTest, TheLastPlayerAddressOfAnEmbedTagCounts) {
    std::vector<std::string> urls;
    // A tag reaches to the next ">", so the first one takes in the second "<embed" and holds two
    // addresses, of which the last is used.
    TYoutubeDownloader().PickupEmbedMovies(
        urls,
        "<embed src=\"http://www.youtube.com/v/first\" <embed src=\"http://www.youtube.com/v/second\">"
        "<embed src=\"http://www.youtube.com/v/third\"");
    EXPECT_EQ(urls, std::vector<std::string>{"http://www.youtube.com/watch?v=second"}) << "the last tag is not closed";
}

TEST(YoutubeDownloaderTest, TheHighQualitySettingIsReadOnlyByLoadConfig) {
    TYoutubeDownloader youtube;
    EXPECT_FALSE(youtube.DownloadHQMovie);
    EXPECT_FALSE(youtube.IsLive());
    // True is tried first because a new downloader starts with false, so the value can only have
    // come from LoadConfig.
    GetConfigManager()->Config.Youtube.DownloadHQMovie = true;
    youtube.LoadConfig();
    EXPECT_TRUE(youtube.DownloadHQMovie);
    GetConfigManager()->Config.Youtube.DownloadHQMovie = false;
    youtube.LoadConfig();
    EXPECT_FALSE(youtube.DownloadHQMovie);
    // The configuration outlives this test; tests run later in the same process find the value
    // left here.
    GetConfigManager()->Config.Youtube.DownloadHQMovie = true;
}

// The fixture page of tests/fixtures/web/www.youtube.com and its media host.
class YoutubeSiteTest : public ::testing::Test {
protected:
    // The setting is given by hand, so the choice of stream does not depend on what other tests
    // left in the configuration.
    YoutubeSiteTest() {
        youtube.Url = kWatchUrl;
        youtube.DownloadHQMovie = true;
        youtube.Prepare();
    }

    // The path is scripted without a query, so it answers for either stream and for HEAD and GET
    // alike. A later call replaces the answer.
    void ServeMedia(FixtureAnswer answer) { web.Script(kMediaHost, "/videoplayback", std::move(answer)); }

    FreshCookieStore cookies;
    // Has to stand above routes, which is built from it.
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    TYoutubeDownloader youtube;
};

TEST_F(YoutubeSiteTest, TitleDescriptionAndStreamComeFromOneLoadOfThePage) {
    // An empty body is enough, since the extension is asked for with HEAD and read from the
    // content type.
    ServeMedia(FixtureAnswer::Text("", 200, "video/mp4"));
    EXPECT_EQ(youtube.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(youtube.GetDescription().Text(),
              L"追加日: 2009/03/01\r\n防波堤の先の灯台を、日没から一時間撮りました。\r\n");
    EXPECT_EQ(youtube.GetExtension().Text(), L".mp4");
    EXPECT_EQ(youtube.MediaUrl, kHd720Url) << "the mp4 hd720 stream over the webm one that stands first";
    EXPECT_EQ(web.Requests("/watch").size(), 1u);
}

TEST_F(YoutubeSiteTest, WithoutTheHighQualitySettingTheLargeStreamIsChosen) {
    // Changed after Prepare and still followed: the setting is read when the stream is chosen.
    youtube.DownloadHQMovie = false;
    ServeMedia(FixtureAnswer::Text("", 200, "video/x-flv"));
    EXPECT_EQ(youtube.GetExtension().Text(), L".flv");
    EXPECT_EQ(youtube.MediaUrl, kLargeUrl);
}

TEST_F(YoutubeSiteTest, TheExtensionComesFromAHeadRequestOfTheStream) {
    struct Case {
        const char* contentType;
        const wchar_t* extension;
    };
    // Only video/mp4 gives ".mp4" here. A general or empty type is no error but ends in ".flv".
    for (const Case& c : {Case{"video/mp4", L".mp4"}, Case{"video/x-flv; charset=binary", L".flv"},
                          Case{"application/octet-stream", L".flv"}, Case{"", L".flv"}}) {
        ServeMedia(FixtureAnswer::Text("", 200, c.contentType));
        EXPECT_EQ(youtube.GetExtension().Text(), c.extension) << c.contentType;
    }
    const auto heads = web.Requests("/videoplayback");
    // Four requests for four calls: the extension is asked for anew each time, while the stream's
    // address is kept. ASSERT ends the test before heads[0] could be read from an empty list.
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(heads[0].method, "HEAD");
    EXPECT_EQ(heads[0].Header("Referer"), kWatchUrl);
    EXPECT_EQ(web.Requests("/watch").size(), 1u) << "the stream is chosen once";
}

TEST_F(YoutubeSiteTest, TheStreamIsDownloadedWithProgressAndTheWatchPageAsReferrer) {
    const std::string media(300000, 'v');
    ServeMedia(FixtureAnswer::Text(media, 200, "video/mp4"));
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    youtube.OnProgress = [&](std::int64_t position, std::int64_t total) { progress.emplace_back(position, total); };
    TMemoryStream stream;
    // Filled beforehand to show that a successful download leaves the note alone.
    std::wstring note = L"untouched";
    EXPECT_TRUE(youtube.DownloadMovie(&stream, &note));
    EXPECT_EQ(stream.GetSize(), 300000);
    EXPECT_EQ(note, L"untouched");
    ASSERT_FALSE(progress.empty());
    // The first report has position 0 with the full size already known, and the last one reaches
    // that size. The steps between depend on how the data arrives and are not checked.
    EXPECT_EQ(progress.front(), std::make_pair(std::int64_t{0}, std::int64_t{300000}));
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{300000}, std::int64_t{300000}));
    const auto gets = web.Requests("/videoplayback");
    // The movie is fetched without a HEAD request before it.
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    // A request's target is path and query without the host, and the query has to go out exactly
    // as the stream map gave it.
    EXPECT_EQ(gets[0].target, kHd720Url.substr(kHd720Url.find("/videoplayback")));
    EXPECT_EQ(gets[0].Header("Referer"), kWatchUrl);
    EXPECT_FALSE(youtube.Http.OnProgress) << "the client's progress event is taken back";
}

TEST_F(YoutubeSiteTest, AStreamAnsweredWithAnErrorStatusFails) {
    ServeMedia(FixtureAnswer::Text("gone", 404, "text/plain"));
    TMemoryStream stream;
    try {
        youtube.DownloadMovie(&stream, nullptr);
        FAIL() << "no error";
    } catch (const ESiteDownloader& e) {
        EXPECT_EQ(e.Message, "404 Not Found");
    }
}

TEST_F(YoutubeSiteTest, ACancelFromAnotherThreadEndsTheTransferWithFalse) {
    // 100000 bytes in chunks of 1000 make 100 chunks; at 20 ms each the transfer lasts about two
    // seconds, which leaves the cancel time to take effect.
    FixtureAnswer slow = FixtureAnswer::Text(std::string(100000, 'v'), 200, "video/mp4");
    slow.chunk = 1000;
    slow.interval = std::chrono::milliseconds(20);
    ServeMedia(slow);
    youtube.OnProgress = [&](std::int64_t position, std::int64_t) {
        // Position 0 is passed over, so the cancel meets a transfer that already delivers data.
        // The thread is joined inside the callback: Cancel must return while the transfer stands
        // still here, and would deadlock if it waited for the transfer's end.
        if (position > 0) std::thread([this] { youtube.Cancel(); }).join();
    };
    TMemoryStream stream;
    // A cancel is reported by false, not by an exception, and the stream may already hold part of
    // the movie.
    EXPECT_FALSE(youtube.DownloadMovie(&stream, nullptr));
    EXPECT_LT(stream.GetSize(), 100000);
}

TEST_F(YoutubeSiteTest, TheThumbnailIsFetchedWhateverTheServerAnswers) {
    // The escape \xE0 ends at "j", which is no hexadecimal digit; a letter from a to f in its
    // place would be read as part of the number.
    web.Script("img.youtube.com", "/vi/Lh0use-_9Q/default.jpg",
               FixtureAnswer::Text("\xFF\xD8\xFF\xE0jpeg", 200, "image/jpeg"));
    TMemoryStream picture;
    EXPECT_TRUE(youtube.DownloadThumbnail(&picture));
    EXPECT_EQ(std::string(static_cast<const char*>(picture.Memory()), picture.GetSize()), "\xFF\xD8\xFF\xE0jpeg");
    const auto requests = web.Requests("/vi/Lh0use-_9Q/default.jpg");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "img.youtube.com");
    EXPECT_EQ(requests[0].Header("Referer"), kWatchUrl);

    // Unlike the movie, the thumbnail ignores the status: a 404 still gives true, and the 9 bytes
    // of "Not Found" land in the stream. A caller cannot conclude from true that it holds a
    // picture.
    web.Script("img.youtube.com", "/vi/Lh0use-_9Q/default.jpg", FixtureAnswer::Text("Not Found", 404, "text/plain"));
    TMemoryStream missing;
    EXPECT_TRUE(youtube.DownloadThumbnail(&missing));
    EXPECT_EQ(missing.GetSize(), 9);
}

}  // namespace
