/*
 * Checks the label tables offered for searches and the base class's contract with its listeners.
 * The table tests load each table as a list and as a map and compare the two. The thread tests
 * hand a TestCollector a lambda as its work, run it through a CollectorProbe and look at the
 * results once the end event has run. Locals that the lambdas capture by reference are therefore
 * read only after the worker has finished with them, or after an explicit handshake.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>

#include "app/collector/MovieCollectorBaseThread.h"
#include "tests/app/collector/CollectorProbe.h"
#include "tests/support/RecordingMessageBoxHost.h"

namespace {

TEST(SearchTablesTest, LabelListsHoldTheLabelsInTableOrder) {
    std::vector<AnsiString> labels{"left over"};
    // The list starts with a stale entry and is then reused for a second table: loading has to
    // replace the contents, or the sizes would be 5 and 16 instead of 4 and 12.
    TMovieCollectorBaseThread::LoadStringList(YoutubeSearchLanguages, labels);
    EXPECT_EQ(labels, (std::vector<AnsiString>{"日本語", "英語", "韓国語", "すべての言語"}));
    TMovieCollectorBaseThread::LoadStringList(NicoSortOrders, labels);
    EXPECT_EQ(labels.size(), 12u);
    // The list must hold the Label column only, so no row's Value may turn up in it. The walk ends
    // as the loaders do, at the row with an empty label.
    for (const TLabelValue* table : {YoutubeSearchLanguages, NicoSortOrders}) {
        TMovieCollectorBaseThread::LoadStringList(table, labels);
        for (const TLabelValue* row = table; *row->Label != '\0'; ++row) {
            EXPECT_EQ(std::count(labels.begin(), labels.end(), AnsiString(row->Value)), 0) << row->Value;
        }
    }
}

// Comparing whole maps also shows that the stale entry is gone, and that a label with an empty
// fragment keeps its place in the map.
TEST(SearchTablesTest, LabelMapsGiveTheUrlFragments) {
    TLabelMap map{{"left over", "x"}};
    TMovieCollectorBaseThread::LoadStringMap(YoutubeSearchOrders, map);
    EXPECT_EQ(map, (TLabelMap{{"最新", "search_sort=video_date_uploaded"},
                              {"再生回数", "search_sort=video_view_count"},
                              {"評価", "search_sort=video_avg_rating"},
                              {"関連度", ""}}));

    TLabelMap search;
    TLabelMap browse;
    TMovieCollectorBaseThread::LoadStringMap(YoutubeSearchCategories, search);
    TMovieCollectorBaseThread::LoadStringMap(YoutubeBrowseCategories, browse);
    // The search and browse tables word the same kind of category differently, so a label from one
    // cannot be looked up in the other.
    EXPECT_FALSE(search.contains("ブログ"));
    EXPECT_EQ(search.at("ブログと人"), "search_category=22");
    EXPECT_EQ(browse.at("ブログ"), "/people");
}

// Pins the size and both ends of each table, so a row lost, added or moved at an end shows up by
// the table's name.
TEST(SearchTablesTest, EveryTableHasItsRowsFromFirstToLast) {
    struct Table {
        const char* name;
        const TLabelValue* rows;
        std::size_t count;
        TLabelMap::value_type first;
        TLabelMap::value_type last;
    };
    const Table tables[] = {
        {"NicoSortOrders",
         NicoSortOrders,
         12,
         {"投稿が新しい順", "sort=f&order=d"},
         {"時間が短い順", "sort=l&order=a"}},
        {"YoutubeBrowseCategories",
         YoutubeBrowseCategories,
         15,
         {"すべてのカテゴリ", "/videos"},
         {"旅行とイベント", "/travel"}},
        {"YoutubeBrowseCharts",
         YoutubeBrowseCharts,
         5,
         {"話題の動画", "/videos_comment_count"},
         {"お気に入り登録数の多い動画", "/videos_most_added_to_favorites"}},
        {"YoutubeBrowsePeriods", YoutubeBrowsePeriods, 4, {"すべての期間", "t=a"}, {"今月", "t=m"}},
        {"YoutubeSearchOrders", YoutubeSearchOrders, 4, {"最新", "search_sort=video_date_uploaded"}, {"関連度", ""}},
        {"YoutubeSearchUploadPeriods", YoutubeSearchUploadPeriods, 4, {"すべての期間", ""}, {"今月", "uploaded=m"}},
        {"YoutubeSearchDurations",
         YoutubeSearchDurations,
         4,
         {"すべての長さ", ""},
         {"長い(20分以上)", "search_duration=long"}},
        {"YoutubeSearchLanguages", YoutubeSearchLanguages, 4, {"日本語", "search_hl=ja"}, {"すべての言語", ""}},
        {"YoutubeSearchCategories",
         YoutubeSearchCategories,
         15,
         {"すべてのカテゴリ", ""},
         {"旅行とイベント", "search_category=19"}},
    };
    for (const Table& table : tables) {
        std::vector<AnsiString> labels;
        TLabelMap map;
        TMovieCollectorBaseThread::LoadStringList(table.rows, labels);
        TMovieCollectorBaseThread::LoadStringMap(table.rows, map);
        // Stops the test on a wrong count, since front() and back() below need a list that is not
        // empty.
        ASSERT_EQ(labels.size(), table.count) << table.name;
        // A repeated label would collapse into one key and leave the map smaller than the list.
        EXPECT_EQ(map.size(), table.count) << table.name << ": labels are unique";
        EXPECT_EQ(labels.front(), table.first.first) << table.name;
        EXPECT_EQ(map.at(labels.front()), table.first.second) << table.name;
        EXPECT_EQ(labels.back(), table.last.first) << table.name;
        EXPECT_EQ(map.at(labels.back()), table.last.second) << table.name;
    }
}

// Only an empty label ends a table. Row "b" has an empty value and is kept, the third row ends the
// loading despite its value, and "c" after it is not reached.
TEST(SearchTablesTest, LoadingStopsAtTheFirstEmptyLabel) {
    const TLabelValue rows[] = {{"a", "1"}, {"b", ""}, {"", "ignored"}, {"c", "3"}, {"", ""}};
    std::vector<AnsiString> labels;
    TLabelMap map;
    TMovieCollectorBaseThread::LoadStringList(rows, labels);
    TMovieCollectorBaseThread::LoadStringMap(rows, map);
    EXPECT_EQ(labels, (std::vector<AnsiString>{"a", "b"}));
    EXPECT_EQ(map, (TLabelMap{{"a", "1"}, {"b", ""}}));
}

// A collector whose work the test gives.
class TestCollector : public TMovieCollectorBaseThread {
public:
    // Passing true creates the thread suspended, which leaves the test time to set callbacks
    // before Start.
    explicit TestCollector(std::function<void(TestCollector&)> work)
        : TMovieCollectorBaseThread(true), work_(std::move(work)) {}

    using TMovieCollectorBaseThread::NotifyMovieFound;
    using TMovieCollectorBaseThread::ReportError;

protected:
    void Run() override {
        // The work goes through RunCollector rather than being called directly, so that exceptions
        // it throws meet the base class's handling.
        RunCollector([this] { work_(*this); });
    }

private:
    std::function<void(TestCollector&)> work_;
};

TMovieEntry Video(int number) {
    TMovieEntry entry;
    entry.Url = L"http://www.example.test/watch/" + std::to_wstring(number);
    entry.Title = L"動画" + std::to_wstring(number);
    return entry;
}

class MovieCollectorBaseThreadTest : public ::testing::Test {
protected:
    // Each test gets a new probe, whose `ended` starts false. A test that runs a second collector
    // makes another probe for it.
    CollectorProbe probe;
    RecordingMessageBoxHost boxes;
};

// The probe is not attached here, so the collector has an end event but no OnMovieFound;
// NotifyMovieFound must then answer true by itself.
TEST_F(MovieCollectorBaseThreadTest, WithoutAListenerEveryReportGoesOn) {
    std::vector<bool> answers;
    auto* collector = new TestCollector([&](TestCollector& self) {
        answers.push_back(self.NotifyMovieFound(Video(1)));
        answers.push_back(self.NotifyMovieFound(Video(2)));
    });
    probe.RunToItsEnd(collector);
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

TEST_F(MovieCollectorBaseThreadTest, AListenerThatWantsNoMoreGetsNoFurtherVideo) {
    auto* collector = new TestCollector([](TestCollector& self) {
        for (int number = 1; number <= 3; ++number) {
            // The listener's cleared flag comes back as a false result, and it is the work that
            // has to stop on it. With stopAt 1 the loop returns after the first of its three
            // videos.
            if (!self.NotifyMovieFound(Video(number))) return;
        }
    });
    probe.Attach(*collector);
    probe.stopAt = 1;
    probe.RunToItsEnd(collector);
    ASSERT_EQ(probe.videos.size(), 1u);
    EXPECT_EQ(probe.videos[0].Url, Video(1).Url);
    EXPECT_EQ(probe.videos[0].Title, Video(1).Title);
}

// ErrorText changes only along with a delivered report: without a listener it keeps "earlier",
// with one it takes the new message. The second report passes an AnsiString and so also covers the
// conversion to wide text.
TEST_F(MovieCollectorBaseThreadTest, ErrorsReachOnlyAListener) {
    std::wstring textAfter;
    auto* unheard = new TestCollector([&](TestCollector& self) {
        self.ErrorText = L"earlier";
        self.ReportError(L"not heard");
        textAfter = self.ErrorText;
    });
    probe.RunToItsEnd(unheard);
    EXPECT_EQ(textAfter, L"earlier");

    CollectorProbe heard;
    auto* reporting = new TestCollector([&](TestCollector& self) {
        self.ReportError(AnsiString("接続できません"));
        textAfter = self.ErrorText;
    });
    heard.Attach(*reporting);
    heard.RunToItsEnd(reporting);
    EXPECT_EQ(heard.errors, std::vector<std::string>{"接続できません"});
    EXPECT_EQ(textAfter, L"接続できません");
}

// Of the three kinds, only a plain Exception reaches OnError, with its own message. The other two
// end the run without a report, and in all cases the end event runs and no message box appears.
TEST_F(MovieCollectorBaseThreadTest, TheWorksExceptionsEndTheRunAsTheirKindSays) {
    struct Case {
        std::function<void()> raise;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {[] { throw EMovieCollectorError("ソート項目(x)は存在しません。"); }, {}},
        {[] { throw std::runtime_error("not the program's exception"); }, {}},
        {[] { throw Exception("'www.nicovideo.jp' に接続できません。"); }, {"'www.nicovideo.jp' に接続できません。"}},
    };
    for (const Case& c : cases) {
        CollectorProbe run;
        // The lambda refers to the loop's `c`, which is still alive because RunToItsEnd returns
        // only after the thread's end event.
        auto* collector = new TestCollector([&](TestCollector&) { c.raise(); });
        run.Attach(*collector);
        run.RunToItsEnd(collector);
        EXPECT_TRUE(run.ended);
        EXPECT_TRUE(run.videos.empty());
        EXPECT_EQ(run.errors, c.errors);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MovieCollectorBaseThreadTest, AListenerClearedDuringTheRunIsNotCalledAgain) {
    std::promise<void> cleared;
    std::future<void> clearedSeen = cleared.get_future();
    bool secondAnswer = false;
    auto* collector = new TestCollector([&](TestCollector& self) {
        self.NotifyMovieFound(Video(1));
        // Holds the worker until the test has cleared the callback. The promise also orders the
        // two threads' accesses to OnMovieFound, which would otherwise race.
        clearedSeen.wait();
        EXPECT_FALSE(self.OnMovieFound);
        secondAnswer = self.NotifyMovieFound(Video(2));
    });
    probe.Attach(*collector);
    probe.Start(collector);
    CollectorProbe::PumpUntil([&] { return !probe.videos.empty(); });
    // The pointer is still valid here although the collector frees itself, because the worker is
    // waiting for the promise and cannot end before set_value.
    collector->OnMovieFound = nullptr;
    cleared.set_value();
    CollectorProbe::PumpUntil([&] { return probe.ended; });
    EXPECT_EQ(probe.videos.size(), 1u);
    // A cleared listener counts as none at all, so the second report answers true and the first
    // video remains the only one recorded.
    EXPECT_TRUE(secondAnswer);
}

}  // namespace
