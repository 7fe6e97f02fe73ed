/*
 * Runs NicoLogin and TNicoDownloader against a scripted web server and checks both their results
 * and the requests that reached the server. A downloader gets its Url, then Prepare settles the id
 * with a HEAD request. The information, thumbnail and media calls after that make their own
 * requests when they first need them. Separate HTTP clients share one cookie store, and through it
 * the log-in and the watch page open the way to getflv and the media host. The last test needs no
 * server: it compares the scan for embedded players with a regular expression.
 */
#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include "app/sites/NicoDownloader.h"
#include "platform/http/CookieStore.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"

namespace {

using namespace nicotest;

// Raised when the getflv answer names no media address, which is what a request without the log-in
// cookie gets here.
constexpr const char* kFlvMissing =
    "ダウンロードファイルの情報を取得できません。\nニコニコ動画にログインしていない場合はログインして下さい。";

// The fixture site of tests/app/sites/NicoSite.h on the fixture web server.
class NicoSiteTest : public ::testing::Test {
protected:
    // The whole site is scripted before a test body runs. A test that scripts the same host and
    // path again replaces that answer for its later requests.
    explicit NicoSiteTest(const Video& video = {}) { ServeNicoSite(web, video); }

    // A downloader prepared for `url`.
    void PrepareFor(const std::string& url) {
        // Url has to be set first: Prepare sends its HEAD there and may then overwrite Url with
        // the target of a redirect.
        nico.Url = url;
        nico.Prepare();
    }

    FreshCookieStore cookies;
    FixtureWebServer web;
    // Built from web.Routes(), so web must be declared above it. Members are destroyed in reverse
    // order, which ends the routes before the server they lead to.
    HostOverrideScope routes{web.Routes()};
    TNicoDownloader nico;
};

using NicoLoginTest = NicoSiteTest;

TEST_F(NicoLoginTest, TheFormIsPostedOverHttpsWithTheAccountAsWritten) {
    NicoLogin(kMail, kPassword);
    const auto posts = web.Requests("/secure/login");
    ASSERT_EQ(posts.size(), 1u);
    const FixtureRequest& post = posts[0];
    EXPECT_EQ(post.scheme, "https");
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.host, "secure.nicovideo.jp");
    EXPECT_EQ(post.target, "/secure/login?site=niconico");
    // The password a&b+c% stands unencoded in the body. The scripted form compares the whole body,
    // so an encoded password would be answered with the refusal page.
    EXPECT_EQ(post.body, "next_url=&mail=harbor@example.test&password=a&b+c%");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(web.Requests().size(), 1u) << "the redirect to http is not followed after a POST";
}

TEST_F(NicoLoginTest, OnlyTheRefusalTextIsARefusal) {
    // The wrong password makes the body differ from the expected one, so the server sends its form
    // page, whose text is recognised as the refusal.
    EXPECT_EQ(MessageOf<ELoginError>([] { NicoLogin(kMail, "wrong"); }), "ニコニコ動画にログインできません。");
    // Whatever its status, an answer without the text counts as a log-in.
    web.Script("secure.nicovideo.jp", "/secure/login", FixtureAnswer::Text("<p>メンテナンス中です</p>", 500));
    EXPECT_NO_THROW(NicoLogin(kMail, "wrong"));
    web.Script("secure.nicovideo.jp", "/secure/login",
               FixtureAnswer::Text(ReadFixture("web/secure.nicovideo.jp/secure/login"), 503));
    // Even the right account is refused here, because the scripted answer holds the refusal text;
    // the 503 plays no part.
    EXPECT_THROW(NicoLogin(kMail, kPassword), ELoginError);
}

TEST(NicoLoginWithoutSiteTest, AnUnresolvableHostIsAnHttpError) {
    FreshCookieStore cookies;
    // An empty set of routes leaves the host without an address, so the connection itself fails
    // and no answer text is ever examined.
    HostOverrideScope routes({});
    EXPECT_EQ(MessageOf<EHttpError>([] { NicoLogin(kMail, kPassword); }),
              "'secure.nicovideo.jp' に接続できません。(6)");
}

TEST_F(NicoLoginTest, AnotherClientThenCarriesTheLogInCookieAndTheSitesHostsFindIt) {
    NicoLogin(kMail, kPassword);
    const std::string session = std::string("user_session=") + kSessionValue;
    // A new client that took no part in the log-in, so the cookie it sends can only come from the
    // shared store.
    THttp other;
    other.Get("http://www.nicovideo.jp/api/getthumbinfo/sm9");
    const auto requests = web.Requests("/api/getthumbinfo/sm9");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].Header("Cookie").find(session), std::string::npos);

    // The lookup gives the whole name=value pair. The cookie was set for .nicovideo.jp, so www and
    // live both match it, while example.test gets nullopt.
    EXPECT_EQ(platform::FindRequestCookie(kWatchUrl, "user_session"), session);
    EXPECT_EQ(platform::FindRequestCookie(kLiveUrl, "user_session"), session);
    EXPECT_EQ(platform::FindRequestCookie("http://www.example.test/", "user_session"), std::nullopt);
}

TEST_F(NicoSiteTest, ARedirectOfTheWatchPageGivesTheIdOfItsTarget) {
    struct Case {
        int status;
        std::string url;  // after Prepare
        const char* id;
    };
    const std::string moved = "http://www.nicovideo.jp/watch/sm10";
    const std::string original = "http://www.nicovideo.jp/watch/so20";
    // Statuses 301, 302, 303 and 307 move Url to the target, so so20 becomes sm10. The others keep
    // so20, although their answers are built with the same target address.
    for (const Case& c :
         {Case{301, moved, "sm10"}, Case{302, moved, "sm10"}, Case{303, moved, "sm10"}, Case{307, moved, "sm10"},
          Case{304, original, "so20"}, Case{308, original, "so20"}, Case{200, original, "so20"}}) {
        // A relative address, made absolute against the page.
        web.Script("www.nicovideo.jp", "/watch/so20", FixtureAnswer::Redirect(c.status, "/watch/sm10"));
        // A new downloader for each status, so that an id left from the previous round cannot
        // satisfy the check.
        TNicoDownloader redirected;
        redirected.Url = original;
        redirected.Prepare();
        EXPECT_EQ(redirected.Url, c.url) << c.status;
        EXPECT_EQ(redirected.VideoId, c.id) << c.status;
    }
    // The target of the redirect is never requested: its address alone gives the id, and each
    // round costs a single HEAD.
    for (const FixtureRequest& r : web.Requests()) EXPECT_EQ(r.method + " " + r.path, "HEAD /watch/so20");

    // A numeric thread id becomes sm9 in the same way, through the 302 that the fixture site sends
    // for that page.
    PrepareFor(kThreadWatchUrl);
    EXPECT_EQ(nico.Url, kWatchUrl);
    EXPECT_EQ(nico.VideoId, "sm9");
}

TEST_F(NicoSiteTest, TheIdIsThePathAfterWatch) {
    struct Case {
        const char* path;
        const char* id;
        const char* prefix;
    };
    // The id runs from after /watch/ to the first ? or #, so a trailing slash or further path
    // stays in it: /x/watch/so20/y gives so20/y. In these cases the prefix is the first two
    // characters of the id, and the one-character id 1 is its own prefix.
    for (const Case& c : {Case{"/watch/sm9?x=1", "sm9", "sm"}, Case{"/watch/sm9/", "sm9/", "sm"},
                          Case{"/watch/nm2049295#top", "nm2049295", "nm"}, Case{"/watch/1", "1", "1"},
                          Case{"/x/watch/so20/y", "so20/y", "so"}}) {
        PrepareFor(std::string("http://www.nicovideo.jp") + c.path);
        EXPECT_EQ(nico.VideoId, c.id) << c.path;
        EXPECT_EQ(nico.VideoIdPrefix, c.prefix) << c.path;
    }
    // The first two leave an empty id, since the query is cut off before the id is read; the third
    // has no /watch/ at all. The downloader still holds the id of the loop above, which must not
    // stand in for the missing one.
    for (const char* path : {"/watch/", "/watch/?v=sm9", "/mylist/sm9"}) {
        nico.Url = std::string("http://www.nicovideo.jp") + path;
        EXPECT_EQ(MessageOf<ESiteDownloader>([this] { nico.Prepare(); }), "VideoIDを識別できません。") << path;
    }
}

TEST(NicoDownloaderWithoutSiteTest, AFailedHeadLeavesPrepare) {
    FreshCookieStore cookies;
    HostOverrideScope routes({});
    TNicoDownloader nico;
    nico.Url = kWatchUrl;
    // The connection error comes out as EHttpError, not as the site's ESiteDownloader, so callers
    // of Prepare have to expect both.
    EXPECT_EQ(MessageOf<EHttpError>([&] { nico.Prepare(); }), "'www.nicovideo.jp' に接続できません。");
}

TEST_F(NicoSiteTest, TitleAndDescriptionComeFromOneInformationRequest) {
    PrepareFor(kWatchUrl);
    EXPECT_EQ(nico.GetTitle().Text(), L"夜の港と灯台");
    // GetTitle has already fetched the information, so this call is served from the kept answer
    // and the request count below stays at one.
    EXPECT_EQ(nico.GetDescription().Text(),
              L"URL: http://www.nicovideo.jp/watch/sm9\r\n"
              L"再生: 1205633\r\n"
              L"コメント: 4521\r\n"
              L"マイリスト: 203\r\n"
              L"投稿日時: 2007-03-06T00:33:00+09:00\r\n"
              L"\r\n"
              L"灯台の光が港の夜を照らします。");
    const auto requests = web.Requests("/api/getthumbinfo/sm9");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Referer"), kWatchUrl);
    EXPECT_FALSE(nico.IsLive());

    // A new Prepare forgets the information.
    PrepareFor(kWatchUrl);
    // The address is the same as before, yet the count rises to two: Prepare drops the kept answer
    // even when Url does not change.
    nico.GetTitle();
    EXPECT_EQ(web.Requests("/api/getthumbinfo/sm9").size(), 2u);
}

TEST_F(NicoSiteTest, MissingCountersKeepTheirLabels) {
    web.Script(
        "www.nicovideo.jp", "/api/getthumbinfo/sm9",
        FixtureAnswer::Text("<r status='ok'><thumb><description>説明だけ</description></thumb></r>", 200, "text/xml"));
    PrepareFor(kWatchUrl);
    EXPECT_EQ(nico.GetTitle().Text(), L"");
    // The URL line is empty although Url is set, so its value comes from the answer and not from
    // the downloader.
    EXPECT_EQ(nico.GetDescription().Text(),
              L"URL: \r\n再生: \r\nコメント: \r\nマイリスト: \r\n投稿日時: \r\n\r\n説明だけ");
}

TEST_F(NicoSiteTest, OnlyAnOkStatusInAnyCaseIsAccepted) {
    struct Case {
        const char* answer;
        bool accepted;
    };
    // The status is compared without regard to case. A missing or empty status is refused like
    // fail, even when a title is present, as in the fourth case.
    for (const Case& c : {Case{"<r status='OK'><thumb><title>t</title></thumb></r>", true},
                          Case{"<r status='oK'><thumb><title>t</title></thumb></r>", true},
                          Case{"<r status='fail'><error><code>DELETED</code></error></r>", false},
                          Case{"<r><thumb><title>t</title></thumb></r>", false}, Case{"<r status=''/>", false}}) {
        web.Script("www.nicovideo.jp", "/api/getthumbinfo/sm9", FixtureAnswer::Text(c.answer, 200, "text/xml"));
        TNicoDownloader nico;
        nico.Url = kWatchUrl;
        nico.Prepare();
        if (c.accepted) {
            EXPECT_EQ(nico.GetTitle().Text(), L"t") << c.answer;
        } else {
            EXPECT_EQ(MessageOf<ESiteDownloader>([&] { nico.GetTitle(); }), "動画情報を取得できません。") << c.answer;
        }
    }
}

TEST_F(NicoSiteTest, AnAnswerThatIsNoXmlRaisesTheParsersMessage) {
    web.Script("www.nicovideo.jp", "/api/getthumbinfo/sm9", FixtureAnswer::Text("<html><body>503</body>", 503));
    PrepareFor(kWatchUrl);
    // ESiteDownloader has its own handler ahead of the general one, so the site's error fails the
    // test outright instead of reaching the message comparison. The expected text names the html
    // element left open; the status 503 does not appear in it.
    try {
        nico.GetTitle();
        FAIL() << "no error";
    } catch (const ESiteDownloader&) {
        FAIL() << "not the site's error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Premature end of data in tag html line 1");
    }
}

TEST_F(NicoSiteTest, TheThumbnailIsFetchedWithThePageAsReferrer) {
    PrepareFor(kWatchUrl);
    TMemoryStream picture;
    // Nothing has asked for the information yet, so this call has to fetch it first to learn the
    // picture's address.
    EXPECT_TRUE(nico.DownloadThumbnail(&picture));
    EXPECT_EQ(Bytes(picture), ReadFixture("web/tn.nicovideo.jp/smile"));
    const auto requests = web.Requests("/smile");
    ASSERT_EQ(requests.size(), 1u);
    // The media host serves a path /smile as well, so the host is what shows that this was the
    // picture.
    EXPECT_EQ(requests[0].host, "tn.nicovideo.jp");
    EXPECT_EQ(requests[0].query, "i=9");
    EXPECT_EQ(requests[0].Header("Referer"), kWatchUrl);

    // Whatever the server answers is what the page shows.
    web.Script("tn.nicovideo.jp", "/smile", FixtureAnswer::Text("Not Found", 404, "text/plain"));
    TMemoryStream missing;
    // A 404 still counts as success and its body lands in the stream, so true does not promise
    // picture data.
    EXPECT_TRUE(nico.DownloadThumbnail(&missing));
    EXPECT_EQ(Bytes(missing), "Not Found");
}

TEST_F(NicoSiteTest, NoThumbnailAddressMeansNoPictureAndNoRequest) {
    web.Script("www.nicovideo.jp", "/api/getthumbinfo/sm9",
               FixtureAnswer::Text("<r status='ok'><thumb><thumbnail_url/></thumb></r>", 200, "text/xml"));
    PrepareFor(kWatchUrl);
    TMemoryStream picture;
    // The empty thumbnail_url element ends the call with false before anything is written to the
    // stream.
    EXPECT_FALSE(nico.DownloadThumbnail(&picture));
    EXPECT_EQ(picture.GetSize(), 0);
    EXPECT_TRUE(web.Requests("/smile").empty());
}

TEST_F(NicoSiteTest, WithAnAccountTheDownloaderLogsInBeforeAskingForTheMedia) {
    PrepareFor(kWatchUrl);
    nico.SetAccount(kMail, kPassword);
    EXPECT_EQ(nico.GetExtension().Text(), L".flv");
    // The order matters: getflv names the media only to a request with the log-in cookie. The GET
    // of the watch page is needed besides the HEAD, because only the GET sets the history cookie
    // that the media host demands.
    EXPECT_EQ(RequestLines(web),
              (std::vector<std::string>{"HEAD www.nicovideo.jp /watch/sm9", "POST secure.nicovideo.jp /secure/login",
                                        "GET www.nicovideo.jp /watch/sm9", "GET www.nicovideo.jp /api/getflv"}));
    EXPECT_EQ(web.Requests("/api/getflv")[0].query, "v=sm9&as3=1");
    // The address arrives percent-encoded in the url field of the answer and is kept here in
    // decoded form.
    EXPECT_EQ(nico.MediaUrl, "http://smile-com42.nicovideo.jp/smile?v=9.0468");

    // Known now: no more requests.
    TMemoryStream media;
    EXPECT_TRUE(nico.DownloadMovie(&media, nullptr));
    // Four requests came before; the fifth is the media itself. Log-in, watch page and getflv are
    // not repeated.
    EXPECT_EQ(web.Requests().size(), 5u);
}

TEST_F(NicoSiteTest, AnAccountWithoutPasswordSendsNoLogIn) {
    PrepareFor(kWatchUrl);
    nico.SetAccount(kMail, "");
    // With an empty password the account is passed over, so getflv is asked without the cookie and
    // fails as for a visitor who is not logged in.
    EXPECT_EQ(MessageOf<ESiteDownloader>([this] { nico.GetExtension(); }), kFlvMissing);
    EXPECT_TRUE(web.Requests("/secure/login").empty());
}

TEST_F(NicoSiteTest, WithoutTheLogInCookieTheMediaIsNotNamedAndALaterCallAsksAgain) {
    PrepareFor(kWatchUrl);
    EXPECT_EQ(MessageOf<ESiteDownloader>([this] { nico.GetExtension(); }), kFlvMissing);
    // The raw answer is kept even though it names no media, and it does not keep a later call from
    // asking again.
    EXPECT_EQ(nico.FlvInfo, "closed=1&done=true");
    EXPECT_EQ(web.Requests("/api/getflv").size(), 1u);

    nico.SetAccount(kMail, "wrong");
    TMemoryStream media;
    EXPECT_EQ(MessageOf<ELoginError>([&] { nico.DownloadMovie(&media, nullptr); }),
              "ニコニコ動画にログインできません。");
    EXPECT_EQ(web.Requests("/api/getflv").size(), 1u) << "no request after a refused log-in";

    nico.SetAccount(kMail, kPassword);
    EXPECT_TRUE(nico.DownloadMovie(&media, nullptr));
    // One POST for the wrong password and one for the right one. The two getflv requests are the
    // one before any account was set and the one after the accepted log-in.
    EXPECT_EQ(web.Requests("/secure/login").size(), 2u);
    EXPECT_EQ(web.Requests("/api/getflv").size(), 2u);
    EXPECT_EQ(media.GetSize(), 120000);
}

TEST_F(NicoSiteTest, TheMediaComesWithThePlayerAsReferrerAndItsProgress) {
    PrepareFor(kWatchUrl);
    nico.SetAccount(kMail, kPassword);
    // The title first, as the movie downloader thread asks.
    EXPECT_EQ(nico.GetTitle().Text(), L"夜の港と灯台");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    // Receives the bytes done and the total; the last call must report both as 120000, the full
    // length of the media.
    nico.OnProgress = [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
    TMemoryStream media;
    std::wstring note = L"untouched";
    EXPECT_TRUE(nico.DownloadMovie(&media, &note));
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 120000
    // characters.
    EXPECT_TRUE(Bytes(media) == std::string(120000, 'n'));
    // The address does not end in low, so there is no economy note and the caller's string is left
    // as it was, not cleared.
    EXPECT_EQ(note, L"untouched");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{120000}, std::int64_t{120000}));
    const auto requests = web.Requests("/smile");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, kMediaHost);
    EXPECT_EQ(requests[0].Header("Referer"), kPlayerUrl);
    // Prepare's HEAD is the first request for this path; back() picks the later GET made on the
    // way to the media.
    EXPECT_EQ(web.Requests("/watch/sm9").back().Header("Referer"), kWatchUrl)
        << "the watch page keeps the referrer the information request set";
}

TEST_F(NicoSiteTest, ARefusedMediaRequestRaisesItsStatus) {
    web.Script(kMediaHost, "/smile", FixtureAnswer::Text("Forbidden", 403, "text/plain"));
    PrepareFor(kWatchUrl);
    // Without the account the call would already stop at getflv with the missing-information
    // message and never reach the 403.
    nico.SetAccount(kMail, kPassword);
    TMemoryStream media;
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { nico.DownloadMovie(&media, nullptr); }), "403 Forbidden");
}

// The media address of the getflv answer decides the extension and the economy note.
struct MediaCase {
    // The address as getflv names it once decoded; the fixture site encodes it into its answer.
    const char* mediaUrl;
    // Matters when the address has none of the known query names, as the prefix of the video id
    // then decides the extension.
    const char* watchUrl;
    const wchar_t* extension;
    const wchar_t* note;
};

class NicoMediaTest : public NicoSiteTest, public ::testing::WithParamInterface<MediaCase> {
protected:
    // GetParam is static and its value is set before the fixture is constructed, so it can be used
    // for the base class. The short body keeps the downloads small.
    NicoMediaTest() : NicoSiteTest(Video{GetParam().mediaUrl, "media"}) {}
};

TEST_P(NicoMediaTest, TheAddressGivesExtensionAndNote) {
    const MediaCase& c = GetParam();
    // The fixture site scripts no page for this video. It has to set the history cookie as the
    // page of sm9 does, or the media host would answer 403.
    web.Script(
        "www.nicovideo.jp", "/watch/nm2049295",
        FixtureAnswer::Text("").With("Set-Cookie", std::string(kHistoryCookie) + "; Domain=.nicovideo.jp; Path=/"));
    // The downloader gets no account here: the session cookie left in the shared store is enough
    // for getflv.
    NicoLogin(kMail, kPassword);
    PrepareFor(c.watchUrl);
    EXPECT_EQ(nico.GetExtension().Text(), c.extension);
    TMemoryStream media;
    std::wstring note;
    EXPECT_TRUE(nico.DownloadMovie(&media, &note));
    EXPECT_EQ(note, c.note);
    // Without a note holder the download still runs.
    TMemoryStream again;
    EXPECT_TRUE(nico.DownloadMovie(&again, nullptr));
    EXPECT_EQ(Bytes(again), "media");
}

// The first query name decides: m gives .mp4, s gives .swf and v gives .flv, so m=9.0468&v=1 is
// still .mp4. With the unknown name x, the nm video gives .swf and sm9 gives .flv. An address
// ending in low adds the economy note without changing the extension.
INSTANTIATE_TEST_SUITE_P(
    MediaAddresses, NicoMediaTest,
    ::testing::Values(MediaCase{"http://smile-com42.nicovideo.jp/smile?m=9.0468", kWatchUrl, L".mp4", L""},
                      MediaCase{"http://smile-com42.nicovideo.jp/smile?s=9.0468", kWatchUrl, L".swf", L""},
                      MediaCase{"http://smile-com42.nicovideo.jp/smile?v=9.0468", kWatchUrl, L".flv", L""},
                      MediaCase{"http://smile-com42.nicovideo.jp/smile?m=9.0468&v=1", kWatchUrl, L".mp4", L""},
                      MediaCase{"http://smile-com42.nicovideo.jp/smile?x=9.0468",
                                "http://www.nicovideo.jp/watch/nm2049295", L".swf", L""},
                      MediaCase{"http://smile-com42.nicovideo.jp/smile?x=9.0468", kWatchUrl, L".flv", L""},
                      MediaCase{"http://smile-com42.nicovideo.jp/smile?v=9.0468low", kWatchUrl, L".flv",
                                L"エコノミー"}));

// What the site's own pattern finds, for comparing the scan with it on ordinary pages.
std::vector<std::string> PatternFinds(const std::string& html) {
    // Before src the pattern cannot leave the tag, because [^<>] stops at its end. After the id,
    // .*? may run through later tags until it meets a quote.
    static const boost::regex pattern(
        "<script[^<>]*?src[[:space:]]*=[[:space:]]*\"http://ext\\.nicovideo\\.jp//?thumb_watch/"
        "([[:alnum:]]+).*?\"[^>]*>",
        boost::regex::icase);
    std::vector<std::string> urls;
    // The search resumes behind the previous match, so a tag swallowed by one match is not looked
    // at again. The default-constructed end marks the finish.
    for (boost::sregex_iterator it(html.begin(), html.end(), pattern), end; it != end; ++it) {
        urls.push_back("http://www.nicovideo.jp/watch/" + (*it)[1].str());
    }
    return urls;
}

TEST(NicoEmbedTest, EmbeddedPlayersAreFoundAsTheSitesPatternFindsThem) {
    struct Case {
        const char* name;
        std::string html;
        // Expected ids in page order, with repeats kept.
        std::vector<std::string> ids;
    };
    // In the case with a later quote, sm1 is followed by no quote of its own; the match runs on to
    // the one in class="x" and closes at that tag's >. The script tag of sm2 lies behind it and is
    // found separately.
    const std::vector<Case> cases{
        {"two players of one video",
         "<script type=\"text/javascript\" src=\"http://ext.nicovideo.jp/thumb_watch/sm9\"></script>\n<p>x</p>"
         "<script src=\"http://ext.nicovideo.jp/thumb_watch/sm9?w=490&h=307\"></script>",
         {"sm9", "sm9"}},
        {"capitals, blanks and a double slash",
         "<SCRIPT Type=\"text/javascript\" SRC = \"HTTP://EXT.NICOVIDEO.JP//THUMB_WATCH/nm2049295\" CHARSET=utf-8>",
         {"nm2049295"}},
        {"the id stops at the first other character",
         "<script src=\"http://ext.nicovideo.jp/thumb_watch/sm9_a\">",
         {"sm9"}},
        {"another host or path",
         "<script src=\"http://www.nicovideo.jp/thumb_watch/sm9\"></script>"
         "<script src=\"http://ext.nicovideo.jp/watch/sm9\"></script>",
         {}},
        {"src after an earlier src of the same tag",
         "<script data-src=\"x\" src=\"http://ext.nicovideo.jp/thumb_watch/sm1\"></script>",
         {"sm1"}},
        {"the address beyond the tag's end",
         "<script type=\"a\">src=\"http://ext.nicovideo.jp/thumb_watch/sm1\"</script>",
         {}},
        {"a quote after the id in a later tag ends the match there",
         "<script src=\"http://ext.nicovideo.jp/thumb_watch/sm1><p class=\"x\">"
         "<script src=\"http://ext.nicovideo.jp/thumb_watch/sm2\">",
         {"sm1", "sm2"}},
        {"no \">\" after the quote", "<script src=\"http://ext.nicovideo.jp/thumb_watch/sm1\"", {}},
        {"no quote after the id", "<script src=\"http://ext.nicovideo.jp/thumb_watch/sm1>", {}},
        {"single quotes are no quotes", "<script src='http://ext.nicovideo.jp/thumb_watch/sm1'>", {}},
        {"no id", "<script src=\"http://ext.nicovideo.jp/thumb_watch/\">", {}},
    };
    const boost::regex registration(TNicoDownloader::RegistrationPattern());
    for (const Case& c : cases) {
        // The list starts with an entry to show that the scan appends and leaves earlier addresses
        // in place.
        std::vector<std::string> urls{"http://already.test/"};
        TNicoDownloader().PickupEmbedMovies(urls, c.html);
        std::vector<std::string> expected{"http://already.test/"};
        for (const std::string& id : c.ids) expected.push_back("http://www.nicovideo.jp/watch/" + id);
        EXPECT_EQ(urls, expected) << c.name;
        const std::vector<std::string> found(urls.begin() + 1, urls.end());
        // The expected ids are checked against the pattern too, so a wrong entry in the table
        // cannot hide a difference between the two.
        EXPECT_EQ(found, PatternFinds(c.html)) << c.name;
        // regex_match demands that the whole address fits, so each address found is one that the
        // registration pattern accepts.
        for (const std::string& url : found) EXPECT_TRUE(boost::regex_match(url, registration)) << url;
    }
}

}  // namespace
