/*
 * Runs the Ameba downloader and its decrypter against a scripted web server. Prepare takes the
 * movie number from the address without a request; the first getter or download that needs the
 * details then fetches the detail XML and the watch page. The scrambled player data from the XML,
 * or failing that from the page's script address, gives the movie and picture paths, and the
 * script's host completes both addresses. Tests must therefore script an answer before the details
 * are read, and call Prepare again to have them read anew. The last tests cover the search for
 * embedded players and compare it with a reference pattern.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/regex.hpp>

#include "app/sites/AmebaDownloader.h"
#include "app/sites/SiteRegistrations.h"
#include "app/sites/ThreadMovieDownloader.h"
#include "platform/text/Encoding.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/sites/AmebaSite.h"
#include "tests/app/sites/SiteTestHelpers.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace amebatest;

constexpr const char* kDetailPath = "/api/get/detailMoviePlayer.do";

// A detail answer with the title "港" and `items` (elements below "item").
std::string Detail(const std::string& items) {
    // The title is built in because GetTitle fails without one, so a case made with this varies
    // just the other elements.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><detailMoviePlayer><item><title>港</title>" + items +
           "</item></detailMoviePlayer>";
}

std::string PlayerId(const std::string& plain) { return "<playerId>" + Scramble(plain) + "</playerId>"; }

// A watch page whose viewer loads the player script from `script` (address with query).
std::string WatchPage(const std::string& script) {
    return "<div id=\"viewer\">\n<script language=\"JavaScript\" type=\"text/JavaScript\" src=\"" + script +
           "\"></script></div>";
}

// Entries are split at "/" and the first letter says what the rest is: j the picture path, f the
// movie path, m the movie number. A ":" inside an entry becomes "/", so "ja:b.jpg/fa:b.flv/m123"
// gives "a/b.jpg", "a/b.flv" and "123".
TEST(AmebaDecrypterTest, ThePlainTextsEntriesAreTakenByTheirLetters) {
    struct Case {
        const char* plain;
        const char* thumbnail;
        const char* movie;
        const char* number;
    };
    // The second row has two f entries and the later one wins. Unknown letters, here "x" and the
    // capital "A", are passed over, and a bare letter or an empty entry leaves an empty text.
    for (const Case& c : {
             Case{"ja:b.jpg/fa:b.flv/m123", "a/b.jpg", "a/b.flv", "123"},
             Case{"fa.flv/fb:c.flv", "", "b/c.flv", ""},
             Case{"xa/fa.flv/Ab/j/m", "", "a.flv", ""},
             Case{"//m7//", "", "", "7"},
             Case{"f", "", "", ""},
             Case{"", "", "", ""},
             Case{"mabc_1/fflv:a_b.flv", "", "flv/a_b.flv", "abc_1"},
         }) {
        const TAmebaDecrypter decrypter(Scramble(c.plain));
        EXPECT_EQ(decrypter.GetThumbnailPath(), c.thumbnail) << c.plain;
        EXPECT_EQ(decrypter.GetMoviePath(), c.movie) << c.plain;
        EXPECT_EQ(decrypter.GetMovieNumber(), c.number) << c.plain;
    }
}

TEST(AmebaDecrypterTest, ScrambledDataSurvivesThePagesAndQueries) {
    // Longer than the key, with every character of the alphabet and one outside it.
    std::string plain;
    for (int i = 0; i < 3; ++i) plain += std::string(TAmebaDecrypter::Alphabet) + "_";
    const std::string scrambled = Scramble(plain);
    EXPECT_NE(scrambled, plain);
    static const boost::regex dataChars("[[:alnum:]./:_]+");
    EXPECT_TRUE(boost::regex_match(scrambled, dataChars)) << "the embed pattern takes it whole";
    EXPECT_EQ(scrambled.find_first_of("&=\"?#"), std::string::npos) << "queries and the viewer pattern keep it";

    // Every character comes back: a movie number of all but the separator "/", whose ":" read as "/".
    std::string value = plain;
    // A "/" left in would end the entry, and what follows it would be read as further entries.
    std::erase(value, '/');
    std::string number = value;
    std::replace(number.begin(), number.end(), ':', '/');
    EXPECT_EQ(TAmebaDecrypter(Scramble("m" + value)).GetMovieNumber(), number);
}

// The fixture Ameba Vision of tests/app/sites/AmebaSite.h and a downloader prepared for its movie.
class AmebaDownloaderTest : public ::testing::Test {
protected:
    AmebaDownloaderTest() {
        ServeAmebaSite(web);
        ameba.Url = kWatchUrl;
        ameba.Prepare();
    }

    void ServeDetail(const std::string& xml) {
        web.Script("vision.ameba.jp", kDetailPath, FixtureAnswer::Text(xml, 200, "text/xml"));
    }
    void ServeWatchPage(const std::string& html) {
        web.Script("vision.ameba.jp", "/watch.do", FixtureAnswer::Text(html));
    }

    // Order matters: routes is built from web, so web is declared before it and destroyed after
    // it, and ameba goes first of all at teardown.
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    TAmebaDownloader ameba;
};

TEST_F(AmebaDownloaderTest, TheMovieNumberComesFromTheQuery) {
    struct Case {
        const char* url;
        const char* id;  // "" when refused
    };
    // The number is the run of digits after a "movie=" that follows "watch.do": "movie=45a" gives
    // 45, and "amovie=7" and "#movie=8" count too. A "movie=" earlier in the path does not, nor
    // one without digits.
    for (const Case& c :
         {Case{"http://vision.ameba.jp/watch.do?movie=123&x=1", "123"},
          Case{"http://vision.ameba.jp/watch.do?x=1&movie=45a", "45"},
          Case{"http://vision.ameba.jp/watch.do?amovie=7", "7"}, Case{"http://vision.ameba.jp/watch.do#movie=8", "8"},
          Case{"http://vision.ameba.jp/movie=123/watch.do?x=1", ""},
          Case{"http://vision.ameba.jp/watch.do?movie=x", ""}}) {
        TAmebaDownloader other;
        other.Url = c.url;
        if (*c.id == '\0') {
            EXPECT_EQ(MessageOf<ESiteDownloader>([&] { other.Prepare(); }), "VideoIDを識別できません。") << c.url;
        } else {
            other.Prepare();
            EXPECT_EQ(other.VideoId, c.id) << c.url;
        }
        // The extension does not depend on the movie number, so it holds even after Prepare has
        // thrown.
        EXPECT_EQ(other.GetExtension().Text(), L".flv");
    }
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(AmebaDownloaderTest, TheDetailsDescribeTheMovie) {
    // This first getter sets off both requests listed below, and the same read fills MovieUrl and
    // ThumbnailUrl.
    EXPECT_EQ(ameba.GetTitle().Text(), L"夜の港と灯台");
    EXPECT_EQ(ameba.GetDescription().Text(),
              L"投稿日時: 2010/06/12 21:40:00\r\n再生時間: 205\r\n\r\n灯台の光が港の夜を照らします。");
    std::vector<std::string> lines;
    for (const FixtureRequest& r : web.Requests()) lines.push_back(r.host + r.target + " from " + r.Header("Referer"));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::string("vision.ameba.jp/api/get/detailMoviePlayer.do?movie=712304 from ") + kWatchUrl,
                         std::string("vision.ameba.jp/watch.do?movie=712304 from ") + kWatchUrl,
                     }));
    EXPECT_EQ(ameba.MovieUrl, kMediaUrl);
    EXPECT_EQ(ameba.ThumbnailUrl, kThumbnailUrl);

    TMemoryStream picture;
    EXPECT_TRUE(ameba.DownloadThumbnail(&picture));
    EXPECT_EQ(Bytes(picture), ReadFixture("web/vi1.vision.ameba.jp/jpg/2010/06/harbor_4.jpg"));
    TMemoryStream media;
    EXPECT_TRUE(ameba.DownloadMovie(&media, nullptr));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 80000 characters.
    EXPECT_TRUE(Bytes(media) == std::string(80000, 'a'));
    for (const FixtureRequest& r : web.Requests()) EXPECT_EQ(r.Header("Referer"), kWatchUrl) << r.path;
    EXPECT_EQ(web.Requests(kDetailPath).size(), 1u) << "read once";

    // The spelling is the site's: a "registDatetime" is no posting time. Missing elements read
    // as empty texts.
    ServeDetail(Detail("<registDatetime>2010</registDatetime>" + PlayerId(kPlayerData)));
    ameba.Prepare();
    EXPECT_EQ(ameba.GetDescription().Text(), L"投稿日時: \r\n再生時間: \r\n\r\n");
    EXPECT_EQ(web.Requests(kDetailPath).size(), 2u) << "Prepare forgets the details";
}

TEST_F(AmebaDownloaderTest, ThePlayerIdComesFirstAndTheScriptsIdOnlyWithoutAMoviePath) {
    struct Case {
        std::string playerId;  // plain, "" for no element
        std::string scriptId;  // plain, "" for no key
        const char* movieUrl;
        const char* thumbnailUrl;
    };
    // When the XML's data has an f entry it is used; otherwise the script's data takes over. A
    // movie path under "flv/" yields a picture path: "flv/" becomes "jpg/", and the text from the
    // first dot on becomes "_4.jpg", so "flv/x.y/z" gives "jpg/x_4.jpg". Under "mp4/" nothing is
    // derived and the picture address ends at the host. The last row brings its own picture path,
    // which stays.
    for (const Case& c : {
             Case{"ffirst.flv/jone.jpg", "fsecond.flv", "http://ms1.vision.ameba.jp/first.flv",
                  "http://vi1.vision.ameba.jp/one.jpg"},
             // The script's data replaces both paths.
             Case{"jone.jpg/m1", "fsecond.flv", "http://ms1.vision.ameba.jp/second.flv", "http://vi1.vision.ameba.jp/"},
             Case{"", "fflv:x:y.flv", "http://ms1.vision.ameba.jp/flv/x/y.flv",
                  "http://vi1.vision.ameba.jp/jpg/x/y_4.jpg"},
             Case{"", "fmp4:x:y.mp4", "http://ms1.vision.ameba.jp/mp4/x/y.mp4", "http://vi1.vision.ameba.jp/"},
             Case{"", "fflv:x.y:z", "http://ms1.vision.ameba.jp/flv/x.y/z", "http://vi1.vision.ameba.jp/jpg/x_4.jpg"},
             Case{"", "fflvx.flv/jj.jpg", "http://ms1.vision.ameba.jp/flvx.flv", "http://vi1.vision.ameba.jp/j.jpg"},
         }) {
        ServeDetail(Detail(c.playerId.empty() ? std::string() : PlayerId(c.playerId)));
        // The capital ID shows that the key's case does not matter, and "&h=2" that the data ends
        // at the next "&". Without data the query is still not empty, since a script address with
        // no query makes the details fail.
        const std::string query = c.scriptId.empty() ? "w=1" : "w=1&ID=" + Scramble(c.scriptId) + "&h=2";
        ServeWatchPage(WatchPage("http://ms1.vision.ameba.jp/mcs.php?" + query));
        TAmebaDownloader other;
        other.Url = kWatchUrl;
        other.Prepare();
        // Must come before the two address checks, because it is what reads the details.
        EXPECT_EQ(other.GetTitle().Text(), L"港");
        EXPECT_EQ(other.MovieUrl, c.movieUrl) << c.playerId << " " << c.scriptId;
        EXPECT_EQ(other.ThumbnailUrl, c.thumbnailUrl) << c.playerId << " " << c.scriptId;
    }

    // Neither source has an f entry here, so reading the details fails although the title and a
    // picture path are present.
    for (const std::string& scriptId : {std::string(), std::string("jone.jpg/m1")}) {
        ServeDetail(Detail(PlayerId("jone.jpg")));
        ServeWatchPage(WatchPage("http://ms1.vision.ameba.jp/mcs.php?id=" + Scramble(scriptId)));
        TAmebaDownloader other;
        other.Url = kWatchUrl;
        other.Prepare();
        EXPECT_EQ(MessageOf<ESiteDownloader>([&] { other.GetTitle(); }), "動画URLを取得できません。") << scriptId;
    }
}

TEST_F(AmebaDownloaderTest, ThePictureHostIsTheScriptsHostWithVi) {
    struct Case {
        const char* script;
        const char* movieUrl;
        const char* thumbnailUrl;
    };
    // The first two characters of the host give way to "vi": "ms1" becomes "vi1", while "ab" and
    // the single "a" both become "vi". The scheme and the rest of the host stay.
    for (const Case& c : {
             Case{"http://ms1.example.test/mcs.php?a=1", "http://ms1.example.test/flv/2010/06/harbor.flv",
                  "http://vi1.example.test/jpg/2010/06/harbor_4.jpg"},
             Case{"https://ab/p?a=1", "https://ab/flv/2010/06/harbor.flv", "https://vi/jpg/2010/06/harbor_4.jpg"},
             Case{"http://a/p?a=1", "http://a/flv/2010/06/harbor.flv", "http://vi/jpg/2010/06/harbor_4.jpg"},
         }) {
        ServeWatchPage(WatchPage(c.script));
        TAmebaDownloader other;
        other.Url = kWatchUrl;
        other.Prepare();
        other.GetTitle();
        EXPECT_EQ(other.MovieUrl, c.movieUrl) << c.script;
        EXPECT_EQ(other.ThumbnailUrl, c.thumbnailUrl) << c.script;
    }
}

TEST_F(AmebaDownloaderTest, AThumbnailPathLeftEmptyIsStillAskedFor) {
    // An mp4 path gives no picture path, so the picture address is the bare host with "/".
    ServeDetail(Detail(PlayerId("fmp4:x:y.mp4")));
    TMemoryStream picture;
    // The download starts the detail read by itself, with no getter called first, and here reports
    // success with the server's "Not Found" text as the picture.
    EXPECT_TRUE(ameba.DownloadThumbnail(&picture));
    EXPECT_EQ(web.Requests().back().host + web.Requests().back().target, "vi1.vision.ameba.jp/");
    EXPECT_EQ(Bytes(picture), "Not Found");
}

TEST_F(AmebaDownloaderTest, WhatTheDetailsOrPageLackFailsWithTheSitesMessage) {
    struct Case {
        std::string detail;
        std::string page;
        const char* message;
    };
    const std::string page = ReadFixture("web/vision.ameba.jp/watch.do");
    // The first row is the complete case and expects no message. The others take one thing away or
    // misplace it: an empty title, a title outside "item", a viewer tag of another shape, a script
    // address without a query.
    for (const Case& c : {
             Case{Detail(""), page, ""},
             Case{"<detailMoviePlayer><item><title></title></item></detailMoviePlayer>", page,
                  "動画情報を取得できません。"},
             Case{"<detailMoviePlayer><title>港</title></detailMoviePlayer>", page, "動画情報を取得できません。"},
             Case{Detail(""), "<div id=\"viewer\"><script src=\"http://ms1.vision.ameba.jp/mcs.php?id=1\">",
                  "動画情報を取得できません。"},
             Case{Detail(""), WatchPage("http://ms1.vision.ameba.jp/mcs.php"), "動画情報を取得できません。"},
         }) {
        ServeDetail(c.detail);
        ServeWatchPage(c.page);
        TAmebaDownloader other;
        other.Url = kWatchUrl;
        other.Prepare();
        EXPECT_EQ(MessageOf<ESiteDownloader>([&] { other.GetTitle(); }), c.message) << c.detail << c.page;
    }

    // Broken XML is reported in the parser's own words, whereas a well-formed answer that lacks
    // something gets the site's message.
    ServeDetail("<html><body>maintenance</body>");
    ameba.Prepare();
    EXPECT_EQ(MessageOf<Exception>([this] { ameba.GetTitle(); }), "Premature end of data in tag html line 1");
}

TEST_F(AmebaDownloaderTest, AMediaAnswerOtherThan200FailsWithItsStatus) {
    // Just the media answer is replaced. The details still lead to this path, so the failure comes
    // from the download itself, and its message is the status code with its reason phrase.
    web.Script("ms1.vision.ameba.jp", "/flv/2010/06/harbor.flv", FixtureAnswer::Text("gone", 410));
    TMemoryStream media;
    EXPECT_EQ(MessageOf<ESiteDownloader>([&] { ameba.DownloadMovie(&media, nullptr); }), "410 Gone");
}

TEST_F(AmebaDownloaderTest, ADetailAnswerThatIsNoXmlFailsTheRunWithTheParsersMessage) {
    ServeDetail("movie=712304&title=harbor");
    TSiteRegistrations sites;
    ScratchFolder scratch;
    std::vector<std::string> log;
    const auto thread = RunDownload(kWatchUrl, scratch / "videos", log);
    EXPECT_TRUE(thread->Failed);
    // The run stops while reading the details: the start line is followed directly by the parser's
    // message, and no file path has been set.
    EXPECT_EQ(log, (std::vector<std::string>{std::string(kWatchUrl) + " からのダウンロードを開始します...",
                                             "Start tag expected, '<' not found"}));
    EXPECT_TRUE(thread->FileInfo.FullPath.empty());
}

// The watch page of an embedded player's data: a scrambled movie number.
std::string Embed(const std::string& tag, const std::string& number) { return tag + Scramble("m" + number) + "\">"; }

// Letter case and spaces around "=" do not matter, "mcjXphp" passes while the host
// "visionmovieXameba.jp" does not, and "data-src" counts because it ends in "src". The address
// must be in double quotes, which rules out player 6. Player 1 appears twice because repeats are
// kept.
TEST(AmebaPickupTest, EveryEmbeddedPlayerIsListedInPageOrder) {
    const std::string html =
        Embed("<script type=\"text/javascript\" src=\"http://visionmovie.ameba.jp/mcj.php?w=1&id=", "1") +
        Embed("<SCRIPT SRC = \"HTTP://VISIONMOVIE.AMEBA.JP/MCJ.PHP?ID=", "2") +
        Embed("<script src=\"http://visionmovie.ameba.jp/mcj.php?id=", "1") +
        Embed("<script src=\"http://visionmovie.ameba.jp/mcjXphp?id=", "3") +
        Embed("<script src=\"http://visionmovieXameba.jp/mcj.php?id=", "4") +
        Embed("<script data-src=\"http://visionmovie.ameba.jp/mcj.php?id=", "5") +
        Embed("<script src='http://visionmovie.ameba.jp/mcj.php?id=", "6");
    std::vector<std::string> urls{"http://already.test/"};
    TAmebaDownloader().PickupEmbedMovies(urls, html);
    EXPECT_EQ(urls, (std::vector<std::string>{
                        "http://already.test/", "http://vision.ameba.jp/watch.do?movie=1",
                        "http://vision.ameba.jp/watch.do?movie=2", "http://vision.ameba.jp/watch.do?movie=1",
                        "http://vision.ameba.jp/watch.do?movie=3", "http://vision.ameba.jp/watch.do?movie=5"}));
}

// The players found part by part are what the site's pattern finds, match after match.
TEST(AmebaPickupTest, TheScanFindsWhatThePatternFinds) {
    // The part before src cannot cross a ">", but the lazy part before "id=" can, so an id in a
    // later tag still counts. A ">" must follow the data, or there is no match. With two usable
    // ids the first is taken: "m42" followed by "m7" gives movie 42.
    static const boost::regex pattern(
        "<script[^>]*?src[[:space:]]*=[[:space:]]*\"http://visionmovie\\.ameba\\.jp/mcj.php\\?.*?id=([[:alnum:]./"
        ":_]+)[^>]*>",
        boost::regex::icase);
    const std::string id = Scramble("m42");
    // "vid=" matches since it contains "id=", and an "id=" with nothing usable after it is skipped
    // for the next one.
    for (const std::string& html : {
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?vid=" + id + "\">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=&id=" + id + "\">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?x=1\"></script><p id=" + id + ">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?x=1\"></script> id=" + id,
             "<script x> src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">",
             "<script x<y src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">",
             "<script src=\"http://x.test/\" src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">",
             "<script <script src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">" +
                 "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "<script src=\"x\">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "&id=" + Scramble("m7") + "\">",
             "<script src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\"",
             "<script\nsrc\n=\n\"http://visionmovie.ameba.jp/mcj.php?\nid=" + id + "\n>",
             "<script>src=\"http://visionmovie.ameba.jp/mcj.php?id=" + id + "\">",
         }) {
        std::vector<std::string> expected;
        // The expected list is worked out by the pattern, each search going on after the ">" that
        // closed the last match, so a row needs no result of its own.
        for (boost::sregex_iterator it(html.begin(), html.end(), pattern), end; it != end; ++it) {
            expected.push_back("http://vision.ameba.jp/watch.do?movie=" +
                               TAmebaDecrypter((*it)[1].str()).GetMovieNumber());
        }
        std::vector<std::string> urls;
        TAmebaDownloader().PickupEmbedMovies(urls, html);
        EXPECT_EQ(urls, expected) << html;
    }
}

}  // namespace
