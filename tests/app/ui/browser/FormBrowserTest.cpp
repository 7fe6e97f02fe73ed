/*
 * Drives the browser tab and the task list window together over a real web engine, while a fixture
 * server answers in place of the sites. The fixture wraps two browser callbacks to record
 * completed documents and load ends; tests act, then wait on those records or on the analysis
 * state instead of sleeping for a fixed time. A load ends first, the analysis of its page follows,
 * and the videos found switch on the download buttons, from which the tests collect tasks. The
 * forms are also reachable through globals, and the server and the settings are shared too, so
 * each test starts with a reset server and freshly loaded settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/foundation/ConfigManager.h"
#include "app/sites/SiteRegistrations.h"
#include "app/tasks/Task.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinDraw.h"
#include "app/ui/SkinResource.h"
#include "app/ui/browser/FormBrowser.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/controls/KxPaintProgressBar.h"
#include "app/ui/controls/PopupMovieSelector.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/Timer.h"
#include "platform/process/ProgramPath.h"
#include "platform/thread/MainThread.h"
#include "platform/thread/Thread.h"
#include "tests/app/sites/MixiSite.h"
#include "tests/app/sites/NicoSite.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/app/ui/browser/RecordingBrowser.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Texts = std::vector<std::string>;

// "ダウンロードのみ" comes first in download mode.
const std::string kFormats = "[Item0]\nTitle=MP3 (音声のみ)\nType=audio\nCommand0=Custom:ConvertAudio\n";

// Neither page is scripted by a test. Page A must keep an element with the id "link" that points
// to page B: the navigation test focuses it and expects B's address in the status label.
const std::string kPageA = "http://www.example.test/a.html";
const std::string kPageB = "http://www.example.test/b.html";
const std::string kYoutubeId = "Lh0use-_9Q";
const std::string kYoutubeWatch = "http://www.youtube.com/watch?v=" + kYoutubeId;
// The picture that the analysis fetches for the YouTube video. Tests that need an analysis held in
// progress make a thumbnail answer slowly or endlessly.
const std::string kYoutubeThumbnail = "/vi/" + kYoutubeId + "/default.jpg";
const std::string kYoutubeEmbed = "<embed src=\"http://www.youtube.com/v/" + kYoutubeId + "\" type=\"x-flash\">";
const std::string kNicoEmbed =
    "<script type=\"text/javascript\" src=\"http://ext.nicovideo.jp/thumb_watch/sm9\"></script>";
// The fixture's YouTube video is renamed, so that the two sites' videos differ.
const std::wstring kYoutubeTitle = L"昼の港と灯台";
// This text also stands in the YouTube watch page of the fixtures, where the constructor replaces
// it with the title above.
const std::wstring kNicoTitle = L"夜の港と灯台";

std::string Page(const std::string& body) { return "<html><body>" + body + "</body></html>"; }

// The real task list window (download only, no automatic start) and the tab, both shown, over the
// real engine; the sites' pages come from the fixture web server.
class BrowserTabTest : public testing::Test {
protected:
    // The order counts: the formats file is written before the task window is built, and the
    // settings are loaded before single values are overridden, since a later load could undo the
    // overrides.
    BrowserTabTest() {
        TestWeb().Reset();
        platform::SetProgramFolderForTesting(program.path());
        WriteTextFile(program / "Transcoding.ini", kFormats);
        SkinResource.Load();
        GetConfigManager()->LoadSettings();
        GetConfigManager()->Config.Dirs.Download = folders / "download/";
        // Without automatic start a new task stays in the list, where TakeTasks can read its
        // request, instead of beginning a download.
        GetConfigManager()->Config.Download.AutoStartTask = false;

        // The task window exists and is published before the tab is built, because the tab's
        // videos act on this window's download buttons.
        tasks.reset(new TTranscodingForm(nullptr));
        TranscodingForm = tasks.get();
        tasks->SetDownloadMode(true);
        tasks->cmbVideoFormat->SetItemIndex(0);
        tasks->SetActiveTab(0);
        tasks->show();

        tab.reset(new TBrowserForm(nullptr));
        BrowserForm = tab.get();
        TKxWebBrowser& browser = *tab->wbBrowser;
        // The init capture copies the form's own handler before the assignment replaces it. The
        // address is recorded first and the form then reacts as usual.
        browser.OnDocumentComplete = [this, bound = browser.OnDocumentComplete](QObject* sender,
                                                                                const std::string& url) {
            completed.push_back(url);
            bound(sender, url);
        };
        browser.OnProgressChange = [this, bound = browser.OnProgressChange](QObject* sender, int progress, int max) {
            // A progress of -1 marks the end of a load. It also comes for loads that fail or are
            // stopped, where no completion can be relied on, so the waits count these ends and not
            // the completed documents.
            if (progress == -1) ++loadEnds;
            bound(sender, progress, max);
        };
        tab->show();
        // The painting, focus and mouse tests need a window that is really on the screen before
        // they begin.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab.get()));

        const std::string youtube =
            QString::fromStdString(ReadFixture("web/www.youtube.com/watch"))
                .replace(QString::fromStdWString(kNicoTitle), QString::fromStdWString(kYoutubeTitle))
                .toStdString();
        TestWeb().Script("www.youtube.com", "/watch", FixtureAnswer::Text(youtube));
        // Both pictures are answered at once by default. A test that wants a slow analysis scripts
        // the same path again with another answer.
        ServeThumbnail("img.youtube.com", kYoutubeThumbnail, FixtureAnswer::Text("picture", 200, "image/jpeg"));
        ServeThumbnail("tn.nicovideo.jp", "/smile", FixtureAnswer::Text("picture", 200, "image/jpeg"));
    }
    // Tears down in the reverse order: the tab goes while the task window it acts on still exists.
    // Each global is cleared after its form, so that no dangling pointer reaches the next test. A
    // test may already have destroyed the tab; resetting it again does nothing.
    ~BrowserTabTest() override {
        tab.reset();
        BrowserForm = nullptr;
        tasks.reset();
        TranscodingForm = nullptr;
        platform::SetProgramFolderForTesting("");
    }

    static void ServeThumbnail(const std::string& host, const std::string& path, FixtureAnswer answer) {
        TestWeb().Script(host, path, std::move(answer));
    }
    // "http://www.example.test/<name>" serving `body`.
    static std::string Serve(const std::string& name, const std::string& body) {
        TestWeb().Script("www.example.test", "/" + name, FixtureAnswer::Text(body));
        return "http://www.example.test/" + name;
    }
    // A body that comes slowly: about a second.
    static FixtureAnswer Slow(const std::string& body, const std::string& type) {
        FixtureAnswer answer = FixtureAnswer::Text(body, 200, type);
        // Rounds up, so that a body is sent in at most 20 pieces and a short one still gets a
        // piece of at least one byte. For 4000 bytes this gives 4019 / 20 = 200 bytes, thus 20
        // pieces at 50 ms each; for 1 byte it gives 1, where plain division would give 0.
        answer.chunk = (body.size() + 19) / 20;
        answer.interval = std::chrono::milliseconds(50);
        return answer;
    }

    // Waits until the load that runs (or the next one) ends, however it ends.
    bool WaitForLoadEnd(int endsBefore) {
        // The caller must read loadEnds before it starts the load. A reading taken afterwards
        // could already include the end, and the wait would then hang on for another load.
        return WaitUntil([&] { return loadEnds > endsBefore; });
    }
    // Returns when the load has ended, whether or not the page arrived. The analysis of the page
    // may still be running then; use Recognise where its result matters.
    void Load(const std::string& url) {
        const int before = loadEnds;
        tab->Navigate(url);
        EXPECT_TRUE(WaitForLoadEnd(before)) << url;
    }
    // Loads the page and waits until its analysis ended.
    void Recognise(const std::string& url) {
        Load(url);
        // This works because an analysis begins with the load's end: once Load has returned, "not
        // running" means that it finished or that the page gets none, and not that it is still to
        // come.
        EXPECT_TRUE(WaitUntil([&] { return !tab->AnalysisRunning(); })) << url;
    }
    // The engine's requests for the path: those through the proxy, whose target is a whole URL
    // (the analysis fetches the same page directly).
    static std::size_t EngineRequests(const std::string& path) {
        const std::vector<FixtureRequest> requests = TestWeb().Requests(path);
        return std::count_if(requests.begin(), requests.end(),
                             [](const FixtureRequest& request) { return request.target.starts_with("http"); });
    }
    // Counts the running threads of the whole process, so it also covers an analysis that the form
    // has let go and that AnalysisRunning no longer reports.
    static bool WaitForAbandonedAnalyses() {
        return WaitUntil([] { return RunningSelfFreeingThreads() == 0; });
    }

    // Reads the video button alone; the state of the audio button is not looked at.
    bool Buttons() const { return tasks->pbtnDownloadVideo->isEnabled(); }
    std::string Label() const { return tab->lblMovieInfo->text().toStdString(); }
    // The requests of the tasks added since the last call, which removes their tasks.
    std::vector<TTaskRequest> TakeTasks() {
        std::vector<TTaskRequest> requests;
        TTaskManager& manager = tasks->GetTaskManager();
        // Loops over a copy, since stopping a task may change the manager's own list. The request
        // is saved before its task is stopped.
        for (const auto& task : std::vector(manager.Tasks)) {
            requests.push_back(task->Request);
            manager.StopTask(&task->Id, true);
        }
        // Runs the window's timer handler by hand, so that the window catches up with the stopped
        // tasks now and not at some later tick.
        tasks->tmTickTimer(tasks->tmTick);
        return requests;
    }
    // What each download button adds: (title, URL, audio) of its one task.
    std::vector<std::string> PressBoth() {
        std::vector<std::string> added;
        // The tasks are taken after each press, so the result lists the video entry before the
        // audio entry and a press that adds nothing leaves no entry. An entry reads "title address
        // video" or "title address audio".
        for (const bool audio : {false, true}) {
            if (audio) {
                tasks->btnDownloadMusicClick(tasks->pbtnDownloadAudio);
            } else {
                tasks->btnDownloadClick(tasks->pbtnDownloadVideo);
            }
            for (const TTaskRequest& request : TakeTasks()) {
                added.push_back(QString::fromStdWString(request.Title).toStdString() + " " + request.Url +
                                (request.AudioOnly ? " audio" : " video"));
            }
        }
        return added;
    }
    // The tab hidden, the buttons switched off as the main window does, and the tab shown again.
    bool ButtonsAfterHideAndShow() {
        // The buttons are switched off while the tab is hidden, so a true result can come from
        // nothing but the tab being shown again.
        tab->hide();
        tasks->EnableDownloadButtons(false);
        tab->show();
        return Buttons();
    }
    QWebEnginePage& WebPage() { return *tab->wbBrowser->findChild<QWebEngineView*>()->page(); }
    QVariant RunScript(const QString& script) {
        // The engine answers later, perhaps after the wait has given up and this function has
        // returned, so the callback shares ownership of the result. The optional tells "no answer
        // yet" from a script whose value is itself an invalid QVariant. After a timeout the caller
        // gets an empty QVariant.
        const auto result = std::make_shared<std::optional<QVariant>>();
        WebPage().runJavaScript(script, [result](const QVariant& value) { *result = value; });
        EXPECT_TRUE(WaitUntil([&result] { return result->has_value(); })) << script.toStdString();
        return result->value_or(QVariant());
    }

    // These members stand before the forms because members are built in this order and destroyed
    // in reverse: the folders and registrations are ready when the constructor body runs, and they
    // outlive both windows.
    FreshRegistry registry;
    FreshCookieStore cookies;
    ScratchFolder program;
    ScratchFolder folders;
    TSiteRegistrations sites;
    FormPtr<TTranscodingForm> tasks;
    FormPtr<TBrowserForm> tab;
    // The addresses of completed documents in the order they came, the newest last.
    Texts completed;
    // Rises for the whole test and is never set back, so it is useful only in comparison with an
    // earlier reading.
    int loadEnds = 0;
};

std::string Utf8(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

// A single video becomes a task with the press itself. With two, the press opens the list and the
// later pick makes the task, so the tab has to remember which of the two buttons opened it.
TEST_F(BrowserTabTest, TheVideosOfAPageBecomeTasksAtOnceOrThroughTheListAboveTheButton) {
    Recognise(Serve("one.html", Page(kYoutubeEmbed)));
    EXPECT_TRUE(Buttons());
    EXPECT_EQ(Label(), "このページで1個の動画を認識しました");
    EXPECT_EQ(PressBoth(), (Texts{Utf8(kYoutubeTitle) + " " + kYoutubeWatch + " video",
                                  Utf8(kYoutubeTitle) + " " + kYoutubeWatch + " audio"}));
    EXPECT_TRUE(ButtonsAfterHideAndShow());

    Recognise(Serve("two.html", Page(kYoutubeEmbed + kNicoEmbed)));
    EXPECT_EQ(Label(), "このページで2個の動画を認識しました");
    TPopupMovieSelector& selector = *tab->MovieSelector();
    const auto open = [&](bool audio) {
        if (audio) {
            tasks->btnDownloadMusicClick(tasks->pbtnDownloadAudio);
        } else {
            tasks->btnDownloadClick(tasks->pbtnDownloadVideo);
        }
        return selector.isVisible();
    };
    // A pick as the list reports it, after it hid itself.
    const auto pick = [&](int index) {
        selector.hide();
        selector.OnItemSelected(&selector, index);
        return TakeTasks();
    };
    ASSERT_TRUE(open(false));
    const QPoint button = tasks->pbtnDownloadVideo->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(selector.geometry().left(), button.x());
    // The top plus the height is the first row below the list. Where it equals the button's top,
    // the two touch without gap or overlap.
    EXPECT_EQ(selector.geometry().top() + selector.height(), button.y()) << "above the button";
    ASSERT_EQ(selector.Items().size(), 2u);
    // The Nico video comes first although the page embeds the YouTube one first, so an index
    // follows the list's order and not the page's. That is why pick(1) below yields the YouTube
    // video.
    EXPECT_EQ(selector.Items()[0].Text, kNicoTitle);
    EXPECT_EQ(selector.Items()[1].Text, kYoutubeTitle);
    std::vector<TTaskRequest> picked = pick(1);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].Url, kYoutubeWatch);
    EXPECT_EQ(picked[0].Title, kYoutubeTitle);
    EXPECT_FALSE(picked[0].AudioOnly);
    ASSERT_TRUE(open(true));
    picked = pick(1);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_TRUE(picked[0].AudioOnly) << "the audio button opened the list";
    // An index past the end of the two items must add no task.
    EXPECT_TRUE(pick(5).empty());
    EXPECT_TRUE(TakeTasks().empty()) << "a pressed button with several videos adds nothing by itself";

    // A click outside closes the list and goes nowhere else.
    int refreshes = 0;
    // Puts a counter in place of the button's own handler, so a click that gets through is seen
    // and does not reload the page the rest of the test needs.
    tab->pbtnRefresh->OnClick = [&](QObject*) { ++refreshes; };
    ASSERT_TRUE(open(false));
    const QPoint onRefresh = tab->pbtnRefresh->geometry().center();
    // The events go to the window and not to the button itself, so that Qt routes them as it does
    // a real click while a popup is open. Sent to the button directly, they would bypass the list.
    QTest::mousePress(tab->windowHandle(), Qt::LeftButton, {}, onRefresh);
    // The press is handled before the release is sent, so the release arrives with the list
    // already closed and must still not count as a click on the button.
    QCoreApplication::processEvents();
    QTest::mouseRelease(tab->windowHandle(), Qt::LeftButton, {}, onRefresh);
    QCoreApplication::processEvents();
    EXPECT_FALSE(selector.isVisible());
    EXPECT_EQ(refreshes, 0);
    ASSERT_TRUE(open(false));
    tab->ApplicationEvents1Deactivate();
    EXPECT_FALSE(selector.isVisible());

    // Open on two videos, a third arrives; then the next page's first video closes it.
    ASSERT_TRUE(open(false));
    TMovieInfo third;
    third.title = L"三本目";
    third.url = "http://www.youtube.com/watch?v=3";
    // Delivered through the handler an analysis uses, so the third video arrives at a known moment
    // while the list is open.
    tab->AnalyzerMovieFound(third);
    EXPECT_EQ(selector.Items().size(), 3u);
    EXPECT_EQ(Label(), "このページで3個の動画を認識しました");
    Recognise(Serve("one.html", Page(kYoutubeEmbed)));
    EXPECT_FALSE(selector.isVisible());
    // The new page starts its list afresh: one video, and not one added to the previous three.
    ASSERT_EQ(tab->MovieList().size(), 1u);
    EXPECT_EQ(tab->MovieList()[0].url, kYoutubeWatch);
}

TEST_F(BrowserTabTest, AnOldPagesAnalysisDeliversNothingToTheNextPage) {
    // The slow picture holds the first page's analysis for about a second, long enough for the
    // second page to load meanwhile.
    ServeThumbnail("tn.nicovideo.jp", "/smile", Slow(std::string(4000, 'p'), "image/jpeg"));
    Load(Serve("nico.html", Page(kNicoEmbed)));
    // Once the picture has been requested, the analysis has found the video and is waiting for its
    // thumbnail. The buttons are still off then, since a video is delivered after its picture.
    ASSERT_TRUE(WaitUntil([] { return !TestWeb().Requests("/smile").empty(); }));
    EXPECT_FALSE(Buttons());

    Recognise(Serve("one.html", Page(kYoutubeEmbed)));
    // The checks below mean something only after the old analysis has ended; before that, a late
    // delivery could still be on its way.
    ASSERT_TRUE(WaitForAbandonedAnalyses());
    EXPECT_EQ(TestWeb().Requests("/smile").at(0).sent, 4000u) << "the old analysis read on to its end";
    ASSERT_EQ(tab->MovieList().size(), 1u);
    EXPECT_EQ(tab->MovieList()[0].url, kYoutubeWatch);
    EXPECT_EQ(Label(), "このページで1個の動画を認識しました");
}

// A page that fails to load (a 404, a refused connection) ends the previous page's videos as the
// next page would, and is no page itself: the buttons off, the label empty, and nobody asks for its
// address again, whatever the address (a live broadcast's, a video's, another page's).
TEST_F(BrowserTabTest, APageThatFailsToLoadKeepsNothingOfThePreviousPageAndOffersNothing) {
    const std::string one = Serve("one.html", Page(kYoutubeEmbed));
    // The error pages show a video, as a site's own error page may.
    TestWeb().Script("live.nicovideo.jp", "/watch/lv404", FixtureAnswer::Text(Page(kNicoEmbed), 404));
    TestWeb().Script("www.nicovideo.jp", "/watch/sm404", FixtureAnswer::Text(Page(kNicoEmbed), 404));
    struct Case {
        std::string url;
        // The path the fixture server counts; none for a refused connection.
        std::string path;
    };
    const std::vector<Case> cases = {
        {"http://live.nicovideo.jp/watch/lv404", "/watch/lv404"},
        {"http://www.nicovideo.jp/watch/sm404", "/watch/sm404"},
        {"http://www.example.test/missing.html", "/missing.html"},
        {"http://127.0.0.1:1/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Every case starts from a page with one video, so anything left over from it would show
        // in the label or the buttons after the failure.
        Recognise(one);
        ASSERT_EQ(Label(), "このページで1個の動画を認識しました");
        ASSERT_TRUE(Buttons());
        Recognise(c.url);
        EXPECT_EQ(tab->edtUrl->text().toStdString(), c.url);
        EXPECT_EQ(Label(), "");
        EXPECT_FALSE(Buttons());
        // Showing the tab again must not bring the previous page's buttons back either.
        EXPECT_FALSE(ButtonsAfterHideAndShow());
        if (!c.path.empty()) {
            // A second request would be an analysis fetching the failed address again.
            EXPECT_EQ(TestWeb().Requests(c.path).size(), 1u) << "only the browser asked";
        }
    }
}

TEST_F(BrowserTabTest, ALivePageIsRecordedWithoutAnalysis) {
    GetConfigManager()->Config.LiveRecording.AlwaysUseThisOption = true;
    TestWeb().Script("live.nicovideo.jp", "/watch/lv1", FixtureAnswer::Text(Page("live")));
    TestWeb().Script("www.lumicast.tv", "/channel/harbor", FixtureAnswer::Text(Page("channel")));
    for (const std::string url : {"http://live.nicovideo.jp/watch/lv1", "http://www.lumicast.tv/channel/harbor"}) {
        SCOPED_TRACE(url);
        // Load and not Recognise: the next line checks that no analysis was started, which waiting
        // for its end would hide.
        Load(url);
        EXPECT_FALSE(tab->AnalysisRunning());
        EXPECT_TRUE(Buttons());
        EXPECT_EQ(Label(), "");
        EXPECT_TRUE(ButtonsAfterHideAndShow());
        // No analysis supplies a title here, so the task's title is a fixed text followed by the
        // page's address.
        EXPECT_EQ(PressBoth(),
                  (Texts{"ライブストリーム録画 " + url + " video", "ライブストリーム録画 " + url + " audio"}));
    }
    EXPECT_EQ(TestWeb().Requests("/watch/lv1").size(), 1u) << "only the browser asked for the page";
    // Leaving the live page for one without videos must switch off what the live page had offered.
    Load(kPageA);
    EXPECT_TRUE(WaitUntil([&] { return !tab->AnalysisRunning(); }));
    EXPECT_FALSE(ButtonsAfterHideAndShow()) << "a page without videos";
}

// Both halves load the same address. With a refused account the analysis sends the log-in form
// once and finds nothing; with the right one, it logs in once and finds the video.
TEST_F(BrowserTabTest, ASiteBehindItsLogInIsAskedForTheStoredAccountOnce) {
    mixitest::ServeMixiSite(TestWeb());
    const auto logIns = [](const std::string& password) {
        int count = 0;
        for (const FixtureRequest& request : TestWeb().Requests("/login.pl")) {
            // The whole body is compared, so attempts with the wrong and the right password are
            // counted apart though they go to the same path.
            if (request.body == nicotest::MixiLoginBody(password)) ++count;
        }
        return count;
    };
    // The refused one first: the right one leaves its session cookie.
    GetConfigManager()->Config.Accounts["Mixi"] = {false, nicotest::kMail, "wrong"};
    Recognise(mixitest::kVideoUrl);
    EXPECT_EQ(logIns("wrong"), 1) << "asked twice: the second answer was no";
    EXPECT_TRUE(tab->MovieList().empty());
    EXPECT_FALSE(Buttons());

    GetConfigManager()->Config.Accounts["Mixi"] = {false, nicotest::kMail, nicotest::kPassword};
    Recognise(mixitest::kVideoUrl);
    EXPECT_EQ(logIns(nicotest::kPassword), 1);
    ASSERT_EQ(tab->MovieList().size(), 1u);
    EXPECT_EQ(Utf8(tab->MovieList()[0].title), mixitest::kTitle);
    EXPECT_EQ(Label(), "このページで1個の動画を認識しました");
}

TEST_F(BrowserTabTest, ALinkForANewWindowOpensInTheTab) {
    // The link is a block 100 pixels high, so a click at (10, 10) hits it whatever the font; that
    // point lies just inside the usual 8 pixel page margin. The queries "?clicked" and "?opened"
    // tell the two ways of opening apart.
    const std::string page = Serve("blank.html", Page("<a id=\"blank\" target=\"_blank\" href=\"" + kPageB +
                                                      "?clicked\" style=\"display:block;height:100px\">open</a>"));
    Load(page);
    const auto opened = [&](const std::string& url) {
        EXPECT_TRUE(WaitUntil([&] { return !completed.empty() && completed.back() == url; })) << url;
        EXPECT_EQ(tab->edtUrl->text().toStdString(), url);
        // Objects released with deleteLater exist until their event is delivered. Sending those
        // events here leaves only pages that nobody has released for the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(tab->pnlDummy->findChildren<TDummyPage*>().empty()) << "no page is left over";
    };
    // The trailing "true" makes the script's value a plain boolean in place of the window object
    // that window.open returns.
    RunScript("window.open('" + QString::fromStdString(kPageB) + "?opened'); true");
    opened(kPageB + "?opened");

    Load(page);
    // The web view hands its input to an inner widget, its focus proxy. A click sent to the view
    // itself would not reach the page.
    QWidget* view = tab->wbBrowser->findChild<QWebEngineView*>()->focusProxy();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    opened(kPageB + "?clicked");
}

// One continuous session: every part builds on the history and the page left by the part before
// it, so neither the parts nor the rows of the step table can be reordered freely.
TEST_F(BrowserTabTest, TheNavigationCommands) {
    EXPECT_FALSE(tab->pbtnPrevious->isEnabled());
    EXPECT_FALSE(tab->pbtnForword->isEnabled());
    tab->pbtnPreviousClick(tab->pbtnPrevious);  // no history: nothing, and no box

    // The address box completes a typed address.
    tab->edtUrl->setText("www.example.test/a.html");
    const int before = loadEnds;
    QTest::keyClick(tab->edtUrl, Qt::Key_Return);
    ASSERT_TRUE(WaitForLoadEnd(before));
    EXPECT_EQ(completed, Texts{kPageA});
    EXPECT_EQ(tab->wbBrowser->LocationURL(), kPageA);
    // Once by the engine; the page's analysis, which begins with the load's end, may have fetched it too.
    EXPECT_EQ(EngineRequests("/a.html"), 1u);
    EXPECT_EQ(tab->ppbProgress->Min(), 0);
    EXPECT_EQ(tab->ppbProgress->Max(), 1);
    // The end of a load leaves the bar full, at 1 of 0 to 1.
    EXPECT_EQ(tab->ppbProgress->Position(), 1);
    EXPECT_TRUE(WaitUntil([&] { return !tab->AnalysisRunning(); }));

    // A frame's completion starts nothing.
    tab->edtUrl->setText("typed");
    // Calls the handler with an address other than the page's own. "typed" must survive, which
    // shows that the address box was not overwritten.
    tab->wbBrowserNavigateComplete2(tab->wbBrowser, "http://www.example.test/frame.html");
    EXPECT_FALSE(tab->AnalysisRunning());
    EXPECT_EQ(tab->edtUrl->text(), "typed");

    // Focusing the link makes the engine report its address without moving the mouse.
    RunScript("document.getElementById('link').focus()");
    EXPECT_TRUE(WaitUntil([&] { return tab->lblStatus->text().toStdString() == kPageB; })) << "the link's address";

    const std::string slow = "http://www.example.test/slow.html";
    // Takes about a second to arrive, which leaves time to stop it halfway.
    TestWeb().Script("www.example.test", "/slow.html", Slow(Page(std::string(40000, 's')), "text/html"));
    using Action = std::function<void()>;
    struct Step {
        const char* what;
        Action action;
        std::string location;  // after the step's load
        // These two are the enabled states expected of the previous and next buttons after the
        // step's load.
        bool back;
        bool forward;
        bool reload;  // the page is requested again
    };
    // Makes an action that presses the key in the address box. The key is captured by value
    // because the action runs long after this call has returned.
    const auto key = [this](Qt::Key key) { return [this, key] { QTest::keyClick(tab->edtUrl, key); }; };
    // Each row starts where the last one ended. The history holds A; navigating adds B, so back is
    // on and forward off. Going back to A turns that round, and going forward to B restores it.
    // The two refreshes stay on B and leave the history as it was.
    const Step steps[] = {
        {"navigate", [this] { tab->Navigate(kPageB); }, kPageB, true, false, false},
        {"Key_Back", key(Qt::Key_Back), kPageA, false, true, false},
        {"pbtnForword", [this] { tab->pbtnForwordClick(tab->pbtnForword); }, kPageB, true, false, false},
        {"pbtnPrevious", [this] { tab->pbtnPreviousClick(tab->pbtnPrevious); }, kPageA, false, true, false},
        {"the mouse's forward button", [this] { QTest::mouseClick(tab->edtUrl, Qt::ForwardButton); }, kPageB, true,
         false, false},
        {"pbtnRefresh", [this] { tab->pbtnRefreshClick(tab->pbtnRefresh); }, kPageB, true, false, true},
        {"Key_Refresh", key(Qt::Key_Refresh), kPageB, true, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int ends = loadEnds;
        const std::string path = step.location.substr(step.location.rfind('/'));
        const std::size_t requests = EngineRequests(path);
        step.action();
        ASSERT_TRUE(WaitForLoadEnd(ends));
        EXPECT_EQ(tab->wbBrowser->LocationURL(), step.location);
        EXPECT_EQ(completed.back(), step.location);
        EXPECT_EQ(tab->pbtnPrevious->isEnabled(), step.back);
        EXPECT_EQ(tab->pbtnForword->isEnabled(), step.forward);
        // The other steps are not checked for requests, since the engine may take a page of its
        // history from a cache.
        if (step.reload) {
            EXPECT_EQ(EngineRequests(path), requests + 1);
        }
    }

    // Stopping a slow page ends its load without a completion.
    for (const Action& stop : {Action([this] { tab->pbtnStopClick(tab->pbtnStop); }), Action(key(Qt::Key_Stop))}) {
        const std::size_t asked = TestWeb().Requests("/slow.html").size();
        const std::size_t completions = completed.size();
        const int ends = loadEnds;
        tab->Navigate(slow);
        // Stops only after the server has received the request, so that a load is really under
        // way. The earlier count is needed because the loop asks for the same page twice.
        ASSERT_TRUE(WaitUntil([&] { return TestWeb().Requests("/slow.html").size() > asked; }));
        stop();
        ASSERT_TRUE(WaitForLoadEnd(ends));
        EXPECT_EQ(completed.size(), completions);
    }

    // Commands without an action here leave the page.
    const int ends = loadEnds;
    const std::string location = tab->wbBrowser->LocationURL();
    QTest::keyClick(tab->edtUrl, Qt::Key_Search);
    // The codes 5 and 7 are answered with 1 and 8 with 0, but none of the three may start a load
    // or change the page.
    EXPECT_EQ(tab->WMAppCommand(5), 1);
    EXPECT_EQ(tab->WMAppCommand(7), 1);
    EXPECT_EQ(tab->WMAppCommand(8), 0);
    // A round trip to the page lets events run, so a load started by one of these commands has a
    // chance to show in the counter.
    RunScript("true");
    EXPECT_EQ(loadEnds, ends);
    EXPECT_EQ(tab->wbBrowser->LocationURL(), location);
}

TEST_F(BrowserTabTest, TheProgressBarPaintsThePartDone) {
    tab->wbBrowserProgressChange(tab->wbBrowser, 50, 100);
    EXPECT_EQ(tab->ppbProgress->Max(), 100);
    EXPECT_EQ(tab->ppbProgress->Position(), 50);
    const QImage bar = tab->ppbProgress->grab().toImage();
    const int middle = bar.height() / 2;
    // At 50 of 100 the left half is filled. On a bar 200 pixels wide the samples are pixel 50,
    // inside the filled part, and pixel 150, in the white rest.
    EXPECT_NE(bar.pixelColor(bar.width() / 4, middle), QColor(Qt::white));
    EXPECT_EQ(bar.pixelColor(bar.width() * 3 / 4, middle), QColor(Qt::white));
}

// Skin pictures over the striped panel, compared colour by colour within a small tolerance; the
// label's text only where it lies, whatever the font.
TEST_F(BrowserTabTest, PaintsTheFramesTheButtonsPicturesByTagAndTheUrlLabel) {
    const QImage window = tab->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The bare panel, drawn at the window's size so that its stripes lie where the window's do.
    // The pixel at the same place is then the background of whatever is painted there.
    QImage panel(window.size(), QImage::Format_ARGB32);
    {
        QPainter painter(&panel);
        DrawStripedPanel(painter, QRectF(panel.rect()));
    }
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
               std::abs(a.blue() - b.blue()) <= 8;
    };
    // The picture's colour where it covers the panel.
    const auto over = [](const QColor& top, const QColor& under) {
        // Ordinary blending by the picture's alpha: at 0 the panel shows unchanged, at 1 the
        // picture covers it, and at 0.5 each gives half.
        const double a = top.alphaF();
        return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                                top.blueF() * a + under.blueF() * (1 - a));
    };

    // Around the control, outside it by the picture's margins: the middle of each of its edges.
    const auto framedBy = [&](const QWidget* control, const char* key) -> testing::AssertionResult {
        const QImage picture = SkinResource.GetImage(key).GetImage().convertToFormat(QImage::Format_ARGB32);
        const TSizingMargins m = SkinResource.GetMargins(key);
        const QRect r = control->geometry();
        const int w = picture.width(), h = picture.height();
        std::vector<std::pair<QPoint, QPoint>> samples;  // window, picture
        // The left margin lies directly outside the control. With its left edge at 55 and a margin
        // of 2, window columns 53 and 54 are matched with picture columns 0 and 1.
        for (int i = 0; i < m.Left; ++i) samples.push_back({{r.left() - m.Left + i, r.center().y()}, {i, h / 2}});
        for (int i = 0; i < m.Right; ++i)
            samples.push_back({{r.right() + 1 + i, r.center().y()}, {w - m.Right + i, h / 2}});
        // QRect's right() and bottom() are the last pixels inside the control, hence the + 1 for
        // the right and bottom edges; left and top need no such step.
        for (int i = 0; i < m.Top; ++i) samples.push_back({{r.center().x(), r.top() - m.Top + i}, {w / 2, i}});
        for (int i = 0; i < m.Bottom; ++i) {
            samples.push_back({{r.center().x(), r.bottom() + 1 + i}, {w / 2, h - m.Bottom + i}});
        }
        int differing = 0;
        for (const auto& [at, source] : samples) {
            const QColor expected = over(picture.pixelColor(source), panel.pixelColor(at));
            if (!near(window.pixelColor(at), expected)) {
                return testing::AssertionFailure()
                       << control->objectName().toStdString() << " at " << at.x() << "," << at.y() << ": "
                       << window.pixelColor(at).name().toStdString() << " for " << expected.name().toStdString();
            }
            // Counts the samples where the frame ought to differ visibly from the bare panel.
            if (!near(expected, panel.pixelColor(at))) ++differing;
        }
        // Without a single such sample the comparison would pass even if no frame were painted, so
        // that is a failure. It also catches a picture without margins, which yields no samples.
        if (differing == 0) return testing::AssertionFailure() << key << " looks like the panel";
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(framedBy(tab->wbBrowser, "Control_Frame"));
    EXPECT_TRUE(framedBy(tab->edtUrl, "Edit_FrameRight"));
    EXPECT_TRUE(framedBy(tab->edtSearch, "Edit_FrameRight"));
    EXPECT_TRUE(framedBy(tab->ppbProgress, "Edit_Frame"));

    // Each button shows the cell of its own picture for its state, over the panel.
    const std::pair<TKxPaintButton*, const char*> buttons[] = {{tab->pbtnPrevious, "Browser_Back"},
                                                               {tab->pbtnForword, "Browser_Forward"},
                                                               {tab->pbtnRefresh, "Browser_Refresh"},
                                                               {tab->pbtnStop, "Browser_Stop"},
                                                               {tab->pbtnFavorite, "Browser_Favorites"}};
    for (const auto& [button, key] : buttons) {
        // Drawn on a transparent ground so that the cell keeps its alpha and can be blended over
        // the panel pixel by pixel.
        QImage cell(button->size(), QImage::Format_ARGB32);
        cell.fill(Qt::transparent);
        {
            QPainter painter(&cell);
            // Both states occur: with no history yet, the previous and next buttons are compared
            // with the disabled cell.
            DrawImageCell(painter, SkinResource.GetImage(key).GetImage(), QRectF(cell.rect()), 0, 4,
                          button->isEnabled() ? kbsNormal : kbsDisabled);
        }
        int wrong = 0;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                const QPoint at = button->geometry().topLeft() + QPoint(x, y);
                if (!near(window.pixelColor(at), over(cell.pixelColor(x, y), panel.pixelColor(at)))) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << key;
    }

    // The label: the skin's label picture, its corners unscaled, and dark text in the middle only.
    const TPaintBox* label = tab->pbUrlLabel;
    const QImage picture = SkinResource.GetImage("Edit_Label").GetImage().convertToFormat(QImage::Format_ARGB32);
    const QRect box = label->geometry();
    // Each corner pixel of the box must match the same corner pixel of the picture, which holds
    // only if the corners are not stretched with the rest.
    const QPoint corners[][2] = {{box.topLeft(), {0, 0}},
                                 {box.topRight(), {picture.width() - 1, 0}},
                                 {box.bottomLeft(), {0, picture.height() - 1}},
                                 {box.bottomRight(), {picture.width() - 1, picture.height() - 1}}};
    for (const auto& [at, source] : corners) {
        EXPECT_TRUE(near(window.pixelColor(at), over(picture.pixelColor(source), panel.pixelColor(at))))
            << at.x() << "," << at.y();
    }
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // The place of the text is worked out from the label's own font, so the check does not depend
    // on which font is installed.
    const QRect text = QFontMetrics(label->font()).boundingRect(box, Qt::AlignCenter | Qt::TextSingleLine, "URL");
    const QPoint leftOfText(box.left() + 3, box.center().y());
    EXPECT_TRUE(near(window.pixelColor(leftOfText), over(centre, panel.pixelColor(leftOfText))))
        << "the centre stretched";
    int dark = 0, darkOutside = 0;
    // Leaves out three pixels at each side, where the picture's own border could count as dark.
    // For a label of 21 rows starting at row 27, rows 30 to 44 are examined.
    for (int y = box.top() + 3; y < box.bottom() - 2; ++y) {
        for (int x = box.left() + 3; x < box.right() - 2; ++x) {
            if (qGray(window.pixel(x, y)) >= 96) continue;
            // A pixel with a grey value below 96 counts as text. The text's rectangle is widened
            // by one pixel on each side for smoothed edges that reach beyond it.
            ++(text.adjusted(-1, -1, 1, 1).contains(x, y) ? dark : darkOutside);
        }
    }
    EXPECT_GT(dark, 10) << "the text \"URL\"";
    EXPECT_EQ(darkOutside, 0);
}

// Whatever takes the focus from the program (another program, the desktop) closes the list; the
// platform reports it as the application's state.
TEST_F(BrowserTabTest, TheMovieSelectorHidesWhenTheApplicationLosesTheFocus) {
    TPopupMovieSelector& selector = *tab->MovieSelector();
    selector.AddItem(L"一本目");
    selector.AddItem(L"二本目");
    const QPoint at = tab->mapToGlobal(QPoint(100, 200));
    struct Case {
        Qt::ApplicationState state;
        bool shown;
    };
    for (const Case& c : {Case{Qt::ApplicationActive, true}, Case{Qt::ApplicationInactive, false},
                          Case{Qt::ApplicationHidden, false}, Case{Qt::ApplicationSuspended, false}}) {
        selector.PopupAt(at.x(), at.y());
        ASSERT_TRUE(selector.isVisible());
        // Sends the signal itself, so the result does not depend on which program really has the
        // focus while the test runs.
        emit qApp->applicationStateChanged(c.state);
        EXPECT_EQ(selector.isVisible(), c.shown) << c.state;
        // Closes the list that the active state left open, so that every case opens it anew.
        selector.hide();
    }
}

TEST_F(BrowserTabTest, TheLayoutFollowsTheWidth) {
    struct Case {
        QSize size;
        QRect search, provider, url, browser, urlLabel;
    };
    // From 583 to 800 the window gains 217 pixels of width: the search box and the provider move
    // right by 217, and the address box and the browser grow by 217. The 130 pixels of extra
    // height all go to the browser, from 195 to 325. The address label stays put.
    const Case cases[] = {
        {QSize(583, 270), QRect(452, 30, 125, 15), QRect(419, 27, 30, 21), QRect(55, 30, 359, 15),
         QRect(5, 52, 574, 195), QRect(3, 27, 49, 21)},
        {QSize(800, 400), QRect(669, 30, 125, 15), QRect(636, 27, 30, 21), QRect(55, 30, 576, 15),
         QRect(5, 52, 791, 325), QRect(3, 27, 49, 21)},
    };
    // One video gives the count label its text; with an empty label the width check below would
    // prove nothing.
    TMovieInfo video;
    video.title = L"一本目";
    video.url = "http://www.youtube.com/watch?v=1";
    tab->AnalyzerMovieFound(video);
    for (const Case& c : cases) {
        tab->resize(c.size);
        // The count in full in the font in use, left of it the status.
        const QLabel* count = tab->lblMovieInfo;
        EXPECT_LE(count->fontMetrics().horizontalAdvance(count->text()), count->contentsRect().width())
            << c.size.width();
        EXPECT_LE(tab->lblStatus->geometry().right(), count->x()) << c.size.width();
        // right() is the last column of the label, so six free columns lie between it and the
        // progress bar.
        EXPECT_EQ(count->geometry().right(), tab->ppbProgress->x() - 7) << c.size.width();
        EXPECT_EQ(tab->edtSearch->geometry(), c.search) << c.size.width();
        EXPECT_EQ(tab->pbSearchProvider->geometry(), c.provider) << c.size.width();
        EXPECT_EQ(tab->edtUrl->geometry(), c.url) << c.size.width();
        EXPECT_EQ(tab->wbBrowser->geometry(), c.browser) << c.size.width();
        EXPECT_EQ(tab->pbUrlLabel->geometry(), c.urlLabel) << c.size.width();
    }
}

TEST_F(BrowserTabTest, AnAnalysisOutlivesItsFormWithoutReachingIt) {
    ServeThumbnail("tn.nicovideo.jp", "/smile", Slow(std::string(4000, 'p'), "image/jpeg"));
    Load(Serve("nico.html", Page(kNicoEmbed)));
    // The form is destroyed only when the analysis is known to be waiting for its picture, so the
    // analysis surely outlives it.
    ASSERT_TRUE(WaitUntil([] { return !TestWeb().Requests("/smile").empty(); }));
    tab.reset();
    // Cleared here as the destructor would do, so that nothing finds the destroyed tab while the
    // analysis runs on.
    BrowserForm = nullptr;
    ASSERT_TRUE(WaitForAbandonedAnalyses());
    EXPECT_EQ(TestWeb().Requests("/smile").at(0).sent, 4000u);
    // The task window still exists, so a video delivered after the tab's end would show here as
    // enabled buttons.
    EXPECT_FALSE(Buttons());
}

TEST_F(BrowserTabTest, TheEndOfTheProgramEndsAnAnalysisHeldByAnEndlessAnswer) {
    FixtureAnswer endless = FixtureAnswer::Text(std::string(1000, 'p'), 200, "image/jpeg");
    // A full piece every 5 ms with no end, so the analysis keeps receiving data and will not
    // finish by itself while the test runs.
    endless.chunk = 1000;
    endless.interval = std::chrono::milliseconds(5);
    endless.endless = true;
    endless.limit = std::chrono::seconds(60);
    ServeThumbnail("img.youtube.com", kYoutubeThumbnail, endless);
    Load(Serve("one.html", Page(kYoutubeEmbed)));
    ASSERT_TRUE(WaitUntil([] { return !TestWeb().Requests(kYoutubeThumbnail).empty(); }));
    // Makes sure that there is something to cancel; with the analysis already over, the rest would
    // pass without testing anything.
    ASSERT_TRUE(tab->AnalysisRunning());
    // The flag belongs to the whole process. It is lowered again right after the wait, before the
    // fixture closes its windows and the next test begins.
    platform::SetMainThreadShuttingDown(true);
    CancelAndWaitForSelfFreeingThreads();
    platform::SetMainThreadShuttingDown(false);
    EXPECT_FALSE(tab->AnalysisRunning()) << "its end reached the form, which forgot it";
}

}  // namespace
