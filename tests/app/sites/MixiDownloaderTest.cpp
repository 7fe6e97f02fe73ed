/*
 * Drives TMixiDownloader against a scripted mixi on a fixture web server, checking both what it
 * returns and which requests it sends. A test scripts the page, calls Prepare when an earlier page
 * has already been read, and then asks for the title, description, thumbnail or media. The first
 * such call fetches the page and later calls reuse it, so many checks count requests. A page
 * holding the log-in form leads to a POST to mixi.jp, and the reply decides whether the page is
 * read a second time. The pickup test at the end works on a plain string and sends no request.
 */
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <filesystem>

#include "app/sites/MixiDownloader.h"
#include "app/sites/SiteRegistrations.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/MixiSite.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace mixitest;

constexpr const char* kAccountNeeded = "ログイン情報が必要です。";

// The fixture mixi of tests/app/sites/MixiSite.h and a downloader prepared for its video.
class MixiDownloaderTest : public ::testing::Test {
protected:
    // Prepare fetches nothing yet: a test can still replace the page with ServePage after
    // construction and see a single GET for it. Url is set first because Prepare readies the
    // downloader for that page.
    MixiDownloaderTest() {
        ServeMixiSite(web);
        mixi.Url = kVideoUrl;
        mixi.Prepare();
    }

    // The video host answers every visitor with `page`.
    void ServePage(const std::string& page) {
        // This replaces the cookie-dependent answer that ServeMixiSite scripted for the same host
        // and path, so no log-in form appears unless `page` holds one.
        web.Script("video.mixi.jp", "/view_video.pl", FixtureAnswer::Text(page));
    }

    std::wstring DescriptionOf(const std::string& page) {
        // Prepare makes the downloader forget the page it kept. Without it, a loop over several
        // pages would go on describing the first one.
        ServePage(page);
        mixi.Prepare();
        return mixi.GetDescription().Text();
    }

    // The order of these members matters: the routes are taken from the running server, so `web`
    // comes before `routes`, and the downloader is destroyed before the things it talks to.
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    TMixiDownloader mixi;
};

TEST_F(MixiDownloaderTest, APageWithoutTheLogInFormIsReadOnceWithoutALogIn) {
    ServePage(ReadFixture("web/video.mixi.jp/view_video.pl"));
    // An account is set, yet no POST follows: the form in the page starts the log-in, not the
    // presence of an account.
    mixi.SetAccount(nicotest::kMail, nicotest::kPassword);
    EXPECT_EQ(mixi.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(mixi.GetExtension().Text(), L".flv");
    // The description comes from the page that GetTitle fetched, so the request list below still
    // holds one GET.
    mixi.GetDescription();
    EXPECT_EQ(RequestLines(web), std::vector<std::string>{"GET video.mixi.jp /view_video.pl"});
    EXPECT_EQ(web.Requests()[0].Header("Referer"), kVideoUrl);
}

TEST_F(MixiDownloaderTest, WithoutAnAccountTheFormIsStillPostedAndTheAccountAskedFor) {
    // The exception is caught by hand because its AccountKey is checked too; MessageOf hands back
    // just the message. Without the ADD_FAILURE, a call that throws nothing would pass unnoticed.
    try {
        mixi.GetTitle();
        ADD_FAILURE() << "no account, no page";
    } catch (const ESiteDownloaderAccountInformationNeeded& e) {
        EXPECT_EQ(e.AccountKey, "Mixi");
        EXPECT_EQ(e.Message, kAccountNeeded);
    }
    EXPECT_EQ(RequestLines(web),
              (std::vector<std::string>{"GET video.mixi.jp /view_video.pl", "POST mixi.jp /login.pl"}));
    const FixtureRequest post = web.Requests("/login.pl").at(0);
    EXPECT_EQ(post.scheme, "https");
    // With no account the fields are sent empty rather than left out.
    EXPECT_EQ(post.body, "next_url=/home.pl&email=&password=&sticky=1");
    EXPECT_EQ(post.Header("Referer"), kVideoUrl);
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");

    // Whatever the site answers: without a user name there is no page to read again.
    web.Script("mixi.jp", "/login.pl", FixtureAnswer::Text("<p>ようこそ</p>"));
    EXPECT_EQ(MessageOf<ESiteDownloaderAccountInformationNeeded>([this] { mixi.GetDescription(); }), kAccountNeeded);
    // The one page request is the GET made by GetTitle. GetDescription starts from the form page
    // already held, and neither log-in reply causes another read.
    EXPECT_EQ(web.Requests("/view_video.pl").size(), 1u);
}

TEST_F(MixiDownloaderTest, AnAcceptedLogInReadsThePageAgainWithItsCookie) {
    mixi.SetAccount(nicotest::kMail, nicotest::kPassword);
    EXPECT_EQ(mixi.GetTitle().Text(), L"夜の港と灯台");
    // The first GET carries no session cookie and gets the form, the POST brings the cookie, and
    // the second GET gets the video's page.
    EXPECT_EQ(RequestLines(web), (std::vector<std::string>{"GET video.mixi.jp /view_video.pl", "POST mixi.jp /login.pl",
                                                           "GET video.mixi.jp /view_video.pl"}));
    // "&" and "+" reach the site as written.
    EXPECT_EQ(web.Requests("/login.pl").at(0).body, nicotest::MixiLoginBody());
    // The body is also spelled out, so a change in the helper cannot hide a change in encoding.
    // Percent-encoding would turn "&" into "%26" and "+" into "%2B".
    EXPECT_EQ(web.Requests("/login.pl").at(0).body,
              "next_url=/home.pl&email=harbor@example.test&password=a&b+c%&sticky=1");
    EXPECT_NE(web.Requests("/view_video.pl").at(1).Header("Cookie").find(nicotest::kMixiSessionValue),
              std::string::npos);

    // The page is kept: the media needs no further page request.
    TMemoryStream media;
    // The fixture answers this media request with 403 unless it carries the session cookie, so
    // success also shows that the cookie goes along with the download.
    EXPECT_TRUE(mixi.DownloadMovie(&media, nullptr));
    EXPECT_EQ(Bytes(media), std::string(90000, 'x'));
    EXPECT_EQ(web.Requests("/view_video.pl").size(), 2u);
    EXPECT_EQ(web.Requests("/movies/48.flv").at(0).Header("Referer"), kVideoUrl);
}

TEST_F(MixiDownloaderTest, TheReplyAloneDecidesTheLogIn) {
    // Whatever its status, a reply without the form is a log-in: the page is read again.
    mixi.SetAccount(nicotest::kMail, "wrong");
    web.Script("mixi.jp", "/login.pl", FixtureAnswer::Text("<p>メンテナンス中</p>", 500));
    // This reply sets no cookie, so the second read brings the form again. The message is empty
    // here and kAccountNeeded in the refused case below, which tells the two outcomes apart.
    EXPECT_EQ(MessageOf<ESiteDownloaderAccountInformationNeeded>([this] { mixi.GetTitle(); }), "")
        << "the page (still the form) is read again, not tested again";
    EXPECT_EQ(web.Requests("/view_video.pl").size(), 2u);

    // A reply with the form again: the account is refused, and the page is not read again.
    nicotest::ServeMixiLogin(web);
    TMixiDownloader refused;
    refused.Url = kVideoUrl;
    refused.Prepare();
    refused.SetAccount(nicotest::kMail, "wrong");
    EXPECT_EQ(MessageOf<ESiteDownloaderAccountInformationNeeded>([&] { refused.GetTitle(); }), kAccountNeeded);
    // The counts run over both halves: two page reads before plus one here make 3, and one POST in
    // each half makes 2.
    EXPECT_EQ(web.Requests("/view_video.pl").size(), 3u);
    EXPECT_EQ(web.Requests("/login.pl").size(), 2u);
}

TEST_F(MixiDownloaderTest, TheSitesMarkLeavesTheTitle) {
    struct Case {
        const char* title;
        const wchar_t* expected;
    };
    // The mark is "[mixi]" with the space after it, removed once and wherever it stands. Thus
    // "[mixi] a [mixi] b" keeps its second mark, and "[mixi]夜の港", lacking the space, stays whole.
    for (const Case& c :
         {Case{"[mixi] 夜の港", L"夜の港"}, Case{"夜の[mixi] 港", L"夜の港"}, Case{"夜の港 [mixi] ", L"夜の港 "},
          Case{"[mixi] a [mixi] b", L"a [mixi] b"}, Case{"[mixi]夜の港", L"[mixi]夜の港"}, Case{"夜の港", L"夜の港"}}) {
        ServePage(std::string("<html><head><title>") + c.title + "</title></head></html>");
        mixi.Prepare();
        EXPECT_EQ(mixi.GetTitle().Text(), c.expected) << c.title;
    }
    // An empty title, one containing "<", an upper-case tag and a missing tag each give an empty
    // string, not an exception.
    for (const char* page : {"<title></title>", "<title>a<b</title>", "<TITLE>a</TITLE>", "no title"}) {
        ServePage(page);
        mixi.Prepare();
        EXPECT_EQ(mixi.GetTitle().Text(), L"") << page;
    }
}

TEST_F(MixiDownloaderTest, TheDescriptionGivesTimeDateAndBodyInThatOrder) {
    mixi.SetAccount(nicotest::kMail, nicotest::kPassword);
    EXPECT_EQ(mixi.GetDescription().Text(),
              L"再生時間: 03:25\r\n公開日時: 2010年06月12日 21:40\r\n\r\n灯台の光が\r\n港の夜を照らします。");

    // The label row and the opening of the row after it. Each case appends the body text and the
    // closing tags.
    const std::string bodyRows = "<tr>\n<td class=\"label\"><span class=\"bold\">説明</span></td>\n</tr>\n<tr> <td>";
    struct Case {
        std::string page;
        const wchar_t* expected;
    };
    // A part that is not found adds nothing, not even its label, while a body brings its own
    // leading line break. The body ends at a "</td>" followed by "</tr>", so
    // "a</td><td>b</td></tr>" yields "a</td><td>b". The span without the class "label" introduces
    // no body.
    for (const Case& c : {
             Case{bodyRows + "灯台</td> </tr>", L"\r\n灯台"},
             // Line feeds go, carriage returns stay, and each "<br />" is a line break.
             Case{bodyRows + "a<br />\nb\r\nc<br>d</td>\n</tr>", L"\r\na\r\nb\rc<br>d"},
             Case{bodyRows + "a</td><td>b</td></tr>", L"\r\na</td><td>b"},
             Case{"<tr><td><span>説明</span></td></tr><tr><td></td></tr>", L""},
             Case{"<td>a&nbsp;b</td>", L"公開日時: a b\r\n"},
             Case{"time:'1:02'", L"再生時間: 1:02\r\n"},
             Case{"time : '1:02' <td>a&nbsp;b</td>" + bodyRows + "c</td></tr>",
                  L"再生時間: 1:02\r\n公開日時: a b\r\n\r\nc"},
             Case{"time: '' <td>&nbsp;</td>", L""},
         }) {
        EXPECT_EQ(DescriptionOf(c.page), c.expected) << c.page;
    }
}

// The date found part by part is what the site's pattern finds.
TEST_F(MixiDownloaderTest, TheDateIsThePatternsFirstMatch) {
    // Both parts need at least one character and may hold neither "<" nor ">". In
    // "<td>a&nbsp;b&nbsp;c</td>" the lazy first group stops at "a" and the second takes
    // "b&nbsp;c". In "<td>&nbsp;a&nbsp;b</td>" the first group has to take "&nbsp;a".
    static const boost::regex pattern("<td[^>]*>([^<>]+?)&nbsp;([^<>]+?)</td>");
    for (const std::string page : {
             "<td>a&nbsp;b</td>",
             "<td class=\"date\">2010&nbsp;21:40</td>",
             "<td>&nbsp;a&nbsp;b</td>",
             "<td>a&nbsp;</td>",
             "<td>&nbsp;b</td>",
             "<td>a&nbsp;b&nbsp;c</td>",
             "<td>a&nbsp;&nbsp;</td>",
             "<td>a&nbsp;b</TD>",
             "<td>a&nbsp;b<br></td>",
             "<td>x&nbsp;<b>y</b></td><td>c&nbsp;d</td>",
             "<td x>y<td>a&nbsp;b</td>",
             "<tdx<td>a&nbsp;b</td>",
             "<td>a&nbsp;b>c</td><td>d&nbsp;e</td>",
             "<td>a&nbsp;b",
             "<td a&nbsp;b</td>",
             "<td>\na&nbsp;\nb\n</td>",
             "<td><td>a&nbsp;b</td>",
             "<td>a &nbsp; b</td> <td>c&nbsp;d</td>",
             "<TD>a&nbsp;b</td>",
         }) {
        boost::smatch match;
        // Stays empty when the pattern finds nothing, since a page without a date has no date
        // line.
        std::wstring expected;
        if (boost::regex_search(page, match, pattern)) {
            expected = L"公開日時: " + platform::Utf8ToWide(match[1].str()) + L" " +
                       platform::Utf8ToWide(match[2].str()) + L"\r\n";
        }
        EXPECT_EQ(DescriptionOf(page), expected) << page;
    }
}

TEST_F(MixiDownloaderTest, TheThumbnailIsThePagesJpg) {
    mixi.SetAccount(nicotest::kMail, nicotest::kPassword);
    TMemoryStream picture;
    EXPECT_TRUE(mixi.DownloadThumbnail(&picture));
    EXPECT_EQ(Bytes(picture), ReadFixture("web/video.mixi.jp/thumbs/48.jpg"));
    EXPECT_EQ(web.Requests("/thumbs/48.jpg").at(0).Header("Referer"), kVideoUrl);

    // Whatever the server answers.
    ServePage("thumb : 'http://video.mixi.jp/thumbs/none.jpg'");
    mixi.Prepare();
    TMemoryStream missing;
    // The status is not looked at: the 404's text is stored as the picture and the call still
    // returns true.
    EXPECT_TRUE(mixi.DownloadThumbnail(&missing));
    EXPECT_EQ(Bytes(missing), "Not Found");

    const std::size_t requests = web.Requests().size();
    // In turn: no space before the colon, another extension, an empty address and a missing
    // closing quote. Each returns false without asking for a picture.
    for (const char* page : {"thumb: 'a.jpg'", "thumb : 'a.png'", "thumb : ''", "thumb : 'a.jpg"}) {
        ServePage(page);
        mixi.Prepare();
        TMemoryStream none;
        EXPECT_FALSE(mixi.DownloadThumbnail(&none)) << page;
    }
    EXPECT_EQ(web.Requests().size(), requests + 4) << "the pages only";
}

TEST_F(MixiDownloaderTest, TheMediaIsThePagesFlv) {
    // Prepare is not needed here, as nothing has been read since the constructor called it.
    ServePage("video : 'http://video.mixi.jp/movies/none.flv'");
    TMemoryStream media;
    // Unlike the thumbnail, media answered with an error status raises an exception carrying the
    // status line.
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { mixi.DownloadMovie(&media, nullptr); }), "404 Not Found");

    ServePage("video : 'http://video.mixi.jp/movies/48.mp4'");
    mixi.Prepare();
    const std::size_t requests = web.Requests().size();
    // An address that does not end in ".flv" counts as no media: false, with no exception and no
    // request for it.
    EXPECT_FALSE(mixi.DownloadMovie(&media, nullptr));
    EXPECT_EQ(web.Requests().size(), requests + 1) << "the page only";
}

TEST_F(MixiDownloaderTest, APageWithoutMediaFailsTheRunAndLeavesNoFile) {
    ServePage("<title>[mixi] 夜の港</title>");
    TSiteRegistrations sites;
    ScratchFolder scratch;
    std::vector<std::string> log;
    const auto thread = RunDownload(kVideoUrl, scratch / "videos", log);
    EXPECT_TRUE(thread->Failed);
    // The failure line comes last, with no reason after it. The title was still read from the page
    // and is reported.
    EXPECT_EQ(log.back(), "ダウンロードに失敗しました。");
    EXPECT_EQ(platform::WideToUtf8(thread->FileInfo.Title), "夜の港");
    // is_empty throws for a missing path, so this also requires the target folder to have been
    // created.
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "videos"));
}

TEST(MixiPickupTest, PermalinksInAnyCaseAreListedAsWrittenDoublesKept) {
    const std::string html =
        "var a = {permalink : 'http://video.mixi.jp/view_video.pl?owner_id=1&video_id=2'};"
        "PERMALINK:'HTTP://VIDEO.MIXI.JP/VIEW_VIDEO.PL?video_id=3'\n"
        "permalink: 'http://video.mixi.jp/view_video.pl?owner_id=1&video_id=2'"
        "permalink: 'http://video.mixi.jp/list_video.pl?id=4'"
        "permalink = 'http://video.mixi.jp/view_video.pl?video_id=5'"
        "permalink:\t'http://videoXmixi.jp/view_video.pl?video_id=6'"
        "permalink: 'http://video.mixi.jp/view_video.pl'";
    // Matches are appended in page order behind what the list already holds. Spaces around the
    // colon may vary, but "=" in its place, list_video.pl, a host without the literal dot and an
    // address without a query are passed over.
    std::vector<std::string> urls{"http://already.test/"};
    TMixiDownloader().PickupEmbedMovies(urls, html);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://already.test/",
                                              "http://video.mixi.jp/view_video.pl?owner_id=1&video_id=2",
                                              "HTTP://VIDEO.MIXI.JP/VIEW_VIDEO.PL?video_id=3",
                                              "http://video.mixi.jp/view_video.pl?owner_id=1&video_id=2"}));
}

}  // namespace
