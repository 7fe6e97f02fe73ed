/*
 * Checks the YouTube collector's two ways of working, a search over numbered result pages and the
 * reading of one category page, against a scripted web server. A test scripts the pages, sets the
 * parameters, attaches the collector to a probe and compares the reported videos, pauses and
 * errors with the requests the server saw. A search goes on for as long as the pager offers a next
 * page, up to page 50, and ends silently when it cannot be made. A browse turns down unknown
 * labels with an exception instead.
 */
#include <gtest/gtest.h>

#include "app/collector/ThreadYoutubeCollector.h"
#include "platform/http/AnswerLimit.h"
#include "tests/app/collector/CollectorPages.h"
#include "tests/app/collector/CollectorProbe.h"
#include "tests/app/collector/CollectorSiteTest.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/HostilePages.h"
#include "tests/support/PeakMemory.h"

namespace {

// The part that all search addresses share. The collector appends its texts and filters to it and
// "&page=N" at the very end.
constexpr const char* kResults = "/results?search_type=videos&search_filter=0";
// The five videos of results-1.html in page order. The count matters too: the test of the page
// limit multiplies it by 50.
const std::vector<std::string> kPage1Urls = {
    "http://www.youtube.com/watch?v=Ab3_-xYz901", "http://www.youtube.com/watch?v=Lohp0000001",
    "http://www.youtube.com/watch?v=Content0002", "http://www.youtube.com/watch?v=H3Link00003",
    "http://www.youtube.com/watch?v=Last0000005"};

// A search's texts and labels; unnamed ones stay empty.
struct SearchParameters {
    std::wstring query;
    std::wstring exactQuery;
    std::wstring orQuery;
    std::wstring orQuery2;
    // Labels are matched as whole texts. One left empty adds no parameter and does not stop the
    // search, in contrast to a browse, which refuses an empty period.
    const char* sort = "";
    const char* duration = "";
    const char* language = "";
    const char* category = "";
    const char* uploaded = "";
    bool highDefinition = false;
};

class YoutubeCollectorTest : public CollectorSiteTest {
protected:
    // `pages` answer the numbers from 1 on and `after` the numbers beyond them. The default for
    // `after` has no video that can be reported, so a run that gets that far ends there.
    void ServeResults(std::vector<std::string> pages, std::string after = "youtube/results-untitled.html") {
        web.Script("www.youtube.com", "/results", PagesByNumber(std::move(pages), std::move(after)));
    }

    // A collector attached to `run` (the fixture's probe by default), not started.
    TYoutubeCollectorThread* NewSearch(const SearchParameters& p, CollectorProbe* run = nullptr) {
        // The parameters are set before Attach and the start. The thread frees itself after its
        // run, so tests leave the pointer alone from then on.
        auto* collector = new TYoutubeCollectorThread(true);
        collector->SetSearchParameters(p.query, p.exactQuery, p.orQuery, p.orQuery2, p.sort, p.duration, p.language,
                                       p.category, p.uploaded, p.highDefinition);
        (run ? run : &probe)->Attach(*collector);
        return collector;
    }

    // Category, chart and period are labels as well. They are looked up when the run begins, so a
    // wrong one is not noticed here.
    TYoutubeCollectorThread* NewBrowse(const char* category, const char* chart, const char* period) {
        auto* collector = new TYoutubeCollectorThread(true);
        collector->SetCategoryParameters(category, chart, period);
        probe.Attach(*collector);
        return collector;
    }
};

TEST_F(YoutubeCollectorTest, TheSearchAddressCarriesEachTextAndFilterInItsPlace) {
    ServeResults({"youtube/results-nopager.html"});
    struct Case {
        SearchParameters search;
        std::string parameters;
    };
    // The query is sent twice, as search_query and and_queries. Labels that stand for everything,
    // and "関連度", add nothing. The order of the parameters does not follow the order of the fields:
    // the first "or" text comes before the exact one and the second after it, while the language
    // follows the upload period. Other labels become the site's values, as "ブログと人" becomes 22.
    const Case cases[] = {
        {{.query = L"cat",
          .sort = "最新",
          .duration = "すべての長さ",
          .language = "日本語",
          .category = "すべてのカテゴリ",
          .uploaded = "すべての期間"},
         "&search_query=cat&and_queries=cat&search_sort=video_date_uploaded&search_hl=ja"},
        {{.query = L"a b"}, "&search_query=a+b&and_queries=a+b"},
        {{.query = L"cat", .category = "ブログと人"}, "&search_query=cat&and_queries=cat&search_category=22"},
        {{.query = L"cat", .duration = "長い(20分以上)"}, "&search_query=cat&and_queries=cat&search_duration=long"},
        {{.query = L"cat", .sort = "関連度", .language = "すべての言語"}, "&search_query=cat&and_queries=cat"},
        {{.query = L"cat", .exactQuery = L"猫 と"},
         "&search_query=cat&and_queries=cat&exact_query=%E7%8C%AB+%E3%81%A8"},
        {{.query = L"cat", .exactQuery = L"x", .orQuery = L"dog", .orQuery2 = L"bird"},
         "&search_query=cat&and_queries=cat&or_queries=dog&exact_query=x&or_queries=bird"},
        {{.query = L"cat", .highDefinition = true}, "&search_query=cat&and_queries=cat&high_definition=1"},
        {{.query = L"cat",
          .sort = "評価",
          .duration = "短い(4分未満)",
          .language = "英語",
          .category = "音楽",
          .uploaded = "今週",
          .highDefinition = true},
         "&search_query=cat&and_queries=cat&search_category=10&search_sort=video_avg_rating"
         "&search_duration=short&uploaded=w&search_hl=en&high_definition=1"},
    };
    // The requests of all cases gather in the one server, so the addresses are collected here and
    // compared once. This works because the page has no pager and each case therefore makes a
    // single request.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        CollectorProbe run;
        run.RunToItsEnd(NewSearch(c.search, &run));
        expected.push_back(kResults + c.parameters + "&page=1");
        EXPECT_EQ(run.Urls(), std::vector<std::string>{"http://www.youtube.com/watch?v=Single00001"});
    }
    EXPECT_EQ(Targets(web), expected);
}

TEST_F(YoutubeCollectorTest, ASearchItCannotMakeEndsBeforeAnyRequest) {
    ServeResults({"youtube/results-nopager.html"});
    // Each label here comes close to a valid one without matching it: "長い" lacks the "(20分以上)",
    // "日本語 " has a space too many, and "話題の動画" is a chart for browsing, not a sort order for
    // searching. The last two cases have no query, and an exact or "or" text does not replace it.
    const SearchParameters cases[] = {
        {.query = L"cat", .duration = "長い"},
        {.query = L"cat", .category = "ブログ"},
        {.query = L"cat", .sort = "話題の動画"},
        {.query = L"cat", .uploaded = "今年"},
        {.query = L"cat", .language = "日本語 "},
        {.exactQuery = L"cat", .orQuery = L"dog"},
        {},
    };
    for (const SearchParameters& search : cases) {
        CollectorProbe run;
        run.RunToItsEnd(NewSearch(search, &run));
        // No event at all, so not even an error message tells of the refusal.
        EXPECT_TRUE(run.events.empty());
    }
    EXPECT_TRUE(web.Requests().empty());
}

// Read or refused as unreadable: the run ends without a video and without a word, and a page at
// the read limit takes the process no more than 512 MiB beyond what it held.
TEST_F(YoutubeCollectorTest, HostileResultPagesEndTheRunQuietly) {
    std::vector<HostilePage> pages = HostilePages({HostileShape::TemplateSoup}, kWorkingShapeBytes);
    // As large as an answer read into memory may be, with room for the headers.
    pages.push_back(HostileShapePage(HostileShape::ReopenedFormatting, AtTheCap(platform::kMaxAnswerInMemory) - 1024));
    for (const HostilePage& page : pages) {
        web.Script("www.youtube.com", "/results", FixtureAnswer::Text(page.html));
        CollectorProbe run;
        // Starts measuring after the page is built, so the page held by the test does not count as
        // growth of the run.
        const PeakMemoryGrowth memory;
        run.RunToItsEnd(NewSearch({.query = L"harbor"}, &run));
        // Applies the memory limit only where the measurement means something; the run must end
        // quietly in either case.
        if (PeakMemoryGrowth::Meaningful()) {
            EXPECT_LT(memory.Bytes(), kMaxPageMemory) << page.name;
        }
        EXPECT_TRUE(run.ended) << page.name;
        EXPECT_TRUE(run.videos.empty()) << page.name;
        EXPECT_TRUE(run.errors.empty()) << page.name;
    }
}

TEST_F(YoutubeCollectorTest, ABrowseReadsTheOneCategoryPage) {
    // The same page would answer any further number, so a second request would show up both in the
    // addresses and as repeated videos.
    web.Script("www.youtube.com", "/music", PagesByNumber({"youtube/browse-music.html"}, "youtube/browse-music.html"));
    probe.RunToItsEnd(NewBrowse("音楽", "話題の動画", "今週"));
    // Chart and period have to be valid labels, yet the address carries neither of them.
    EXPECT_EQ(Targets(web), std::vector<std::string>{"/music"});
    EXPECT_EQ(probe.Urls(), (std::vector<std::string>{"http://www.youtube.com/watch?v=Music000001",
                                                      "http://www.youtube.com/watch?v=Music000002"}));
    EXPECT_TRUE(probe.pauses.empty());
}

TEST_F(YoutubeCollectorTest, ABrowseRefusesEveryLabelNotInItsTable) {
    struct Case {
        const char* category;
        const char* chart;
        const char* period;
        const char* message;
    };
    // Each case has one wrong label, and the message must name that one. "ブログと人" and "最新" are
    // valid in a search but not in a browse, which shows that the two use separate tables.
    for (const Case& c : {Case{"ブログと人", "話題の動画", "今週", "カテゴリ(ブログと人)は存在しません。"},
                          Case{"音楽", "最新", "今週", "ソート項目(最新)は存在しません。"},
                          Case{"音楽", "話題の動画", "x", "期間指定(x)は存在しません。"},
                          Case{"音楽", "話題の動画", "", "期間指定()は存在しません。"}}) {
        // The thread is never started: BrowseCategory is called directly on the test's own thread,
        // where its exception can be caught. The holder from MakeThread owns the object, as no run
        // takes place after which it could free itself.
        auto browse = MakeThread<TYoutubeCollectorThread>(true);
        browse->SetCategoryParameters(c.category, c.chart, c.period);
        try {
            browse->BrowseCategory();
            // Reached only when the call returns without an exception, which would mean the label
            // was accepted.
            ADD_FAILURE() << c.message;
        } catch (const EMovieCollectorError& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(YoutubeCollectorTest, ResultItemsGiveTheirFirstVideoAndATitleFromTheFirstSourceThatHasOne) {
    // Page 2 is the page whose pager ends at its own button, so the run covers both pages and then
    // stops.
    ServeResults({"youtube/results-1.html", "youtube/results-last.html"});
    probe.RunToItsEnd(NewSearch({.query = L"cat"}));
    // Url, Title, Description, Author, Duration.
    const std::vector<TMovieEntry> expected = {
        {L"http://www.youtube.com/watch?v=Ab3_-xYz901", L"灯台の夜", L"夜の灯台を撮りました。", L"harbor", L"3:21"},
        {L"http://www.youtube.com/watch?v=Lohp0000001", L"港の朝", L"", L"", L""},
        {L"http://www.youtube.com/watch?v=Content0002", L"桟橋", L"", L"", L""},
        {L"http://www.youtube.com/watch?v=H3Link00003", L"汽笛", L"", L"", L""},
        {L"http://www.youtube.com/watch?v=Last0000005", L"貨物船", L"", L"", L""},
        {L"http://www.youtube.com/watch?v=Page2000001", L"夕焼けの港", L"", L"", L""},
    };
    // Parts that an item lacks stay empty, and the item is reported as long as it has a video and
    // a title.
    EXPECT_EQ(probe.videos, expected);
    // The last link of page 2's pager is its own button: no page 3.
    EXPECT_EQ(Targets(web),
              (std::vector<std::string>{std::string(kResults) + "&search_query=cat&and_queries=cat&page=1",
                                        std::string(kResults) + "&search_query=cat&and_queries=cat&page=2"}));
    // One pause for two pages: it comes between them and not after the last.
    EXPECT_EQ(probe.pauses, std::vector<int>{2000});
    EXPECT_TRUE(probe.errors.empty());
}

// Result items among comments that leave an element open around each (ResultsLeftOpen): every
// item is read with all its parts, however deep the page nests after them.
TEST_F(YoutubeCollectorTest, ItemsInsideElementsLeftOpenAreRead) {
    std::vector<TMovieEntry> expected;
    for (const std::size_t i : kEntriesLeftOpen) {
        const std::wstring n = std::to_wstring(i);
        expected.push_back(
            {L"http://www.youtube.com/watch?v=Left" + n, L"灯台 " + n, L"説明 " + n, L"harbor", L"3:" + n});
    }
    const auto item = [](std::size_t i) {
        const std::string n = std::to_string(i);
        // The thumbnail and the title both use this link, and the item must still give one video
        // and not two.
        const std::string link = "<a href=\"/watch?v=Left" + n + "\"";
        return "<div class=\"result-item result-item-video\"><div class=\"result-item-thumb\">" + link +
               "><img src=\"t.jpg\"></a><span class=\"video-time\">3:" + n +
               "</span></div>"
               "<div class=\"result-item-main-content\"><div class=\"result-item-title\"><h3>" +
               link + " title=\"灯台 " + n + "\">灯台 " + n +
               "</a></h3></div>"
               "<p class=\"facets\">再生回数 1 回</p><p class=\"description\">説明 " +
               n +
               "</p>"
               "<p class=\"facets\">by <a class=\"yt-user-name\" href=\"/user/harbor\">harbor</a></p>"
               "</div></div>";
    };
    for (const LeftOpen kind : kLeftOpenKinds) {
        for (const std::size_t items : {600, 2000}) {
            SCOPED_TRACE(testing::Message() << LeftOpenName(kind) << " " << items);
            // The same answer goes out for any page number. The markup written here has no pager,
            // so the run has to stop after page 1; going on would repeat the videos and break the
            // comparison.
            web.Script("www.youtube.com", "/results",
                       FixtureAnswer::Text("<html><head><title>YouTube - cat の検索結果</title></head><body>"
                                           "<div id=\"search-results\">" +
                                           ResultsLeftOpen(kind, items, item) + "</div></body></html>"));
            CollectorProbe run;
            run.RunToItsEnd(NewSearch({.query = L"cat"}, &run));
            EXPECT_EQ(run.videos, expected);
            EXPECT_TRUE(run.errors.empty());
        }
    }
}

TEST_F(YoutubeCollectorTest, APageWithoutAPagerOrWhosePagerEndsAtItsOwnButtonIsTheLast) {
    for (const char* first : {"youtube/results-nopager.html", "youtube/results-last.html"}) {
        // A server of its own for each case, so the request count starts from zero.
        FixtureWebServer site;
        HostOverrideScope siteRoutes(site.Routes());
        // Page 2 would be a full page of five videos, so a request made by mistake would change
        // the number of requests, videos and pauses alike.
        site.Script("www.youtube.com", "/results", PagesByNumber({first}, "youtube/results-1.html"));
        CollectorProbe run;
        run.RunToItsEnd(NewSearch({.query = L"cat"}, &run));
        EXPECT_EQ(site.Requests().size(), 1u) << first;
        EXPECT_EQ(run.videos.size(), 1u) << first;
        EXPECT_TRUE(run.pauses.empty()) << first;
    }
}

TEST_F(YoutubeCollectorTest, PageFiftyIsTheLastEvenWhenThePagerShowsMore) {
    // With an empty list page 1 and all later numbers get the same page, whose pager offers a next
    // one. Unlike the niconico search, this run does not end when a page repeats, so the limit of
    // 50 is what stops it.
    ServeResults({}, "youtube/results-1.html");
    probe.RunToItsEnd(NewSearch({.query = L"cat"}));
    const std::vector<std::string> targets = Targets(web);
    // Must stop the test on a wrong count, because back() on an empty list is undefined.
    ASSERT_EQ(targets.size(), 50u);
    EXPECT_EQ(targets.back(), std::string(kResults) + "&search_query=cat&and_queries=cat&page=50");
    EXPECT_EQ(probe.pauses.size(), 49u);
    // The repeated videos are reported each time: 50 pages × 5 videos = 250.
    EXPECT_EQ(probe.videos.size(), 50 * kPage1Urls.size());
}

TEST_F(YoutubeCollectorTest, APageWithoutAnyReportableVideoEndsTheRunSilently) {
    // A page 2 full of videos stands ready. That it is not requested shows that a page without any
    // reportable video ends the run.
    ServeResults({"youtube/results-untitled.html"}, "youtube/results-1.html");
    probe.RunToItsEnd(NewSearch({.query = L"cat"}));
    EXPECT_EQ(web.Requests().size(), 1u);
    EXPECT_TRUE(probe.events.empty());
}

TEST_F(YoutubeCollectorTest, AnOwnerThatWantsNoMoreStopsTheRunAtOnce) {
    ServeResults({"youtube/results-1.html", "youtube/results-last.html"});
    // The owner stops at the second of the page's five videos, so the other three go unreported
    // and page 2, which the pager offers, is neither waited for nor requested.
    probe.stopAt = 2;
    probe.RunToItsEnd(NewSearch({.query = L"cat"}));
    EXPECT_EQ(probe.Urls(), std::vector<std::string>(kPage1Urls.begin(), kPage1Urls.begin() + 2));
    EXPECT_EQ(web.Requests().size(), 1u);
    EXPECT_TRUE(probe.pauses.empty());
}

}  // namespace
