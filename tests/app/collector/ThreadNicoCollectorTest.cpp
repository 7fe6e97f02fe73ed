/*
 * Drives the niconico search collector against a scripted web server and checks what it requests,
 * what it reports and how its run ends. A test scripts the answers for the search path, attaches a
 * collector to a CollectorProbe and runs it; the probe then holds the videos, errors and pauses,
 * and the server holds the requests. Query, sort order and hooks must be in place before the
 * start, and a different Pause must be set after Attach, which installs its own. The last tests
 * keep the real pause and time a cancel.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/collector/ThreadNicoCollector.h"
#include "app/foundation/UrlEncoding.h"
#include "platform/http/AnswerLimit.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/app/collector/CollectorPages.h"
#include "tests/app/collector/CollectorProbe.h"
#include "tests/app/collector/CollectorSiteTest.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"
#include "tests/support/PeakMemory.h"

namespace {

using namespace nicotest;
using namespace std::chrono_literals;

// The collector finds this label in its sort table and turns it into "sort=f&order=d" in the
// address, so a changed character here would end the searches before their first request.
constexpr const char* kNewestFirst = "投稿が新しい順";
// The videos of results-col1.html in page order. Tests compare with the whole list, or with its
// first entries when the owner stops early.
const std::vector<std::string> kPage1Urls = {
    "http://www.nicovideo.jp/watch/sm101", "http://www.nicovideo.jp/watch/sm102", "http://www.nicovideo.jp/watch/sm105",
    "http://www.nicovideo.jp/watch/nm106"};

// niconico with its log-in, and the keyword "harbor" whose result pages a test gives.
class NicoCollectorTest : public CollectorSiteTest {
protected:
    NicoCollectorTest() { ServeNicoSite(web); }

    // The first name answers page=1, the second page=2 and so on. Numbers beyond the list get the
    // page without results, which ends the run, so a list of three pages leads to four requests.
    void ServeHarbor(std::vector<std::string> pages) {
        web.Script("www.nicovideo.jp", "/search/harbor", PagesByNumber(std::move(pages), "nico/results-none.html"));
    }

    // A search set up and attached to `run` (the fixture's probe by default), not started.
    TNicoCollectorThread* NewSearch(const std::wstring& keyword = L"harbor", int type = 0,
                                    const AnsiString& sort = kNewestFirst, CollectorProbe* run = nullptr) {
        // The thread frees itself after its run, so no test deletes it or uses the pointer once
        // the run has ended.
        auto* collector = new TNicoCollectorThread(true);
        collector->SearchType = type;
        collector->SetQuery(keyword);
        collector->SetSort(sort);
        (run ? run : &probe)->Attach(*collector);
        return collector;
    }
};

// Type 0 searches under /search/ and type 1 under /tag/. The keyword is percent-encoded as UTF-8
// with a space written as "+", so "猫 dog" becomes "%E7%8C%AB+dog", and the sort label supplies
// both the sort and the order parameter.
TEST_F(NicoCollectorTest, TheSearchAddressCarriesTheEncodedKeywordAndTheSortOrder) {
    struct Case {
        int type;
        const char* sort;
        const char* target;
    };
    for (const Case& c : {Case{0, kNewestFirst, "/search/%E7%8C%AB+dog?sort=f&order=d&page=1"},
                          Case{1, kNewestFirst, "/tag/%E7%8C%AB+dog?sort=f&order=d&page=1"},
                          Case{1, "時間が短い順", "/tag/%E7%8C%AB+dog?sort=l&order=a&page=1"}}) {
        // A server and routes for this case alone, so that the request list compared below holds
        // nothing from the cases before it.
        FixtureWebServer site;
        HostOverrideScope siteRoutes(site.Routes());
        CollectorProbe run;
        auto* collector = new TNicoCollectorThread(true);
        collector->SearchType = c.type;
        collector->SetQuery(std::wstring(L"猫 dog"));
        collector->SetSort(c.sort);
        run.Attach(*collector);
        run.RunToItsEnd(collector);
        // The site's "Not Found" page has no results: the normal end.
        EXPECT_EQ(Targets(site), std::vector<std::string>{c.target});
        EXPECT_EQ(site.Requests().at(0).host, "www.nicovideo.jp");
        EXPECT_TRUE(run.errors.empty());
    }
}

TEST_F(NicoCollectorTest, PagesFollowOneAnotherWithAPauseBetweenThem) {
    ServeHarbor({"nico/results-col1.html", "nico/results-col2.html", "nico/results-col4.html"});
    TNicoCollectorThread* collector = NewSearch();
    // Set after NewSearch because Attach has already put the probe's Pause in place. This one
    // writes into the same list as the videos, with the number of requests so far, so a single
    // comparison proves the order of videos, pauses and requests. It returns without waiting.
    collector->Pause = [this](int milliseconds) {
        probe.events.push_back("pause " + std::to_string(milliseconds) + " after request " +
                               std::to_string(web.Requests().size()));
    };
    probe.RunToItsEnd(collector);

    std::vector<std::string> expected;
    for (const std::string& url : kPage1Urls) expected.push_back("video " + url);
    // Three pages with results give three pauses, each before the next request. The fourth request
    // gets the page without results, and the run ends there without a further pause.
    expected.insert(expected.end(), {"pause 2000 after request 1", "video http://www.nicovideo.jp/watch/sm201",
                                     "video http://www.nicovideo.jp/watch/sm202", "pause 2000 after request 2",
                                     "video http://www.nicovideo.jp/watch/sm401", "pause 2000 after request 3"});
    EXPECT_EQ(probe.events, expected);
    EXPECT_EQ(Targets(web), (std::vector<std::string>{
                                "/search/harbor?sort=f&order=d&page=1", "/search/harbor?sort=f&order=d&page=2",
                                "/search/harbor?sort=f&order=d&page=3", "/search/harbor?sort=f&order=d&page=4"}));
    EXPECT_TRUE(probe.errors.empty());
}

// A search stopped while a result page is read ends that page's reader at once, however long it
// would still work, and the run ends without a word.
TEST_F(NicoCollectorTest, AStoppedSearchEndsItsReaderAtOnce) {
    // Two mebibytes of this shape keep the reader process busy long enough for the cancel to find
    // it still at work.
    const std::string page = HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html;
    web.Script("www.nicovideo.jp", "/search/harbor", FixtureAnswer::Text(page));
    TNicoCollectorThread* collector = NewSearch();
    probe.Start(collector);
    const auto started = std::chrono::steady_clock::now();
    std::vector<pid_t> readers;
    // Polls until exactly one reader process is alive, for at most 20 seconds. If the time runs
    // out the loop ends too, and the size check after it fails the test.
    while ((readers = LiveHtmlReaderIds()).size() != 1 && std::chrono::steady_clock::now() - started < 20s) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(readers.size(), 1u);
    UnwantedReaders unwanted(readers);
    collector->Cancel();
    // The bound comes from the page's size, so the check is about the reader ending early and not
    // about it finishing its work.
    EXPECT_TRUE(unwanted.End(ReaderWorksAtMost(page.size())));
    EXPECT_LT(unwanted.MostCpuAfterwards(), kUnwantedReaderCpu);
    // Cancel does not wait for the run, so its end has to be pumped in before the lists are
    // checked.
    CollectorProbe::PumpUntil([this] { return probe.ended; });
    EXPECT_TRUE(probe.videos.empty());
    EXPECT_TRUE(probe.errors.empty());
}

// Read or refused as unreadable: the run ends without a video and without a word, and a page at
// the read limit takes the process no more than 512 MiB beyond what it held.
TEST_F(NicoCollectorTest, HostileResultPagesEndTheRunQuietly) {
    std::vector<HostilePage> pages = HostilePages({HostileShape::CdataInSvg}, AtTheCap(4 * 1024 * 1024));
    // As large as an answer read into memory may be, with room for the headers.
    pages.push_back(HostileShapePage(HostileShape::UnclosedLinks, AtTheCap(platform::kMaxAnswerInMemory) - 1024));
    for (const HostilePage& page : pages) {
        // Scripting the path again replaces the answer of the previous round.
        web.Script("www.nicovideo.jp", "/search/harbor", FixtureAnswer::Text(page.html));
        CollectorProbe run;
        // Created after the page was built and just before the run, so the growth it measures is
        // that of the run and not of the test's own data.
        const PeakMemoryGrowth memory;
        run.RunToItsEnd(NewSearch(L"harbor", 0, kNewestFirst, &run));
        // The memory figure is compared only where the measurement means something; the checks on
        // how the run ended apply in either case.
        if (PeakMemoryGrowth::Meaningful()) {
            EXPECT_LT(memory.Bytes(), kMaxPageMemory) << page.name;
        }
        EXPECT_TRUE(run.ended) << page.name;
        EXPECT_TRUE(run.videos.empty()) << page.name;
        EXPECT_TRUE(run.errors.empty()) << page.name;
    }
}

// Result entries among comments that leave an element open around each (ResultsLeftOpen): every
// entry is read whole, however deep the page nests after them.
TEST_F(NicoCollectorTest, EntriesInsideElementsLeftOpenAreRead) {
    // The same list is expected for 600 and for 2000 items: only the entries at the indexes in
    // kEntriesLeftOpen count, however much follows them.
    std::vector<TMovieEntry> expected;
    for (const std::size_t i : kEntriesLeftOpen) {
        const std::wstring n = std::to_wstring(i);
        // The fourth field, the author, stays empty because result entries of this site give none.
        expected.push_back({L"http://www.nicovideo.jp/watch/sm" + n, L"港 " + n, L"説明 " + n, L"", L"12:" + n});
    }
    const auto entry = [](std::size_t i) {
        const std::string n = std::to_string(i);
        return "<div class=\"thumb_col_1\"><p class=\"vinfo_length\"><span>12:" + n +
               "</span></p><p class=\"TXT12\"><a class=\"watch\" href=\"watch/sm" + n + "\">港 " + n +
               "</a></p><p class=\"vinfo_description\">説明 " + n + "</p></div>";
    };
    for (const LeftOpen kind : kLeftOpenKinds) {
        for (const std::size_t items : {600, 2000}) {
            SCOPED_TRACE(testing::Message() << LeftOpenName(kind) << " " << items);
            const std::string page =
                "<html><head><title>港 ‐ ニコニコ動画 検索結果</title></head><body><div id=\"PAGEBODY\">" +
                ResultsLeftOpen(kind, items, entry) + "</div></body></html>";
            // The page is captured by value because the server keeps this function after the
            // loop's string is gone. Later page numbers get a page without entries, which ends the
            // run after the second request.
            web.Script("www.nicovideo.jp", "/search/harbor", [page](const FixtureRequest& request) {
                return FixtureAnswer::Text(GetQueryValue(request.query, "page") == "1" ? page : "<p>該当なし</p>");
            });
            CollectorProbe run;
            run.RunToItsEnd(NewSearch(L"harbor", 0, kNewestFirst, &run));
            EXPECT_EQ(run.videos, expected);
            EXPECT_TRUE(run.errors.empty());
        }
    }
}

// An item without a length or a description is still reported, with that field empty: sm102 has no
// length and sm105 no description. The comparison covers all fields and the order across both
// pages.
TEST_F(NicoCollectorTest, AnItemGivesItsWatchPageTitleLengthAndDescription) {
    ServeHarbor({"nico/results-col1.html", "nico/results-col2.html"});
    probe.RunToItsEnd(NewSearch());
    // Url, Title, Description, Author, Duration.
    const std::vector<TMovieEntry> expected = {
        {L"http://www.nicovideo.jp/watch/sm101", L"港の朝", L"朝の港の景色です。", L"", L"12:34"},
        {L"http://www.nicovideo.jp/watch/sm102", L"灯台の夜", L"夜の灯台。", L"", L""},
        {L"http://www.nicovideo.jp/watch/sm105", L"長い船旅", L"", L"", L"1:02"},
        {L"http://www.nicovideo.jp/watch/nm106", L"波の音", L"波の音だけ。", L"", L""},
        {L"http://www.nicovideo.jp/watch/sm201", L"桟橋", L"桟橋を歩く。", L"", L"0:45"},
        {L"http://www.nicovideo.jp/watch/sm202", L"汽笛", L"", L"", L"7:00"},
    };
    EXPECT_EQ(probe.videos, expected);
}

// The duration is the first run of digits followed directly by a colon and more digits. "1:02:03"
// therefore gives "1:02"; in "12:ab 3:45" the 12 has no digit after its colon, so the match moves
// on to "3:45"; and "12 : 34" gives nothing because of the spaces.
TEST_F(NicoCollectorTest, TheFirstLengthNumberOfAnItemIsItsDuration) {
    const std::string digits(1000000, '9');
    struct Case {
        std::string length;
        std::string duration;
    };
    const Case cases[] = {
        {"<span>12:34</span>", "12:34"},
        {"再生時間 <b>1:02:03</b>", "1:02"},
        {"12:ab 3:45", "3:45"},
        {"x123456:7y", "123456:7"},
        {"12 : 34", ""},
        // A megabyte of digits is read once, whether a colon ends it or not.
        {digits, ""},
        {digits + ":05", digits + ":05"},
    };
    std::string page = "<html><body>";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index serves as the video number, which gives each case an address of its own and
        // keeps the videos in the order of the cases.
        page += "<div class=\"thumb_col_1\"><p class=\"vinfo_length\">" + cases[i].length +
                "</p><a class=\"watch\" href=\"watch/sm" + std::to_string(i) + "\">動画</a></div>";
    }
    page += "</body></html>";
    web.Script("www.nicovideo.jp", "/search/harbor", [page](const FixtureRequest& request) {
        return FixtureAnswer::Text(GetQueryValue(request.query, "page") == "1" ? page : "<p>該当なし</p>");
    });
    probe.RunToItsEnd(NewSearch());
    // Stops the test on a wrong count, since the loop below indexes both lists together.
    ASSERT_EQ(probe.videos.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Only the first 20 characters go into the message, as two of the cases are a million
        // digits long.
        EXPECT_EQ(platform::WideToUtf8(probe.videos[i].Duration), cases[i].duration) << cases[i].length.substr(0, 20);
    }
}

TEST_F(NicoCollectorTest, APageWithoutResultItemsEndsTheRunWithoutError) {
    // With an empty list page 1 already is the page without results.
    ServeHarbor({});
    probe.RunToItsEnd(NewSearch());
    EXPECT_EQ(Targets(web), std::vector<std::string>{"/search/harbor?sort=f&order=d&page=1"});
    EXPECT_TRUE(probe.events.empty());
}

TEST_F(NicoCollectorTest, AnOwnerThatWantsNoMoreStopsTheRunAtOnce) {
    ServeHarbor({"nico/results-col1.html", "nico/results-col2.html"});
    // The probe wants no more at the third video. The fourth one on the same page must then go
    // unreported, and neither the pause nor the request for page 2 may follow.
    probe.stopAt = 3;
    probe.RunToItsEnd(NewSearch());
    EXPECT_EQ(probe.Urls(), std::vector<std::string>(kPage1Urls.begin(), kPage1Urls.begin() + 3));
    EXPECT_EQ(web.Requests().size(), 1u);
    EXPECT_TRUE(probe.pauses.empty());
}

TEST_F(NicoCollectorTest, AnErrorPageWithResultsIsRead) {
    // The status does not decide, the content does: page 1 is read although it comes with status
    // 500, and page 2 ends the run because it has no entries, not because of its status.
    web.Script("www.nicovideo.jp", "/search/harbor", [](const FixtureRequest& request) {
        if (GetQueryValue(request.query, "page") != "1") return FixtureAnswer::Text("<p>該当なし</p>", 500);
        return FixtureAnswer::Text(ReadFixture("collector/nico/results-col1.html"), 500);
    });
    probe.RunToItsEnd(NewSearch());
    EXPECT_EQ(probe.Urls(), kPage1Urls);
    EXPECT_EQ(web.Requests().size(), 2u);
    EXPECT_TRUE(probe.errors.empty());
}

TEST_F(NicoCollectorTest, AnEmptyPageEndsTheRunQuietly) {
    web.Script("www.nicovideo.jp", "/search/harbor", [](const FixtureRequest& request) {
        // An empty body counts as a page without results. It is reached through the normal pause,
        // hence one pause and two requests, and it causes no error message.
        if (GetQueryValue(request.query, "page") != "1") return FixtureAnswer::Text("");
        return FixtureAnswer::Text(ReadFixture("collector/nico/results-col1.html"));
    });
    probe.RunToItsEnd(NewSearch());
    EXPECT_EQ(probe.Urls(), kPage1Urls);
    EXPECT_EQ(Targets(web), (std::vector<std::string>{"/search/harbor?sort=f&order=d&page=1",
                                                      "/search/harbor?sort=f&order=d&page=2"}));
    EXPECT_TRUE(probe.errors.empty());
    EXPECT_EQ(probe.pauses, std::vector<int>{2000});
}

// Types other than 0 and 1 and sort labels that do not match exactly are turned down; the last
// label differs from a valid one by a trailing space alone. The run still ends normally, without
// an error event.
TEST_F(NicoCollectorTest, ASearchItCannotMakeEndsBeforeAnyRequest) {
    ServeHarbor({"nico/results-col1.html"});
    struct Case {
        int type;
        const char* sort;
    };
    for (const Case& c :
         {Case{2, kNewestFirst}, Case{-1, kNewestFirst}, Case{0, ""}, Case{0, "人気順"}, Case{1, "投稿が新しい順 "}}) {
        CollectorProbe run;
        auto* collector = NewSearch(L"harbor", c.type, c.sort);
        // NewSearch attached the collector to the fixture's probe. Attaching it again hands its
        // events to `run`, the probe that waits for the end.
        run.Attach(*collector);
        run.RunToItsEnd(collector);
        EXPECT_TRUE(run.events.empty()) << c.type << " " << c.sort;
    }
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(NicoCollectorTest, WithAnAccountTheSearchFollowsTheLogIn) {
    ServeHarbor({"nico/results-col2.html"});
    TNicoCollectorThread* collector = NewSearch();
    collector->SetAccount(kMail, kPassword);
    probe.RunToItsEnd(collector);
    const std::vector<FixtureRequest> requests = web.Requests();
    // The log-in, page 1 with its two videos, and page 2, which has no results.
    ASSERT_EQ(requests.size(), 3u);
    // Compares the path without its query, because the log-in address also carries
    // "?site=niconico".
    EXPECT_EQ(requests[0].method + " " + requests[0].scheme + "://" + requests[0].host + requests[0].path,
              "POST https://secure.nicovideo.jp/secure/login");
    EXPECT_EQ(requests[1].method + " " + requests[1].scheme + "://" + requests[1].host + requests[1].target,
              "GET http://www.nicovideo.jp/search/harbor?sort=f&order=d&page=1");
    // The session cookie set by the log-in on the secure host must travel along to the search on
    // the www host.
    EXPECT_NE(requests[1].Header("Cookie").find(std::string("user_session=") + kSessionValue), std::string::npos);
    EXPECT_EQ(probe.videos.size(), 2u);
    EXPECT_TRUE(probe.errors.empty());
}

TEST_F(NicoCollectorTest, ARefusedLogInIsReportedAndNothingIsSearched) {
    ServeHarbor({"nico/results-col2.html"});
    TNicoCollectorThread* collector = NewSearch();
    collector->SetAccount(kMail, "wrong");
    probe.RunToItsEnd(collector);
    // The error is the sole event, and the log-in the sole request: after a refusal the collector
    // does not go on to search anonymously.
    EXPECT_EQ(probe.events, std::vector<std::string>{"error ニコニコ動画にログインできません。"});
    EXPECT_EQ(Targets(web), std::vector<std::string>{"/secure/login?site=niconico"});
}

TEST_F(NicoCollectorTest, AnAccountWithoutPasswordSearchesWithoutLogIn) {
    ServeHarbor({});
    TNicoCollectorThread* collector = NewSearch();
    // A mail address alone is not enough for a log-in. With the password empty the search is made
    // as if no account were set.
    collector->SetAccount(kMail, "");
    probe.RunToItsEnd(collector);
    EXPECT_EQ(Targets(web), std::vector<std::string>{"/search/harbor?sort=f&order=d&page=1"});
}

TEST_F(NicoCollectorTest, ASiteThatCannotBeReachedIsReported) {
    // An override without routes covers the fixture's own for this test, so the site's name leads
    // nowhere and the connection fails.
    HostOverrideScope unresolvable({});
    probe.RunToItsEnd(NewSearch());
    EXPECT_EQ(probe.events, std::vector<std::string>{"error 'www.nicovideo.jp' に接続できません。"});
}

// Page 2 has to be fetched before the repeat can be noticed. Its videos are then not reported a
// second time, and page 3 is not requested.
TEST_F(NicoCollectorTest, ASiteThatRepeatsItsPageEndsTheResults) {
    // The same page for the first three numbers; a run that missed the repeat ends at the fourth.
    ServeHarbor({"nico/results-col1.html", "nico/results-col1.html", "nico/results-col1.html"});
    probe.RunToItsEnd(NewSearch());
    EXPECT_EQ(Targets(web), (std::vector<std::string>{"/search/harbor?sort=f&order=d&page=1",
                                                      "/search/harbor?sort=f&order=d&page=2"}));
    EXPECT_EQ(probe.Urls(), kPage1Urls);
    EXPECT_TRUE(probe.errors.empty());
}

TEST_F(NicoCollectorTest, TheDefaultPauseWaitsTwoSecondsBetweenPages) {
    using Clock = std::chrono::steady_clock;
    // The answer function runs on the server's side while the test owns the list, so both take
    // this lock. The function refers to these locals, which is why the run must end before the
    // test returns.
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
    const auto pages = PagesByNumber({"nico/results-col2.html"}, "nico/results-none.html");
    web.Script("www.nicovideo.jp", "/search/harbor", [&](const FixtureRequest& request) {
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
        return pages(request);
    });
    auto* collector = new TNicoCollectorThread(true);
    collector->SetQuery(std::wstring(L"harbor"));
    collector->SetSort(kNewestFirst);
    // Attach replaces Pause, so the collector's own is saved before and put back after; otherwise
    // no real waiting would take place.
    const auto plainSleep = collector->Pause;
    probe.Attach(*collector);
    collector->Pause = plainSleep;
    probe.RunToItsEnd(collector);
    std::lock_guard lock(mutex);
    ASSERT_EQ(arrivals.size(), 2u);
    // Only a lower bound: reading page 1 also falls between the two arrivals and can lengthen the
    // gap but not shorten it.
    EXPECT_GE(arrivals[1] - arrivals[0], std::chrono::milliseconds(2000));
}

// At the program's end the collectors that free themselves are cancelled and waited for: a cancel
// cuts the pause between pages and the page request under way.
class NicoCollectorCancelTest : public NicoCollectorTest {
protected:
    // A search with the real pause, started.
    TNicoCollectorThread* StartSearch() {
        auto* collector = new TNicoCollectorThread(true);
        collector->SetQuery(std::wstring(L"harbor"));
        collector->SetSort(kNewestFirst);
        // Saved across Attach, which would replace it; a cancel needs a real wait to cut short.
        const auto realPause = collector->Pause;
        probe.Attach(*collector);
        collector->Pause = realPause;
        probe.Start(collector);
        return collector;
    }
    // How long the program's end waited for the collectors.
    std::chrono::milliseconds CancelAndWait() {
        // The flag is raised before the wait, as at the program's end, and lowered again
        // afterwards so that later tests in this process find the normal state.
        platform::SetMainThreadShuttingDown(true);
        const auto start = std::chrono::steady_clock::now();
        CancelAndWaitForSelfFreeingThreads();
        const auto waited = std::chrono::steady_clock::now() - start;
        platform::SetMainThreadShuttingDown(false);
        return std::chrono::duration_cast<std::chrono::milliseconds>(waited);
    }
};

TEST_F(NicoCollectorCancelTest, ACancelCutsThePauseBetweenPages) {
    ServeHarbor({"nico/results-col1.html", "nico/results-col2.html"});
    StartSearch();
    // Once all four videos of page 1 have arrived, the pause before page 2 is what comes next.
    CollectorProbe::PumpUntil([this] { return probe.videos.size() == kPage1Urls.size(); });
    EXPECT_LT(CancelAndWait(), std::chrono::milliseconds(1000)) << "the pause lasts 2000 ms";
    // Nothing is pumped after CancelAndWait, so the end must already have reached the probe when
    // it returns.
    EXPECT_TRUE(probe.ended);
    EXPECT_EQ(web.Requests("/search/harbor").size(), 1u);
}

TEST_F(NicoCollectorCancelTest, ACancelEndsAHeldPageRequest) {
    FixtureAnswer held = FixtureAnswer::Text(std::string(1000, ' '));
    // One byte every 100 ms makes 1000 bytes last 1000 × 0.1 s = 100 s, far beyond the one second
    // allowed for the cancel.
    held.chunk = 1;
    held.interval = std::chrono::milliseconds(100);
    held.limit = std::chrono::milliseconds(60000);
    web.Script("www.nicovideo.jp", "/search/harbor", held);
    StartSearch();
    // Waits until the server has seen the request, so that the cancel meets an answer under way
    // and not a search that has yet to ask.
    CollectorProbe::PumpUntil([this] { return !web.Requests("/search/harbor").empty(); });
    EXPECT_LT(CancelAndWait(), std::chrono::milliseconds(1000)) << "the answer takes 100 s";
    EXPECT_TRUE(probe.ended);
    EXPECT_TRUE(probe.videos.empty());
    EXPECT_TRUE(probe.errors.empty()) << "a cancelled request ends the run quietly";
}

}  // namespace
