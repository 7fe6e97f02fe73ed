#include <gtest/gtest.h>

#include <atomic>
#include <boost/regex.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/browser/ThreadHtmlAnalyzer.h"
#include "app/foundation/ConfigManager.h"
#include "app/sites/SiteRegistrations.h"
#include "platform/debug/DebugTrace.h"
#include "platform/http/AnswerLimit.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/app/browser/TestPictures.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/RecordingMessageBoxHost.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;

// The account the owners have configured for every site.
constexpr const char* kUser = "harbor";
constexpr const char* kPassword = "s3cret";

// Holds a worker at one point until the test lets it go on.
struct Gate {
    std::atomic<bool> armed{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> open{false};

    void Pass() {
        if (!armed) return;
        reached = true;
        while (!open) std::this_thread::sleep_for(1ms);
    }
};

// What the scripted site does in the next analysis; each test sets it before the thread starts,
// and reads what the site saw once the thread has ended.
struct SiteScript {
    std::string thumbnail = JpegPicture(80, 60);  // empty: the site has none
    std::string accountAt;                        // "prepare" or "thumbnail": a log-in is needed there
    bool accountRefused = false;                  // the configured account does not help either
    std::string complexityAt;                     // "prepare" or "title": the site's pattern gives up

    // Seen by the site.
    std::vector<std::string> prepared;  // the URLs, in order
    int thumbnailCalls = 0;
    int loadConfigCalls = 0;
};
// Made at the first test, not before main: its picture needs Qt's image writers.
SiteScript& Script() {
    static SiteScript script;
    return script;
}
Gate afterFirstCandidate;  // the first prepared downloader waits in its destructor

// A site of the test, with players written "[scripted:<id>]" into a page.
class TScriptedSite : public TSiteDownloader {
public:
    static constexpr const char* kPattern = "http://scripted\\.example\\.test/video/.+";

    ~TScriptedSite() override {
        if (!Url.empty() && Script().prepared.size() == 1) afterFirstCandidate.Pass();
    }

    void LoadConfig() override { ++Script().loadConfigCalls; }
    void Prepare() override {
        Script().prepared.push_back(Url);
        if (Script().accountAt == "prepare") NeedAccount();
        if (Script().complexityAt == "prepare") GiveUp();
    }
    bool DownloadThumbnail(TStream* stream) override {
        ++Script().thumbnailCalls;
        if (Script().accountAt == "thumbnail") NeedAccount();
        if (Script().thumbnail.empty()) return false;
        stream->WriteBuffer(Script().thumbnail.data(), static_cast<int>(Script().thumbnail.size()));
        return true;
    }
    WideString GetTitle() override {
        if (Script().complexityAt == "title") GiveUp();
        return WideString(L"港の動画 " + platform::Utf8ToWide(Url.substr(Url.rfind('/') + 1)));
    }
    WideString GetDescription() override { return WideString(L"防波堤から"); }
    WideString GetExtension() override { return WideString(L".flv"); }
    bool IsLive() override { return true; }
    bool DownloadMovie(TStream*, std::wstring*) override { return false; }

    void PickupEmbedMovies(std::vector<std::string>& urls, const std::string& html) override {
        constexpr std::string_view kOpening = "[scripted:";
        for (std::size_t at = html.find(kOpening); at != std::string::npos; at = html.find(kOpening, at + 1)) {
            const std::size_t end = html.find(']', at);
            if (end == std::string::npos) return;
            const std::size_t id = at + kOpening.size();
            urls.push_back("http://scripted.example.test/video/" + html.substr(id, end - id));
        }
    }

private:
    void NeedAccount() const {
        if (Script().accountRefused || UserName != kUser || Password != kPassword) {
            throw ESiteDownloaderAccountInformationNeeded("Mixi", "ログイン情報が必要です。");
        }
    }
    [[noreturn]] static void GiveUp() { throw boost::regex_error(boost::regex_constants::error_complexity); }
};

const std::string kScriptedPage = "http://scripted.example.test/video/1";
const std::string kYoutubeId = "Lh0use-_9Q";
const std::string kYoutubeWatch = "http://www.youtube.com/watch?v=" + kYoutubeId;
const std::string kYoutubeEmbed = "<embed src=\"http://www.youtube.com/v/" + kYoutubeId + "\" type=\"x-flash\">";
const std::string kNicoWatch = "http://www.nicovideo.jp/watch/sm9";
const std::string kNicoEmbed =
    "<script type=\"text/javascript\" src=\"http://ext.nicovideo.jp/thumb_watch/sm9\"></script>";

// An analysis thread that counts its own end.
class ProbedAnalyzer : public THtmlAnalyzerThread {
public:
    explicit ProbedAnalyzer(std::atomic<int>& freed) : freed_(freed) {}
    ~ProbedAnalyzer() override { ++freed_; }

private:
    std::atomic<int>& freed_;
};

// What the owner saw of one analysis.
struct Seen {
    std::vector<TMovieInfo> videos;
    std::vector<std::string> asks;  // "key user password" of every account request
    int endEvents = 0;
    bool onMainThread = true;

    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const TMovieInfo& video : videos) urls.push_back(video.url);
        return urls;
    }
};

// Runs the main thread's queued calls until `done` holds, at most `within`; false when it still
// does not by then.
bool PumpUntilWithin(const std::function<bool()>& done, std::chrono::milliseconds within) {
    const auto limit = std::chrono::steady_clock::now() + within;
    while (!done() && std::chrono::steady_clock::now() < limit) platform::CheckSynchronize(20);
    return done();
}

// For a step of an analysis, which waits for the fixture server's answers (the page, a site's pages
// and pictures).
bool PumpUntil(const std::function<bool()>& done) { return PumpUntilWithin(done, kFixtureAnswersLimit); }

class HtmlAnalyzerThreadTest : public ::testing::Test {
protected:
    HtmlAnalyzerThreadTest() {
        Script() = SiteScript();
        afterFirstCandidate.armed = false;
        afterFirstCandidate.reached = false;
        afterFirstCandidate.open = false;
    }

    // Starts an analysis of `url` as the browser tab does. Its account handler follows the owners'
    // rule: the configured account, when both its texts differ from the ones the site holds.
    ProbedAnalyzer* Start(const std::string& url, Seen& seen, bool accountHandler = true) {
        auto* thread = NewThread<ProbedAnalyzer>(freed);
        thread->OnMovieFound = [&seen](const TMovieInfo& info) {
            seen.onMainThread &= platform::IsMainThread();
            seen.videos.push_back(info);
        };
        if (accountHandler) {
            thread->OnAccountNeeded = [&seen](AnsiString key, AnsiString& user, AnsiString& password, bool& ok) {
                seen.onMainThread &= platform::IsMainThread();
                seen.asks.push_back(key + " " + user + " " + password);
                if (user == kUser || password == kPassword) return;
                user = kUser;
                password = kPassword;
                ok = true;
            };
        }
        thread->OnTerminate = [&seen](TThread*) {
            seen.onMainThread &= platform::IsMainThread();
            ++seen.endEvents;
        };
        thread->SetUrl(AnsiString(url));
        thread->Start();
        return thread;
    }

    // An analysis of `url` to the thread's end.
    Seen Analyze(const std::string& url, bool accountHandler = true) {
        return AnalyzeWithin(url, accountHandler, kFixtureAnswersLimit);
    }
    // The same for a live page of `bytes`, which its site hands a reader: also as long as the
    // reader may work on it (a busy machine or a sanitizer may take it to its deadline).
    Seen AnalyzeLivePage(const std::string& url, std::size_t bytes) {
        return AnalyzeWithin(url, true, kFixtureAnswersLimit + ReaderWorksAtMost(bytes));
    }

    Seen AnalyzeWithin(const std::string& url, bool accountHandler, std::chrono::milliseconds limit) {
        Seen seen;
        const int before = freed;
        Start(url, seen, accountHandler);
        EXPECT_TRUE(PumpUntilWithin([&] { return freed == before + 1; }, limit)) << "the thread did not end";
        return seen;
    }

    // Serves `body` as the page "http://www.example.test/<name>".
    std::string ServePage(const std::string& name, const std::string& body) {
        web.Script("www.example.test", "/" + name, FixtureAnswer::Text(body));
        return "http://www.example.test/" + name;
    }

    std::vector<std::string> RequestedUrls() const {
        std::vector<std::string> urls;
        for (const FixtureRequest& r : web.Requests()) urls.push_back(r.method + " " + r.host + r.target);
        return urls;
    }

    FreshRegistry settings;
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes{web.Routes()};
    RecordingMessageBoxHost boxes;
    // Before the program's sites, so that its players come first in a page.
    TSiteDownloaderRegister<TScriptedSite> scripted{TScriptedSite::kPattern, 0x1000};
    TSiteRegistrations sites;
    std::atomic<int> freed{0};
};

TEST_F(HtmlAnalyzerThreadTest, APageASiteAcceptsIsTheOnlyCandidateAndIsNotFetched) {
    const Seen seen = Analyze(kScriptedPage);
    ASSERT_EQ(seen.videos.size(), 1u);
    const TMovieInfo& video = seen.videos[0];
    EXPECT_EQ(video.url, kScriptedPage);
    EXPECT_EQ(video.title, L"港の動画 1");
    EXPECT_EQ(video.description, L"防波堤から");
    EXPECT_TRUE(video.isLive);
    ASSERT_TRUE(video.thumbnail);
    EXPECT_EQ(video.thumbnail->GetImage().size(), QSize(80, 60));
    EXPECT_TRUE(web.Requests().empty());
    EXPECT_EQ(seen.endEvents, 1);
    EXPECT_TRUE(seen.onMainThread);
}

TEST_F(HtmlAnalyzerThreadTest, PlayersOfTwoSitesComeInRegistrationOrderEachWithItsOwnThumbnail) {
    web.Script("img.youtube.com", "/vi/" + kYoutubeId + "/default.jpg",
               FixtureAnswer::Text(JpegPicture(120, 90), 200, "image/jpeg"));
    web.Script("tn.nicovideo.jp", "/smile", FixtureAnswer::Text(JpegPicture(130, 100), 200, "image/jpeg"));
    // The page names YouTube's player first; niconico is registered before YouTube.
    const std::string page = ServePage("players.html", "<html><body>" + kYoutubeEmbed + "<p>港</p>" + kNicoEmbed);

    const Seen seen = Analyze(page);
    ASSERT_EQ(seen.Urls(), (std::vector<std::string>{kNicoWatch, kYoutubeWatch}));
    EXPECT_EQ(seen.videos[0].title, L"夜の港と灯台");
    EXPECT_EQ(seen.videos[1].title, L"夜の港と灯台");
    EXPECT_NE(seen.videos[0].description.find(L"灯台の光が港の夜を照らします。"), std::wstring::npos);
    EXPECT_NE(seen.videos[1].description.find(L"防波堤の先の灯台を"), std::wstring::npos);
    // Both sites leave the stream at its end.
    ASSERT_TRUE(seen.videos[0].thumbnail && seen.videos[1].thumbnail);
    EXPECT_EQ(seen.videos[0].thumbnail->GetImage().size(), QSize(130, 100));
    EXPECT_EQ(seen.videos[1].thumbnail->GetImage().size(), QSize(120, 90));
    EXPECT_FALSE(seen.videos[0].isLive);
    EXPECT_EQ(web.Requests("/players.html").size(), 1u);
    EXPECT_EQ(seen.endEvents, 1);
    EXPECT_TRUE(seen.onMainThread);
}

TEST_F(HtmlAnalyzerThreadTest, AMissingThumbnailIsLeftEmptyAndAnUndecodableOneGivesANullImage) {
    Script().thumbnail.clear();
    Seen seen = Analyze(kScriptedPage);
    ASSERT_EQ(seen.videos.size(), 1u);
    EXPECT_FALSE(seen.videos[0].thumbnail);
    EXPECT_EQ(seen.videos[0].title, L"港の動画 1");

    Script() = SiteScript();
    Script().thumbnail = "<html>Not Found</html>";
    seen = Analyze(kScriptedPage);
    ASSERT_EQ(seen.videos.size(), 1u);
    ASSERT_TRUE(seen.videos[0].thumbnail);
    EXPECT_TRUE(seen.videos[0].thumbnail->GetImage().isNull());
}

TEST_F(HtmlAnalyzerThreadTest, AnAccountIsAskedForOnlyWhereTheSiteReadsAndOnlyWithAHandler) {
    const std::string noAccount = "Mixi  ";
    const std::string configured = std::string("Mixi ") + kUser + " " + kPassword;
    struct Case {
        const char* name;
        std::string accountAt;
        bool refused;
        bool handler;
        std::vector<std::string> asks;
        std::size_t videos;
        int thumbnailCalls;
    };
    const Case cases[] = {
        {"the thumbnail needs a log-in: asked, then read again", "thumbnail", false, true, {noAccount}, 1, 2},
        {"the account does not help: asked again and dropped", "thumbnail", true, true, {noAccount, configured}, 0, 2},
        {"Prepare needs a log-in: never asked", "prepare", false, true, {}, 0, 0},
        {"no handler: dropped at once", "thumbnail", false, false, {}, 0, 1},
    };
    for (const Case& c : cases) {
        Script() = SiteScript();
        Script().accountAt = c.accountAt;
        Script().accountRefused = c.refused;
        const Seen seen = Analyze(kScriptedPage, c.handler);
        EXPECT_EQ(seen.asks, c.asks) << c.name;
        EXPECT_EQ(seen.videos.size(), c.videos) << c.name;
        EXPECT_EQ(Script().thumbnailCalls, c.thumbnailCalls) << c.name;
        EXPECT_EQ(Script().prepared.size(), 1u) << c.name << ": Prepare is not repeated";
        EXPECT_EQ(seen.endEvents, 1) << c.name;
        EXPECT_TRUE(seen.onMainThread) << c.name;
    }
}

TEST_F(HtmlAnalyzerThreadTest, TheDownloadersRunWithTheirDefaultSettings) {
    Analyze(kScriptedPage);
    EXPECT_EQ(Script().loadConfigCalls, 0);

    // YouTube's quality setting would change what the site asks for, were it loaded.
    web.Script("img.youtube.com", "/vi/" + kYoutubeId + "/default.jpg",
               FixtureAnswer::Text(JpegPicture(120, 90), 200, "image/jpeg"));
    std::vector<std::vector<std::string>> requests;
    std::vector<Seen> runs;
    for (const bool highQuality : {false, true}) {
        GetConfigManager()->Config.Youtube.DownloadHQMovie = highQuality;
        const std::size_t before = web.Requests().size();
        runs.push_back(Analyze(kYoutubeWatch));
        const std::vector<std::string> all = RequestedUrls();
        requests.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }
    EXPECT_EQ(requests[0], requests[1]);
    ASSERT_EQ(runs[0].videos.size(), 1u);
    ASSERT_EQ(runs[1].videos.size(), 1u);
    EXPECT_EQ(runs[0].videos[0].title, runs[1].videos[0].title);
    EXPECT_EQ(runs[0].videos[0].description, runs[1].videos[0].description);
    EXPECT_EQ(runs[0].videos[0].url, runs[1].videos[0].url);
}

TEST_F(HtmlAnalyzerThreadTest, ThePageEndsAtItsFirstZeroByte) {
    const std::string page = ServePage("zero.html", std::string("<p>[scripted:A]</p>\0<p>[scripted:B]</p>", 40));
    const Seen seen = Analyze(page);
    EXPECT_EQ(seen.Urls(), std::vector<std::string>{"http://scripted.example.test/video/A"});
}

TEST_F(HtmlAnalyzerThreadTest, ARepeatedPlayerIsReadOnceAndAPageReadsAtMostAHundred) {
    ScratchFolder scratch;
    const std::string tracePath = scratch / "trace.log";
    const ScopedEnv trace(platform::kTraceFileVariable, tracePath);
    std::string same;
    std::string distinct;
    for (int i = 0; i < 1000; ++i) {
        same += "<p>[scripted:same]</p>";
        distinct += "<p>[scripted:" + std::to_string(i) + "]</p>";
    }

    Seen seen = Analyze(ServePage("same.html", same));
    EXPECT_EQ(seen.Urls(), std::vector<std::string>{"http://scripted.example.test/video/same"});
    EXPECT_EQ(Script().prepared.size(), 1u);
    EXPECT_EQ(ReadTextFile(tracePath).find("page analysis"), std::string::npos);

    Script() = SiteScript();
    seen = Analyze(ServePage("distinct.html", distinct));
    ASSERT_EQ(seen.videos.size(), 100u);
    EXPECT_EQ(seen.videos.front().url, "http://scripted.example.test/video/0");
    EXPECT_EQ(seen.videos.back().url, "http://scripted.example.test/video/99");
    EXPECT_EQ(Script().prepared.size(), 100u);
    EXPECT_NE(ReadTextFile(tracePath).find("page analysis: the page names 1000 videos, only the first 100 are read"),
              std::string::npos);
}

TEST_F(HtmlAnalyzerThreadTest, APageThatCannotBeReadDeliversNothingAndShowsNothing) {
    // No player either way: a 404 page.
    Seen seen = Analyze("http://www.example.test/missing.html");
    EXPECT_TRUE(seen.videos.empty());
    EXPECT_EQ(seen.endEvents, 1);
    EXPECT_EQ(web.Requests("/missing.html").size(), 1u);
    {
        const HostOverrideScope nowhere(std::vector<std::string>{});
        seen = Analyze("http://www.example.test/players.html");
    }
    EXPECT_TRUE(seen.videos.empty());
    EXPECT_EQ(seen.endEvents, 1);
    EXPECT_TRUE(web.Requests("/players.html").empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HtmlAnalyzerThreadTest, ALivePageOfAMillionNestedElementsIsUnreadable) {
    std::string page = "<html><head><title>nested</title></head><body>";
    for (int i = 0; i < 1000000; ++i) page += "<span>";
    web.Script("live.nicovideo.jp", "/watch/lv1", FixtureAnswer::Text(page));
    const Seen seen = AnalyzeLivePage("http://live.nicovideo.jp/watch/lv1", page.size());
    EXPECT_EQ(web.Requests("/watch/lv1").size(), 1u);
    EXPECT_TRUE(seen.videos.empty());
    EXPECT_EQ(seen.endEvents, 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A live page that the site reads as a document: read or refused as unreadable, the analysis ends
// and shows nothing either way.
TEST_F(HtmlAnalyzerThreadTest, HostileLivePagesEndTheAnalysisQuietly) {
    std::vector<HostilePage> pages = HostilePages({HostileShape::TemplateSoup}, kWorkingShapeBytes);
    // As large as an answer read into memory may be, with room for the headers.
    pages.push_back(HostileShapePage(HostileShape::ReopenedFormatting, AtTheCap(platform::kMaxAnswerInMemory) - 1024));
    for (const HostilePage& page : pages) {
        web.Script("live.nicovideo.jp", "/watch/lv1", FixtureAnswer::Text(page.html));
        const PeakMemoryGrowth memory;
        const Seen seen = AnalyzeLivePage("http://live.nicovideo.jp/watch/lv1", page.html.size());
        if (PeakMemoryGrowth::Meaningful()) {
            EXPECT_LT(memory.Bytes(), kMaxPageMemory) << page.name;
        }
        EXPECT_EQ(seen.endEvents, 1) << page.name;
        EXPECT_LE(seen.videos.size(), 1u) << page.name;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HtmlAnalyzerThreadTest, ASiteWhosePatternGivesUpLosesOnlyItsOwnCandidate) {
    web.Script("img.youtube.com", "/vi/" + kYoutubeId + "/default.jpg",
               FixtureAnswer::Text(JpegPicture(120, 90), 200, "image/jpeg"));
    const std::string page = ServePage("complex.html", "[scripted:1]" + kYoutubeEmbed);
    for (const char* where : {"prepare", "title"}) {
        Script() = SiteScript();
        Script().complexityAt = where;
        const Seen seen = Analyze(page);
        EXPECT_EQ(Script().prepared, std::vector<std::string>{"http://scripted.example.test/video/1"}) << where;
        EXPECT_EQ(seen.Urls(), std::vector<std::string>{kYoutubeWatch}) << where;
        EXPECT_EQ(seen.endEvents, 1) << where;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(HtmlAnalyzerThreadTest, DetachDuringTheFetchLetsTheFetchCompleteAndBeginsNoCandidate) {
    FixtureAnswer slow = FixtureAnswer::Text(std::string(100000, ' ') + "[scripted:1]" + kYoutubeEmbed);
    slow.chunk = 2000;
    slow.interval = 10ms;
    const std::size_t size = slow.body.size();
    web.Script("www.example.test", "/slow.html", slow);

    Seen seen;
    ProbedAnalyzer* thread = Start("http://www.example.test/slow.html", seen);
    ASSERT_TRUE(PumpUntil([&] { return !web.Requests("/slow.html").empty(); }));
    thread->Detach();
    ASSERT_TRUE(PumpUntil([&] { return freed == 1; }));

    // The server counts a chunk once its write has returned, which may be after the client read it.
    const auto sentSoFar = [&] {
        const std::vector<FixtureRequest> fetched = web.Requests("/slow.html");
        return fetched.size() == 1 ? fetched[0].sent : 0;
    };
    ASSERT_EQ(web.Requests("/slow.html").size(), 1u);
    EXPECT_TRUE(PumpUntil([&] { return sentSoFar() == size; }))
        << "the page was read to its end: " << sentSoFar() << " of " << size;
    EXPECT_EQ(web.Requests().size(), 1u) << "no candidate asked its site";
    EXPECT_TRUE(Script().prepared.empty());
    EXPECT_TRUE(seen.videos.empty());
    EXPECT_EQ(seen.endEvents, 0);
}

TEST_F(HtmlAnalyzerThreadTest, DetachBetweenTwoCandidatesBeginsNoFurtherOne) {
    const std::string page = ServePage("two.html", "[scripted:1][scripted:2]");
    afterFirstCandidate.armed = true;
    Seen seen;
    ProbedAnalyzer* thread = Start(page, seen);
    ASSERT_TRUE(PumpUntil([&] { return afterFirstCandidate.reached.load(); }));
    EXPECT_EQ(seen.Urls(), std::vector<std::string>{"http://scripted.example.test/video/1"});
    thread->Detach();
    afterFirstCandidate.open = true;
    ASSERT_TRUE(PumpUntil([&] { return freed == 1; }));
    EXPECT_EQ(Script().prepared, std::vector<std::string>{"http://scripted.example.test/video/1"});
    EXPECT_EQ(seen.videos.size(), 1u);
    EXPECT_EQ(seen.endEvents, 0);
}

TEST_F(HtmlAnalyzerThreadTest, DetachWhileAReportWaitsForTheMainThreadDropsThatReport) {
    std::atomic<int> queued{0};
    platform::SetWakeMainThread([&] { ++queued; });
    Seen seen;
    ProbedAnalyzer* thread = Start(kScriptedPage, seen);
    // The report is the first call the worker hands the main thread; it waits there, unrun.
    const auto limit = std::chrono::steady_clock::now() + kFixtureAnswersLimit;
    while (queued == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(queued.load(), 1);
    thread->Detach();
    const bool ended = PumpUntil([&] { return freed == 1; });
    platform::SetWakeMainThread(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(Script().prepared.size(), 1u);
    EXPECT_TRUE(seen.videos.empty());
    EXPECT_EQ(seen.endEvents, 0);
}

// An analysis left for another page ends the reader of the page it was reading at once, however
// long that reader would still work.
TEST_F(HtmlAnalyzerThreadTest, DetachWhileALivePageIsReadEndsItsReaderAtOnce) {
    const std::string page = HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html;
    web.Script("live.nicovideo.jp", "/watch/lv1", FixtureAnswer::Text(page));
    Seen seen;
    ProbedAnalyzer* thread = Start("http://live.nicovideo.jp/watch/lv1", seen);
    std::vector<pid_t> readers;
    ASSERT_TRUE(PumpUntil([&] {
        readers = LiveHtmlReaderIds();
        return readers.size() == 1;
    }));
    UnwantedReaders unwanted(readers);
    thread->Detach();
    EXPECT_TRUE(unwanted.End(ReaderWorksAtMost(page.size())));
    EXPECT_LT(unwanted.MostCpuAfterwards(), kUnwantedReaderCpu);
    ASSERT_TRUE(PumpUntil([&] { return freed == 1; }));
    EXPECT_TRUE(seen.videos.empty());
    EXPECT_EQ(seen.endEvents, 0);
}

TEST_F(HtmlAnalyzerThreadTest, TheEndOfTheProgramStopsAnEndlessPageAndFreesTheThread) {
    FixtureAnswer endless = FixtureAnswer::Text("<p>" + std::string(1000, 'x') + "</p>");
    endless.chunk = 1000;
    endless.interval = 5ms;
    endless.endless = true;
    endless.limit = 40s;
    web.Script("www.example.test", "/endless.html", endless);
    Seen seen;
    const auto asked = std::chrono::steady_clock::now();
    Start("http://www.example.test/endless.html", seen);
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<FixtureRequest> requests = web.Requests("/endless.html");
        return !requests.empty() && requests[0].sent > 10000;
    }));

    platform::SetMainThreadShuttingDown(true);
    CancelAndWaitForSelfFreeingThreads();
    const auto ended = std::chrono::steady_clock::now();
    platform::SetMainThreadShuttingDown(false);
    EXPECT_EQ(freed.load(), 1);
    EXPECT_EQ(seen.endEvents, 1);
    // Before the answer's own end, its limit after the request, which came after `asked`: the
    // request was stopped, not waited for.
    EXPECT_LT(ended - asked, endless.limit);
    EXPECT_TRUE(seen.videos.empty());
}

}  // namespace
