/*
 * Drives a shown TKxWebBrowser through real page loads and checks its events, history, new
 * windows, frames, document HTML, disk cache and the moment the engine starts. The tests load
 * pages through RecordingBrowser, which empties its per-load lists, navigates and waits for
 * progress -1, so those lists describe the latest load. What may come after that end, such as the
 * title or a cache file, is polled for with WaitUntil. The pages come from the shared TestWeb
 * server, which the fixture resets for each test. One test starts this same program again as a
 * child, because only a fresh process can show that an idle browser leaves the engine unstarted.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include <QCoreApplication>
#include <QTest>
#include <QWebEngineView>

#include "app/browser/BrowserCacheFolder.h"
#include "app/ui/browser/BrowserProfile.h"
#include "common/SiteHosts.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/app/ui/browser/RecordingBrowser.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchFolder.h"

namespace {

using Navigations = std::vector<RecordingBrowser::Navigation>;
using Texts = std::vector<std::string>;

// The argument that lets IdleBrowser's test run, in a program of its own.
const QString kIdleBrowserArgument = QStringLiteral("--idle-browser");

const std::string kPageA = "http://www.example.test/a.html";
const std::string kPageB = "http://www.example.test/b.html";

// The engine's processes that this process started: its children that run QtWebEngineProcess.
std::vector<std::string> EngineProcesses() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = ReadTextFile(entry.path() / "stat");
        // "<pid> (<name>) <state> <parent> ...", the name cut to 15 bytes.
        const auto nameEnd = stat.rfind(')');
        // A process name may itself hold parentheses, so the last one ends it. The kernel's cut
        // leaves exactly "QtWebEngineProc" of the engine's name, which is why the search text
        // stops there.
        if (nameEnd == std::string::npos || stat.find("(QtWebEngineProc") == std::string::npos) continue;
        // The state letter stands two bytes after the closing parenthesis, and the parent's id
        // follows the next space. In "42 (QtWebEngineProc) S 7" the parenthesis is at 19, the
        // state at 21 and the space at 22, so atoi reads 7 from 23. Grandchildren are not counted.
        if (std::atoi(stat.c_str() + stat.find(' ', nameEnd + 2) + 1) == getpid()) found.push_back(stat);
    }
    return found;
}

// The entry files of the engine's disk cache.
std::vector<std::string> CacheEntryFiles() {
    std::vector<std::string> found;
    std::error_code error;
    // With the error code, a folder that does not exist yet gives an empty range instead of an
    // exception, so a test can poll from before the first entry is written.
    for (const auto& entry : std::filesystem::directory_iterator(BrowserCacheFolder(), error)) {
        const std::string name = entry.path().filename().string();
        // Index 16 as the first non-hex character means sixteen lowercase hex digits lead the
        // name. With the length and ending below, "0123456789abcdef_0" counts and an index file
        // does not.
        const bool hex = name.find_first_not_of("0123456789abcdef") == 16;
        if (name.size() == 18 && hex && name.ends_with("_0")) found.push_back(name);
    }
    return found;
}

// The browser member is built before the constructor body resets the server. Tests that count
// requests rely on that reset, since the server outlives a single test.
class KxWebBrowserTest : public testing::Test {
protected:
    KxWebBrowserTest() { TestWeb().Reset(); }

    RecordingBrowser page;
};

// The cases share one browser on purpose: the last one shows that a failed load does not spoil the
// next. A failure still reports its navigation and ends its progress, but completes nothing.
TEST_F(KxWebBrowserTest, ALoadsEventsByHowItEnds) {
    struct Case {
        const char* what;
        std::string url;
        bool completes;
        std::wstring title;
    };
    const Case cases[] = {
        {"a page", kPageA, true, L"Page A"},
        {"a host that answers 404", "http://missing.example.test/none.html", false, L""},
        {"an address of the timetable's own scheme", "lumicast:12", false, L""},
        {"a page after those", kPageB, true, L"Page B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Load does not clear the title, so an earlier page's would otherwise still be there when
        // the wait below starts.
        page.title.clear();
        page.Load(c.url);
        EXPECT_EQ(page.navigations, (Navigations{{c.url, true}})) << "once, for the main frame";
        EXPECT_EQ(page.completed, c.completes ? Texts{c.url} : Texts{});
        if (c.completes) {
            EXPECT_EQ(page.browser.LocationURL(), c.url);
        }
        // Has to stop the test when it fails, since back() on an empty vector is undefined.
        ASSERT_FALSE(page.progress.empty());
        EXPECT_EQ(page.progress.back(), -1);
        if (c.completes) {
            EXPECT_TRUE(WaitUntil([&] { return page.title == c.title; }));
        }
    }
    // Only the first case asks for this path, so four loads leave one request. The size check also
    // guards the index below.
    const auto served = TestWeb().Requests("/a.html");
    ASSERT_EQ(served.size(), 1u) << "the engine reached the fixture server as its proxy";
    EXPECT_EQ(served[0].host, "www.example.test");
    EXPECT_EQ(served[0].Header("User-Agent"), sitehosts::kUserAgent);
}

TEST_F(KxWebBrowserTest, BackAndForwardFollowTheHistory) {
    using Commands = std::map<int, bool>;
    page.Load(kPageA);
    // Both directions are reported even when neither is possible. In the shorter comparisons
    // below, 1 is forward and 2 is back.
    EXPECT_EQ(page.commands,
              (Commands{{TKxWebBrowser::CSC_NAVIGATEFORWARD, false}, {TKxWebBrowser::CSC_NAVIGATEBACK, false}}));
    page.Load(kPageB);
    EXPECT_EQ(page.commands, (Commands{{1, false}, {2, true}}));

    // GoBack does not pass through Load, so the record is cleared by hand. The -1 left by the
    // previous load would otherwise end the wait at once. The commands survive Forget and show the
    // latest state.
    page.Forget();
    page.browser.GoBack();
    ASSERT_TRUE(page.WaitForLoadEnd());
    EXPECT_EQ(page.browser.LocationURL(), kPageA);
    EXPECT_EQ(page.commands, (Commands{{1, true}, {2, false}}));

    page.Forget();
    page.browser.GoForward();
    ASSERT_TRUE(page.WaitForLoadEnd());
    EXPECT_EQ(page.browser.LocationURL(), kPageB);
    EXPECT_EQ(page.commands, (Commands{{1, false}, {2, true}}));
}

TEST_F(KxWebBrowserTest, TheStatusTextIsTheLinkUnderFocus) {
    page.Load(kPageA);
    // Focus set by script gives the link a status text without moving a pointer over it. The first
    // wait must see the text, or the empty status after blur would prove nothing.
    page.Run("document.getElementById('link').focus()");
    EXPECT_TRUE(WaitUntil([&] { return page.status == L"http://www.example.test/b.html"; }));
    page.Run("document.getElementById('link').blur()");
    EXPECT_TRUE(WaitUntil([&] { return page.status.empty(); }));
}

TEST_F(KxWebBrowserTest, ANewWindowOpensInTheBrowserTheOwnerGives) {
    RecordingBrowser dummy;
    // Replaces the recorder that RecordingBrowser installed, because this one must also cancel:
    // the address becomes known without the page being fetched.
    dummy.browser.OnBeforeNavigate2 = [&dummy](QObject*, const std::string& url, bool mainFrame, bool& cancel) {
        dummy.navigations.push_back({url, mainFrame});
        cancel = true;
    };
    page.newWindow = &dummy.browser;
    page.Load(kPageA);
    // The closing "true" makes the script's result a plain value instead of the window object that
    // window.open returns.
    page.Run("window.open('http://www.example.test/b.html?opened'); true");
    ASSERT_TRUE(WaitUntil([&] { return !dummy.navigations.empty(); }));
    EXPECT_EQ(page.newWindowRequests, 1);
    EXPECT_EQ(dummy.navigations, (Navigations{{"http://www.example.test/b.html?opened", true}}));
    EXPECT_TRUE(TestWeb().Requests("/b.html").empty()) << "the new window's handler cancelled it";

    // Without a browser for it, no window opens and the page stays.
    page.newWindow = nullptr;
    page.Run("window.open('http://www.example.test/b.html?nowhere'); true");
    ASSERT_TRUE(WaitUntil([&] { return page.newWindowRequests == 2; }));
    // One more round trip to the page gives a wrongly started load some time to reach the server
    // before its absence is checked.
    page.Run("true");
    EXPECT_TRUE(TestWeb().Requests("/b.html").empty());
    EXPECT_EQ(page.browser.LocationURL(), kPageA);
}

TEST_F(KxWebBrowserTest, AFrameAddedLaterCompletesNothing) {
    page.Load(kPageA);
    ASSERT_EQ(page.completed, Texts{kPageA});
    page.Run(
        "var frame = document.createElement('iframe');"
        "frame.src = 'http://www.example.test/b.html';"
        "document.body.appendChild(frame); true");
    // The frame's document can be read because it shares the page's host. Each poll calls Run,
    // which waits itself, so event loops nest here.
    ASSERT_TRUE(WaitUntil([&] {
        return page.Run("document.querySelector('iframe').contentDocument.readyState").toString() == "complete";
    }));
    EXPECT_EQ(page.completed, Texts{kPageA}) << "the frame's load is no load of the page";
    // The frame's navigation is still announced, told apart from the page's by mainFrame being
    // false.
    EXPECT_EQ(page.navigations, (Navigations{{kPageA, true}, {kPageB, false}}));
}

TEST_F(KxWebBrowserTest, DocumentHtmlIsThatOfTheCurrentPage) {
    using Answers = std::vector<std::optional<std::string>>;
    constexpr std::size_t kAnyLength = 1 << 20;
    page.Load(kPageA);
    Answers answersForA;
    // Nothing waits for this answer, so page B's load begins while it is still outstanding.
    page.browser.GetDocumentHtml(kAnyLength,
                                 [&](const std::optional<std::string>& html) { answersForA.push_back(html); });
    page.Load(kPageB);
    Answers answersForB;
    page.browser.GetDocumentHtml(kAnyLength,
                                 [&](const std::optional<std::string>& html) { answersForB.push_back(html); });
    // Waiting for the later question's answer also gives the earlier one time to arrive, so the
    // emptiness checked below means something.
    ASSERT_TRUE(WaitUntil([&] { return !answersForB.empty(); }));
    ASSERT_TRUE(answersForB[0].has_value());
    EXPECT_NE(answersForB[0]->find("<p id=\"b\">page b</p>"), std::string::npos) << *answersForB[0];
    EXPECT_TRUE(answersForA.empty()) << "the answer about page A came after page B began";

    // Longer than the caller takes: measured, not copied.
    const std::size_t length = page.Run("document.documentElement.outerHTML.length").toULongLong();
    // A length of 0 would make length - 1 wrap round to the largest size_t, and the lower limit
    // would refuse nothing.
    ASSERT_GT(length, 0u);
    Answers limited;
    // The limit is inclusive: a page of n units is refused at n - 1 and handed over at n.
    for (const std::size_t limit : {length - 1, length}) {
        page.browser.GetDocumentHtml(limit, [&](const std::optional<std::string>& html) { limited.push_back(html); });
    }
    ASSERT_TRUE(WaitUntil([&] { return limited.size() == 2; }));
    EXPECT_EQ(limited[0], std::nullopt);
    EXPECT_TRUE(limited[1].has_value());
}

// A page over the caller's limit is measured in the engine and never copied into this process,
// however large its scripts made it.
TEST_F(KxWebBrowserTest, APageOverTheLimitIsNeverCopiedOver) {
    page.Load(kPageA);
    // The comment node alone is 16 Mi characters long, four times the limit asked for below.
    page.Run("document.body.appendChild(document.createComment('x'.repeat(16 * 1024 * 1024))); true");
    // Measuring starts after the page has grown, so the building of it is not counted.
    const PeakMemoryGrowth memory;
    // The outer optional tells whether the callback came, the inner one whether it brought any
    // HTML.
    std::optional<std::optional<std::string>> html;
    page.browser.GetDocumentHtml(4 * 1024 * 1024, [&html](const std::optional<std::string>& answer) { html = answer; });
    ASSERT_TRUE(WaitUntil([&html] { return html.has_value(); }));
    EXPECT_EQ(*html, std::nullopt);
    if (PeakMemoryGrowth::Meaningful()) {
        // A copy needs at least one byte for each character, so it would add 16 MiB or more.
        EXPECT_LT(memory.Bytes(), 16u * 1024 * 1024);
    }
}

// The engine's disk cache keeps the layout that the browser-cache viewer reads.
TEST_F(KxWebBrowserTest, ACacheablePageLandsInTheCacheFolder) {
    TestWeb().Script("cache.example.test", "/cached.html",
                     FixtureAnswer::Text("<html><body>kept</body></html>").With("Cache-Control", "max-age=3600"));
    page.Load("http://cache.example.test/cached.html");
    // The engine writes its cache on its own time, possibly after the load has ended, hence the
    // polling.
    EXPECT_TRUE(WaitUntil([] { return !CacheEntryFiles().empty(); })) << BrowserCacheFolder();
}

TEST_F(KxWebBrowserTest, AnIdleBrowserStartsNoEngine) {
    page.Load(kPageA);
    // Without this proof that the search works, the child's empty result could just mean that the
    // search finds nothing anywhere.
    ASSERT_FALSE(EngineProcesses().empty()) << "the engine's processes are found once they run";
    // This process may have started the engine already: the idle browser runs in one of its own.
    const ProgramResult idle = RunProgram({QCoreApplication::applicationFilePath().toStdString(),
                                           "--gtest_filter=IdleBrowser.*", kIdleBrowserArgument.toStdString()});
    EXPECT_EQ(idle.exitCode, 0) << idle.output;
    // The exit code is also 0 when the test is skipped or the filter matches nothing. Only a test
    // that really ran is counted as passed here.
    EXPECT_NE(idle.output.find("[  PASSED  ] 1 test"), std::string::npos) << idle.output;
}

TEST(IdleBrowser, MadeAndShownStartsNothing) {
    if (!QCoreApplication::arguments().contains(kIdleBrowserArgument)) {
        GTEST_SKIP() << "runs in a program of its own (KxWebBrowserTest.AnIdleBrowserStartsNoEngine)";
    }
    TKxWebBrowser browser;
    browser.resize(400, 300);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    // Going back and refreshing with no page loaded must not bring up the engine either.
    browser.GoBack();
    browser.Refresh();
    std::optional<std::optional<std::string>> html;
    // An empty document has length 0 and so fits a limit of 0: the answer is an empty text, not
    // the nullopt of a refusal.
    browser.GetDocumentHtml(0, [&html](const std::optional<std::string>& answer) { html = answer; });
    ASSERT_TRUE(WaitUntil([&html] { return html.has_value(); }));
    EXPECT_EQ(*html, "");
    EXPECT_EQ(browser.LocationURL(), "");
    // Checked at three depths: no view inside the widget, no profile made, no process started.
    EXPECT_EQ(browser.findChild<QWebEngineView*>(), nullptr);
    EXPECT_FALSE(TBrowserProfile::Made());
    EXPECT_TRUE(EngineProcesses().empty());
}

}  // namespace
