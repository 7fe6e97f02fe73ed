#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "app/browser/MovieInfo.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/SkinResource.h"
#include "app/ui/controls/KxDropDownEdit.h"
#include "app/ui/controls/KxPaintButton.h"
#include "common/SettingsFolder.h"
#include "platform/gui/PaintBox.h"
#include "platform/gui/Timer.h"
#include "platform/text/Encoding.h"
#include "platform/thread/Thread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/MemoryStream.h"
#include "tests/app/ui/browser/BrowserLinkFixture.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/LoopStallMeter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/WaitingFifo.h"

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

constexpr const char* kWatchUrl = "http://www.youtube.com/watch?v=Lh0use-_9Q";
constexpr const char* kCannotStartText = "ブラウザを起動できません。";
constexpr const char* kCannotLinkText =
    "ブラウザとリンクできません。\nブラウザを起動した後、お使いのブラウザをリストから選んでください。";
constexpr const char* kTimedOutText = "ブラウザが応答しないため、リンクを解除しました。";
constexpr const char* kConnectingText = "接続中...";
constexpr unsigned kErrorStyle = platform::MB_ICONERROR | platform::MB_OK;
// How the stub records the start of a browser that gets the program's own profile and port.
std::string OwnProfileStart() { return "--user-data-dir=" + DevToolsProfileFolder() + " --remote-debugging-port=0"; }

// A DevTools target list whose first entry is a page showing `url`.
std::string PageList(const std::string& url, const std::string& title = "Page") {
    // Neither text is escaped here: a caller that wants a quote inside the JSON string passes it
    // with its backslash.
    return R"([{"type":"page","url":")" + url + R"(","title":")" + title + R"("}])";
}

// The fixture server as the browser's DevTools endpoint: 127.0.0.1:9222 routed to it, or, as the
// endpoint of a browser the program started, its own port, with 9222 routed to `on9222` (nothing
// there by default). The target list is what the test last set.
class FakeEndpoint {
public:
    enum Port { On9222, OnItsOwnPort };

    // The routes are in force before the scripts are set. No request is made in between, as the
    // window asks for nothing until a test chooses a browser.
    explicit FakeEndpoint(Port port = On9222, const std::string& on9222 = "unresolvable")
        : route_(Routes(port, on9222)) {
        TestWeb().Script(
            "127.0.0.1", "/json/version",
            FixtureAnswer::Text(R"({"Browser":"Fake/1.0","Protocol-Version":"1.3"})", 200, "application/json"));
        // The script holds the shared state and not the endpoint, because the server keeps the
        // script after the endpoint is destroyed; a late request then still finds a list to answer
        // with.
        TestWeb().Script("127.0.0.1", "/json/list", [state = state_](const FixtureRequest&) {
            std::lock_guard lock(state->mutex);
            return state->list;
        });
    }

    void SetList(const std::string& json) { SetAnswer(FixtureAnswer::Text(json, 200, "application/json")); }
    void SetAnswer(FixtureAnswer answer) {
        // The server may be answering a poll while the test replaces the list, so both sides take
        // the mutex.
        std::lock_guard lock(state_->mutex);
        state_->list = std::move(answer);
    }
    // Counts from the last Reset, which the fixture's constructor makes, so the number covers the
    // current test alone.
    static std::size_t Polls() { return TestWeb().Requests("/json/list").size(); }
    static std::string OwnPort() { return std::to_string(TestWeb().HttpPort()); }

private:
    static std::vector<std::string> Routes(Port port, const std::string& on9222) {
        const std::string own = "127.0.0.1:" + OwnPort();
        if (port == On9222) return {"127.0.0.1:9222=" + own};
        return {"127.0.0.1:9222=" + on9222, own + "=" + own};
    }

    struct State {
        std::mutex mutex;
        FixtureAnswer list = FixtureAnswer::Text("[]", 200, "application/json");
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // The routes live as long as the endpoint. A test that wants other routes has to destroy the
    // endpoint first, since only one scope may exist at a time.
    TestRouteScope route_;
};

// The videos of an analysis, as the analysis thread reports them.
TMovieInfo Movie(const std::string& url, std::wstring description = L"", QSize thumbnail = QSize()) {
    TMovieInfo movie;
    movie.title = L"夜の港と灯台";
    movie.description = std::move(description);
    movie.url = url;
    // A default QSize is -1 by -1 and so not valid: without a size argument the movie has no
    // thumbnail at all.
    if (thumbnail.isValid()) {
        QImage image(thumbnail, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture goes through PNG so that the thumbnail is loaded from encoded bytes, not
        // handed a finished image.
        image.save(&buffer, "PNG");
        auto stream = std::make_unique<TMemoryStream>();
        stream->Write(bytes.constData(), static_cast<int>(bytes.size()));
        movie.thumbnail = std::make_shared<TMovieThumbnail>();
        // The stream's ownership passes to the thumbnail, so nothing here touches it afterwards.
        movie.thumbnail->LoadFromStream(std::move(stream));
    }
    return movie;
}

class BrowserLinkTest : public BrowserLinkFixture {
protected:
    // Runs before the test's body, so scripts and recorded requests of an earlier test are gone,
    // and the scripts of an endpoint made in the body stay in place.
    BrowserLinkTest() { TestWeb().Reset(); }

    // "Opera" chosen with the fake endpoint serving: linked, and the first poll made.
    void LinkToFake() {
        Choose("Opera");
        // A failed assertion leaves only this helper; the test goes on, already marked as failed.
        ASSERT_TRUE(Linked());
    }
};

// --- Linking and polling ------------------------------------------------------------------------

TEST_F(BrowserLinkTest, HasTheDesignersControls) {
    EXPECT_EQ(form->Label2->text().toStdString(), "ブラウザとリンク(&D)");
    EXPECT_EQ(form->Label2->buddy(), form->cmbDdeLink);
    EXPECT_EQ(form->cmbDdeLink->GetItems().Strings(),
              (std::vector<AnsiString>{"リンクなし", "デフォルトブラウザ", "Internet Explorer", "Firefox", "Sleipnir",
                                       "Opera"}));
    // Nothing is chosen in a new window: "リンクなし" is item 0, and -1 is no item.
    EXPECT_EQ(form->cmbDdeLink->GetItemIndex(), -1);
    EXPECT_TRUE(form->cmbDdeLink->isReadOnly());
    std::vector<std::string> columns;
    for (int i = 0; i < form->vstMovieInfo->Header()->ColumnCount(); ++i) {
        const TVirtualTreeColumn* column = form->vstMovieInfo->Header()->Column(i);
        columns.push_back(column->Text() + " " + std::to_string(column->Width()));
    }
    EXPECT_EQ(columns, (Texts{"サムネイル 200", "タイトル 200", "詳細 90"}));
    EXPECT_EQ(form->tmGetUrl->Interval(), 2000);
    // The timer rests until a link is made.
    EXPECT_FALSE(form->tmGetUrl->Enabled());
    EXPECT_EQ(form->Dde.ServiceApplication, "FireFox");
}

// Follows one link from choice to release. Poll does by hand what the timer would do, so the
// number of polls is exact and no test waits out the two-second interval.
TEST_F(BrowserLinkTest, ALinkedBrowsersPageIsAnalysedOnceHoweverOftenItIsPolled) {
    FakeEndpoint endpoint;
    endpoint.SetList(PageList(kWatchUrl));
    LinkToFake();
    // Linking makes the first poll itself, without waiting for the timer's first tick.
    EXPECT_EQ(FakeEndpoint::Polls(), 1u) << "polled at once";
    EXPECT_EQ(Url(), kWatchUrl);
    EXPECT_EQ(form->analysed, Texts{kWatchUrl});
    ASSERT_TRUE(WaitForRows(1));
    EXPECT_TRUE(TranscodingForm->pbtnDownloadVideo->isEnabled());

    Poll();
    EXPECT_EQ(FakeEndpoint::Polls(), 2u);
    EXPECT_EQ(form->analysed, Texts{kWatchUrl}) << "the same page";
    // Enter analyses the field's address again, linked or not.
    QTest::keyClick(form->edtUrl, Qt::Key_Return);
    // The check for an unchanged page applies to polls only: Enter adds a second analysis of the
    // same address.
    EXPECT_EQ(form->analysed, (Texts{kWatchUrl, kWatchUrl}));
    ASSERT_TRUE(WaitForRows(1));

    Choose("リンクなし");
    EXPECT_FALSE(form->tmGetUrl->Enabled());
    // The address field belongs to the link while it lasts; releasing the link hands it back for
    // typing.
    EXPECT_FALSE(form->edtUrl->isReadOnly());
    EXPECT_FALSE(form->Dde.IsOpen());
    EXPECT_EQ(Rows(), 1u) << "the list stays";
    form->edtUrl->setText("http://www.youtube.com/watch?v=typed");
    // Qt tells the keypad's Key_Enter from the main Key_Return, and both have to start the
    // analysis.
    QTest::keyClick(form->edtUrl, Qt::Key_Enter);
    EXPECT_EQ(form->analysed.back(), "http://www.youtube.com/watch?v=typed");
}

TEST_F(BrowserLinkTest, TheFirstPageOfTheTargetsIsTakenWithItsWholeAddress) {
    FakeEndpoint endpoint;
    // The list is still the default "[]" here, so a link needs an endpoint that answers but no
    // open page.
    LinkToFake();
    struct Case {
        std::string list;
        std::string url;
    };
    const Case cases[] = {
        {R"([{"type":"service_worker","url":"http://sw.test/"},{"type":"page","url":"http://a.test/first"},)"
         R"({"type":"page","url":"http://a.test/second"}])",
         "http://a.test/first"},
        {PageList("http://a.test/x?a=1,2", R"(a \"quoted\", title)"), "http://a.test/x?a=1,2"},
        {PageList(R"(http://a.test/\"q\" b)"), "http://a.test/\"q\" b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        endpoint.SetList(c.list);
        Poll();
        EXPECT_EQ(Url(), c.url);
        // Each case has an address of its own, so each poll has to add an analysis; a repeated
        // address would be taken for the same page.
        EXPECT_EQ(form->analysed.back(), c.url);
        EXPECT_TRUE(Linked());
    }
}

// An unusable answer is ignored and the link stays, unlike an answer that never comes, which ends
// the link.
TEST_F(BrowserLinkTest, AnAnswerWithoutAUsablePageChangesNothing) {
    FakeEndpoint endpoint;
    endpoint.SetList(PageList("http://a.test/shown"));
    LinkToFake();
    // Spaces after the list are valid JSON and a usable page stands at its start, so the size, 2
    // << 20 = 2097152 bytes of padding, is the one reason to refuse it.
    FixtureAnswer huge =
        FixtureAnswer::Text(PageList("http://a.test/huge") + std::string(2 << 20, ' '), 200, "application/json");
    // Most cases are wrong in a single respect, so that each tests one check: the 500 answer
    // carries a good list and fails by its status, "no list" has a page object without the array
    // around it, "no address" has a number for its url, and the nested arrays are balanced, so
    // their depth is what stands out.
    const struct {
        const char* what;
        FixtureAnswer answer;
    } cases[] = {
        {"no JSON", FixtureAnswer::Text(R"([{"type":"page","url":)", 200, "application/json")},
        {"no targets", FixtureAnswer::Text("[]", 200, "application/json")},
        {"no page", FixtureAnswer::Text(R"([{"type":"iframe","url":"http://a.test/frame"}])", 200, "application/json")},
        {"no list", FixtureAnswer::Text(R"({"type":"page","url":"http://a.test/object"})", 200, "application/json")},
        {"no address", FixtureAnswer::Text(R"([{"type":"page","url":7}])", 200, "application/json")},
        {"an error", FixtureAnswer::Text(PageList("http://a.test/error"), 500, "application/json")},
        {"2 MiB", huge},
        {"10 000-deep nesting",
         FixtureAnswer::Text(std::string(10000, '[') + std::string(10000, ']'), 200, "application/json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        endpoint.SetAnswer(c.answer);
        Poll();
        // The address and the single analysis of the first page must both survive; no case may
        // clear the field or start another analysis.
        EXPECT_EQ(Url(), "http://a.test/shown");
        EXPECT_EQ(form->analysed, Texts{"http://a.test/shown"});
        EXPECT_TRUE(Linked());
    }
}

// A loopback socket that takes connections and never answers. The connections stay open.
class SilentEndpoint {
public:
    SilentEndpoint() {
        // The port is left at zero, so the system picks a free one, which getsockname reads back
        // below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The system completes connections for a listening socket by itself, so a client connects
        // and sends its request even before Connections() accepts it.
        EXPECT_EQ(listen(listener_, 8), 0);
        EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
    }
    ~SilentEndpoint() {
        // The accepted sockets are kept until here because closing one would tell the client that
        // the connection had ended, and it would no longer run into its time limit.
        for (const int fd : accepted_) close(fd);
        close(listener_);
    }

    int Port() const { return port_; }
    // The connections made to it so far.
    std::size_t Connections() {
        // The listener does not block, so accept4 fails once no connection is waiting and the loop
        // ends. The count is a running total: tests that share one endpoint between cases subtract
        // what they saw before.
        for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) accepted_.push_back(fd);
        return accepted_.size();
    }

private:
    // Made by the member initialiser, before the constructor's body binds it.
    const int listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int port_ = 0;
    std::vector<int> accepted_;
};

TEST_F(BrowserLinkTest, ABrowserThatLetsAPollRunOutOfTimeIsUnlinkedOnceAndTheStatusSaysSo) {
    auto endpoint = std::make_unique<FakeEndpoint>();
    endpoint->SetList(PageList("http://a.test/shown"));
    LinkToFake();
    // Ends the fake endpoint's routes before the scope below sets its own. The window still counts
    // as linked, so its next poll goes to the silent socket.
    endpoint.reset();
    // Shortens the poll's time limit, which the test has to wait out once.
    form->RequestTimeoutMs = 300;
    {
        SilentEndpoint silent;
        TestRouteScope route({"127.0.0.1:9222=127.0.0.1:" + std::to_string(silent.Port())});
        Poll();
        EXPECT_EQ(silent.Connections(), 1u);
        EXPECT_FALSE(form->tmGetUrl->Enabled());
        EXPECT_FALSE(form->Dde.IsOpen());
        EXPECT_FALSE(form->edtUrl->isReadOnly());
        EXPECT_EQ(Choice(), "リンクなし");
        EXPECT_EQ(form->lblStatus->text().toStdString(), kTimedOutText);
        // What the timer would have done next.
        Poll();
        // The link and its timer are gone, so a further poll opens no connection. Were the link
        // kept, each tick would wait for the silent browser again.
        EXPECT_EQ(silent.Connections(), 1u) << "no second poll waits for it";
        EXPECT_EQ(Url(), "http://a.test/shown");
        EXPECT_EQ(form->analysed, Texts{"http://a.test/shown"});
    }
    // Linking anew clears the status.
    endpoint = std::make_unique<FakeEndpoint>();
    // Chooses "Opera" again, which counts as a new choice because the time-out set the list back
    // to "リンクなし".
    LinkToFake();
    EXPECT_TRUE(form->lblStatus->text().isEmpty());
}

// --- Analyses -------------------------------------------------------------------------------------

TEST_F(BrowserLinkTest, ANewPageAbandonsTheAnalysisOfTheOldOne) {
    // The number of self-freeing threads before any analysis. Once the count is back at it, the
    // analyses started by the test have ended, and what is missing by then will not come.
    const int threadsBefore = RunningSelfFreeingThreads();
    FakeEndpoint endpoint;
    // The old page's video reads its page only when the test lets it.
    const std::string watch = ReadTextFile(FixtureWebServer::DefaultRoot() + "/www.youtube.com/watch");
    // Shared and atomic because the server runs the script apart from the test's thread and may
    // still hold it after the test has returned.
    auto released = std::make_shared<std::atomic<bool>>(false);
    TestWeb().Script("www.youtube.com", "/watch", [released, watch](const FixtureRequest& request) {
        // The limit lets the server go after 30 s even if the test fails before it sets
        // `released`.
        const auto limit = std::chrono::steady_clock::now() + 30s;
        // Holds back the old page alone: the new page asks with another query and is answered at
        // once.
        while (request.query == "v=oldpage" && !*released && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(5ms);
        }
        return FixtureAnswer::Text(watch);
    });
    const std::string oldPage = "http://www.youtube.com/watch?v=oldpage";
    endpoint.SetList(PageList(oldPage));
    LinkToFake();
    // The old analysis must have asked for its page before the new one appears; otherwise the test
    // would abandon an analysis that had not begun its work.
    ASSERT_TRUE(QTest::qWaitFor([] { return !TestWeb().Requests("/watch").empty(); }, 30000));

    endpoint.SetList(PageList(kWatchUrl));
    Poll();
    EXPECT_EQ(form->analysed, (Texts{oldPage, kWatchUrl}));
    // The new page's video arrives while the old request is still held, so one analysis does not
    // wait for the other.
    ASSERT_TRUE(WaitForRows(1));

    *released = true;
    // Each analysis hands the window what it found before it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunningSelfFreeingThreads() <= threadsBefore; }, 60000));
    SettleWrites();
    EXPECT_EQ(Rows(), 1u) << "the old page's video never arrives";
}

// Starts from a filled list with enabled buttons, then moves to a page that yields nothing.
TEST_F(BrowserLinkTest, APageWithoutVideosLeavesTheListAndTheButtons) {
    const int threadsBefore = RunningSelfFreeingThreads();
    FakeEndpoint endpoint;
    endpoint.SetList(PageList(kWatchUrl));
    LinkToFake();
    ASSERT_TRUE(WaitForRows(1));
    TestWeb().Script("www.example.test", "/plain.html", FixtureAnswer::Text("<p>no players</p>"));
    endpoint.SetList(PageList("http://www.example.test/plain.html"));
    Poll();
    // Two waits are needed to prove that nothing arrives: the first shows that the analysis began,
    // the second that its thread has ended. Checking the rows earlier would pass without testing
    // anything.
    ASSERT_TRUE(QTest::qWaitFor([] { return !TestWeb().Requests("/plain.html").empty(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RunningSelfFreeingThreads() <= threadsBefore; }, 60000));
    SettleWrites();
    EXPECT_EQ(Rows(), 1u);
    EXPECT_TRUE(TranscodingForm->pbtnDownloadVideo->isEnabled());
    EXPECT_TRUE(TranscodingForm->pbtnDownloadAudio->isEnabled());
}

// --- Nothing to link to -----------------------------------------------------------------------------

TEST_F(BrowserLinkTest, ABrowserNotServingStartsTheServiceApplicationOnceThenTellsTheUser) {
    const std::string log = program / "starts.log";
    // The stub carries the name in Dde.ServiceApplication and lies in the program's folder, where
    // a failed link looks for it.
    WriteStub(program / "FireFox", log);
    ExpectMessageBox(kCannotLinkText, "エラー", kErrorStyle, platform::IDOK);
    Choose("Opera");
    // One recorded start, though the link fails again after it: the service application is not
    // started a second time.
    EXPECT_EQ(StubStarts(log, 1), Texts{OwnProfileStart()});
    EXPECT_EQ(Choice(), "リンクなし");
    EXPECT_FALSE(form->tmGetUrl->Enabled());
    EXPECT_FALSE(form->edtUrl->isReadOnly());
    EXPECT_TRUE(form->analysed.empty());
}

class DefaultBrowserTest : public BrowserLinkTest {
protected:
    // Each attempt to link asks for /json/version once, so this counts attempts that reached the
    // server.
    static std::size_t Connects() { return TestWeb().Requests("/json/version").size(); }
};

TEST_F(DefaultBrowserTest, TheDefaultBrowserIsStartedInAPrivateProfileOfItsOwnAndTriedThreeTimes) {
    ScratchFolder spaced(program.path());
    std::filesystem::create_directories(spaced / "with space");
    const std::string stub = spaced / "with space/stub";
    const std::string log = program / "starts.log";
    WriteStub(stub, log);
    // The command has a quoted path with a space, an option and a field code. The start recorded
    // below shows only the program's own two arguments, so the path is unquoted and neither "-x"
    // nor "%U" is passed on.
    SetDefaultBrowser("\"" + stub + "\" -x %U");
    // Something on the port that is no endpoint.
    TestRouteScope route({"127.0.0.1:9222=127.0.0.1:" + std::to_string(TestWeb().HttpPort())});
    ExpectMessageBox(kCannotStartText, "エラー", kErrorStyle, platform::IDOK);
    // The stub ends at once without writing a port. The link has to notice that end, and half of
    // StartWait is the margin that tells noticing from waiting the time out.
    const auto start = std::chrono::steady_clock::now();
    Choose("デフォルトブラウザ");
    EXPECT_LT(std::chrono::steady_clock::now() - start, form->Dde.StartWait / 2)
        << "a browser that ended without its port is not waited for";
    EXPECT_EQ(StubStarts(log, 1), Texts{OwnProfileStart()});
    EXPECT_EQ(DevToolsProfileFolder(), platform::WideToUtf8(GetSettingsFolder().Text()) + "LinkedBrowser");
    // Masked with perms::all and compared for equality, the mode must be exactly 0700: the owner
    // has full access, group and others none.
    EXPECT_EQ(std::filesystem::status(DevToolsProfileFolder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(Connects(), 4u) << "one before the start, three after the wait";
    EXPECT_EQ(Choice(), "リンクなし");
    EXPECT_FALSE(form->tmGetUrl->Enabled());
}

TEST_F(DefaultBrowserTest, ADefaultBrowserThatServesAlreadyIsLinkedWithoutAStart) {
    const std::string log = program / "starts.log";
    WriteStub(program / "stub", log);
    SetDefaultBrowser(program / "stub %u");
    FakeEndpoint endpoint;
    endpoint.SetList(PageList("http://a.test/shown"));
    // The running endpoint is tried before any start. Its answer ends the matter, so one request
    // is made and the stub stays unused.
    Choose("デフォルトブラウザ");
    EXPECT_TRUE(Linked());
    EXPECT_EQ(Url(), "http://a.test/shown");
    EXPECT_EQ(Connects(), 1u);
    // A start makes the browser's private profile before it starts the browser, within the choice.
    EXPECT_FALSE(std::filesystem::exists(DevToolsProfileFolder())) << "nothing started";
    EXPECT_FALSE(std::filesystem::exists(log)) << "nothing started";
}

TEST_F(DefaultBrowserTest, WithoutADefaultBrowserTheUserIsTold) {
    ExpectMessageBox(kCannotStartText, "エラー", kErrorStyle, platform::IDOK);
    Choose("デフォルトブラウザ");
    EXPECT_EQ(Choice(), "リンクなし");
    // The default browser is looked up before the port is tried: without one, not even the first
    // attempt is made.
    EXPECT_EQ(Connects(), 0u);
}

// --- Waiting for a browser -------------------------------------------------------------------------

// A browser that takes connections and never answers keeps each link attempt waiting its full time
// (shortened here): on the default browser's path, before and after its start, and with "FireFox"
// started as the service application. The window's loop goes on meanwhile, lblStatus says that a
// link is being made, and once every attempt is over the user is told as before.
TEST_F(DefaultBrowserTest, ASilentBrowserNeverStallsTheWindowWhileItIsLinked) {
    const std::string log = program / "starts.log";
    WriteStub(program / "stub", log);
    SetDefaultBrowser(program / "stub %u");
    SilentEndpoint silent;
    TestRouteScope route({"127.0.0.1:9222=127.0.0.1:" + std::to_string(silent.Port())});
    // Four attempts at 400 ms keep the longest case near two seconds, yet each wait is long enough
    // for a blocked window loop to show.
    form->Dde.ConnectTimeoutMs = 400;
    struct Case {
        const char* item;
        bool fireFox;
        const char* box;
        std::size_t connections;  // the attempts the browser kept waiting
        std::size_t starts;
    };
    // "Opera" makes one attempt, and with no FireFox to start it ends there. With the stub present
    // there is one attempt before the start and one after it, hence 2 and 1. The default browser
    // has one before its start and three after it, hence 4 and 1.
    const Case cases[] = {
        {"Opera", false, kCannotLinkText, 1, 0},
        {"Opera", true, kCannotLinkText, 2, 1},
        {"デフォルトブラウザ", false, kCannotStartText, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.fireFox ? " with FireFox" : ""));
        // Both files are removed for each case, so the log counts this case's starts alone and the
        // FireFox stub of the second case cannot serve the third.
        std::filesystem::remove(log);
        std::filesystem::remove(program / "FireFox");
        if (c.fireFox) WriteStub(program / "FireFox", log);
        // The endpoint is shared by all cases and counts on, so the case is judged by the
        // difference.
        const std::size_t before = silent.Connections();
        ExpectMessageBox(c.box, "エラー", kErrorStyle, platform::IDOK);
        const LoopStallMeter meter;
        // Returns while the attempt is still waiting, which is the moment when the connecting text
        // can be seen; WaitForTheBrowser then runs until the attempts are over.
        StartChoosing(c.item);
        EXPECT_EQ(form->lblStatus->text().toStdString(), kConnectingText);
        ASSERT_TRUE(WaitForTheBrowser());
        EXPECT_TRUE(meter.NeverStalled());
        EXPECT_EQ(silent.Connections() - before, c.connections);
        EXPECT_EQ(StubStarts(log, c.starts).size(), c.starts);
        // The announced box must have been shown: a link that failed silently would leave one.
        EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
        EXPECT_EQ(Choice(), "リンクなし");
        EXPECT_TRUE(form->lblStatus->text().isEmpty());
    }
}

// Another choice, or the window's end, abandons the wait: nothing of it reaches the window, and
// its request ends with it instead of holding a thread for its full time.
TEST_F(BrowserLinkTest, ChoosingAgainOrClosingWhileABrowserIsAwaitedAbandonsTheWait) {
    const int threadsBefore = RunningSelfFreeingThreads();
    SilentEndpoint silent;
    const std::vector<std::string> toSilent{"127.0.0.1:9222=127.0.0.1:" + std::to_string(silent.Port())};
    auto route = std::make_unique<TestRouteScope>(toSilent);
    StartChoosing("Opera");
    // The request has to be under way before the next choice, so that a real wait is abandoned.
    // The running total grows by one with each wait: 1 here, then 2, then 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Connections() == 1; }, 30000));
    Choose("リンクなし");
    EXPECT_FALSE(form->WaitingForBrowser());
    EXPECT_FALSE(form->Dde.IsOpen());
    EXPECT_TRUE(form->lblStatus->text().isEmpty());

    StartChoosing("Firefox");
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Connections() == 2; }, 30000));
    // The silent route goes before the fake endpoint brings its own. The request already connected
    // stays with the silent socket.
    route.reset();
    auto endpoint = std::make_unique<FakeEndpoint>();
    endpoint->SetList(PageList("http://a.test/shown"));
    // "Opera" is chosen while "Firefox" still waits. The abandoned attempt may neither undo the
    // new link nor open a message box; the test announces none.
    Choose("Opera");
    ASSERT_TRUE(Linked());
    EXPECT_EQ(Url(), "http://a.test/shown");
    EXPECT_TRUE(form->lblStatus->text().isEmpty());

    endpoint.reset();
    route = std::make_unique<TestRouteScope>(toSilent);
    // The request would wait its time limit from its start, after `asked`; abandoned, it ends
    // before.
    const std::chrono::milliseconds requestLimit(form->Dde.ConnectTimeoutMs);
    // Taken before the choice, so the measured time includes more than the request's own wait and
    // can only make the check stricter.
    const auto asked = std::chrono::steady_clock::now();
    StartChoosing("Firefox");
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Connections() == 3; }, 30000));
    // Destroys the window in the middle of the wait. Nothing may refer to it afterwards, and the
    // thread count below shows that the request's thread ends too.
    form.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return RunningSelfFreeingThreads() <= threadsBefore; }, 30000));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, requestLimit);
}

// A stand-in for a Chromium-based browser started by the program: `seconds` after its start it
// writes the fake endpoint's own port into its profile, and it runs 2 s longer.
void WriteLateBrowser(const std::string& path, int seconds) {
    // "${1#--user-data-dir=}" strips the option's name from the first argument and leaves the
    // profile's folder, so the script relies on that option coming first. The port is the file's
    // first line and the browser's path its second. The last sleep keeps the process alive while
    // the link is made, since a browser that has ended is not waited for.
    WriteTextFile(path, "#!/bin/sh\nsleep " + std::to_string(seconds) + "\nprintf '" + FakeEndpoint::OwnPort() +
                            "\\n/devtools/browser/late\\n' > \"${1#--user-data-dir=}/DevToolsActivePort\"\nsleep 2\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A started browser may take seconds to write its port (Chromium took 4.5 s under load): the link
// waits for it as long as the browser runs, the window going on meanwhile.
TEST_F(DefaultBrowserTest, AStartedBrowserThatWritesItsPortLateIsLinked) {
    // Port 9222 leads nowhere here, so the link can succeed only through the port that the browser
    // writes into its profile.
    FakeEndpoint endpoint(FakeEndpoint::OnItsOwnPort);
    endpoint.SetList(PageList("http://a.test/late"));
    WriteLateBrowser(program / "browser", 5);
    SetDefaultBrowser(program / "browser %u");
    const LoopStallMeter meter;
    StartChoosing("デフォルトブラウザ");
    EXPECT_EQ(form->lblStatus->text().toStdString(), kConnectingText);
    ASSERT_TRUE(WaitForTheBrowser());
    EXPECT_TRUE(Linked());
    EXPECT_EQ(Url(), "http://a.test/late");
    EXPECT_TRUE(form->lblStatus->text().isEmpty());
    // The meter has run since before the choice, so it covers the five seconds of waiting for the
    // port file as well as the link itself.
    EXPECT_TRUE(meter.NeverStalled());
}

// A browser the program started is asked on its own port first: a program that holds 9222 and never
// answers keeps the link waiting its time limit once, before the start, and not again before the
// started browser's port is tried. That holds for the default browser and for "FireFox", started
// by a failed link.
TEST_F(DefaultBrowserTest, ASilent9222HoldsTheLinkOfAStartedBrowserOnlyBeforeItsStart) {
    SilentEndpoint silent;
    // 9222 leads to the silent socket, and the started browser's port to the fixture server: the
    // two are reached under different ports and counted apart.
    FakeEndpoint endpoint(FakeEndpoint::OnItsOwnPort, "127.0.0.1:" + std::to_string(silent.Port()));
    endpoint.SetList(PageList("http://a.test/late"));
    SetDefaultBrowser(program / "browser %u");
    // Long enough that one wait more stands out: the wait before the start takes about 4 s and the
    // port file 5 s, about 9 s together, while a second wait would bring it to 13 s, the bound
    // checked below.
    form->Dde.ConnectTimeoutMs = 4000;
    constexpr int kPortAfterSeconds = 5;
    struct Case {
        const char* item;
        const char* started;
    };
    for (const Case& c : {Case{"デフォルトブラウザ", "browser"}, Case{"Opera", "FireFox"}}) {
        SCOPED_TRACE(c.item);
        // Removes the port file of the case before. Left in place it would name a serving port,
        // and the link could succeed without waiting for the browser just started.
        std::filesystem::remove_all(DevToolsProfileFolder());
        std::filesystem::remove(program / "browser");
        std::filesystem::remove(program / "FireFox");
        // Just one of the two programs exists in each case, so a link proves that the expected one
        // was started.
        WriteLateBrowser(program / c.started, kPortAfterSeconds);
        const std::size_t before = silent.Connections();
        const LoopStallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        StartChoosing(c.item);
        ASSERT_TRUE(WaitForTheBrowser());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(Linked());
        EXPECT_EQ(Url(), "http://a.test/late");
        EXPECT_EQ(silent.Connections() - before, 1u) << "9222 is asked once, before the start";
        // A second wait on 9222 would have taken this long at least.
        EXPECT_LT(took,
                  std::chrono::milliseconds(2 * form->Dde.ConnectTimeoutMs) + std::chrono::seconds(kPortAfterSeconds));
        EXPECT_TRUE(meter.NeverStalled());
        // Releases the link so that the next case starts unlinked.
        Choose("リンクなし");
    }
}

// Whatever lies under the port file's name is no reason to wait: a FIFO is refused as no port.
TEST_F(BrowserLinkTest, AFifoForThePortFileIsRefusedWithoutWaiting) {
    std::filesystem::create_directories(DevToolsProfileFolder());
    // Opening a FIFO for reading normally blocks until a writer opens it, and here no writer
    // comes: a plain open would hang the link.
    const WaitingFifo fifo(DevToolsProfileFolder() + "/DevToolsActivePort");
    TestRouteScope nothingOn9222({"127.0.0.1:9222=unresolvable"});
    ExpectMessageBox(kCannotLinkText, "エラー", kErrorStyle, platform::IDOK);
    const LoopStallMeter meter;
    Choose("Opera");
    // Zero shows that no reader was left waiting on the FIFO, even for a moment that the stall
    // meter might miss.
    EXPECT_EQ(fifo.WaitedReaders(), 0);
    EXPECT_EQ(Choice(), "リンクなし");
    EXPECT_TRUE(meter.NeverStalled());
}

// --- Drawing, focus and layout ------------------------------------------------------------------

// The cell painted on white, as the list hands it to the form.
QImage PaintCell(TBrowserLinkForm& form, TVirtualNode* node, int column, QSize size) {
    // The form's paint handler draws into an image, so cells can be checked pixel by pixel without
    // showing the window.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A painter on an image does not start with the list's font, so it is set here.
    painter.setFont(form.vstMovieInfo->font());
    form.vstMovieInfoAfterCellPaint(form.vstMovieInfo, painter, node, column, QRect(QPoint(), size));
    return image;
}

// Text drawn dark; white text on white leaves no dark pixel.
bool HasDarkText(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Lightness runs from 0 for black to 255 for white, so 100 leaves out the white ground
            // and the pale edges of smoothed letters.
            if (image.pixelColor(x, y).lightness() < 100) return true;
        }
    }
    return false;
}

TEST_F(BrowserLinkTest, ThumbnailsAreFittedAndCentredAndRowsAreAsHighAsTheirContent) {
    // The movies go straight to the handler that the analysis calls, without a thread or a page,
    // so the rows and their order are fixed.
    form->AnalyzerMovieFound(Movie("http://a.test/1", L"", QSize(320, 240)));
    form->AnalyzerMovieFound(Movie("http://a.test/2", std::wstring(3000, L'港')));
    form->AnalyzerMovieFound(Movie("http://a.test/3", L"短い", QSize(40, 30)));
    TVirtualList* list = form->vstMovieInfo;
    TVirtualNode* first = list->GetFirst();
    TVirtualNode* second = list->GetNext(first);
    TVirtualNode* third = list->GetNext(second);

    // 320 x 240 in a cell of 200 x 120 is scaled by the smaller of 200 / 320 = 0.625 and 120 / 240
    // = 0.5, giving 160 x 120. Centred, it begins at (200 - 160) / 2 = 20 and ends at column 179,
    // so columns 19 and 180 are still white.
    const QImage cell = PaintCell(*form, first, 0, QSize(200, 120));
    EXPECT_EQ(cell.pixelColor(20, 0), QColor(Qt::red));
    EXPECT_EQ(cell.pixelColor(179, 119), QColor(Qt::red));
    EXPECT_EQ(cell.pixelColor(19, 60), QColor(Qt::white));
    EXPECT_EQ(cell.pixelColor(180, 60), QColor(Qt::white));
    // 40 x 30 keeps its size: it begins at ((200 - 40) / 2, (120 - 30) / 2) = (80, 45) and its
    // last pixel is (119, 74), so (120, 75) lies just outside.
    const QImage small = PaintCell(*form, third, 0, QSize(200, 120));
    EXPECT_EQ(small.pixelColor(80, 45), QColor(Qt::red)) << "never enlarged";
    EXPECT_EQ(small.pixelColor(79, 45), QColor(Qt::white));
    EXPECT_EQ(small.pixelColor(120, 75), QColor(Qt::white));

    // The first row takes the thumbnail's own height, not that of its fitted picture. The second
    // would need far more than 500 for 3000 characters in a narrow column and is held at that
    // height. In the third the thumbnail is higher than the short text.
    EXPECT_EQ(list->NodeHeight(first), 240);
    EXPECT_EQ(list->NodeHeight(second), 500);
    EXPECT_EQ(list->NodeHeight(third), 30);
}

TEST_F(BrowserLinkTest, TextsAreWhiteOnASelectedRowOfTheFocusedList) {
    form->AnalyzerMovieFound(Movie("http://a.test/1", L"説明"));
    TVirtualNode* node = form->vstMovieInfo->GetFirst();
    form->show();
    // A widget has the focus only in an active window, so without this wait hasFocus below could
    // fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->vstMovieInfo->setFocus();
    ASSERT_TRUE(form->vstMovieInfo->hasFocus());
    for (int column : {1, 2}) {
        SCOPED_TRACE(column);
        // The plain row comes first: it shows that the cell has text at all, without which the
        // lack of dark pixels in the selected row would prove nothing.
        EXPECT_TRUE(HasDarkText(PaintCell(*form, node, column, QSize(200, 40))));
        form->vstMovieInfo->SetSelected(node, true);
        const QImage selected = PaintCell(*form, node, column, QSize(200, 40));
        // The row stays selected and only the focus moves, so the second picture differs from the
        // first by the focus alone.
        form->edtUrl->setFocus();
        const QImage unfocused = PaintCell(*form, node, column, QSize(200, 40));
        EXPECT_FALSE(HasDarkText(selected));
        EXPECT_TRUE(HasDarkText(unfocused));
        // Puts selection and focus back for the next column, whose first picture needs an
        // unselected row.
        form->vstMovieInfo->SetSelected(node, false);
        form->vstMovieInfo->setFocus();
    }
}

TEST_F(BrowserLinkTest, ChoosingALinkFocusesTheListAndAltDTheChoice) {
    // Lets the choice succeed; a failed link would open a message box that this test does not
    // expect.
    FakeEndpoint endpoint;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->edtUrl->setFocus();
    Choose("Opera");
    EXPECT_TRUE(form->vstMovieInfo->hasFocus());
    // The key goes to the form, not to the list that has the focus: the "&D" in Label2's text
    // makes Alt+D its shortcut, and its buddy, the choice, receives the focus.
    QTest::keyClick(form.get(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(form->cmbDdeLink->hasFocus());
}

TEST_F(BrowserLinkTest, ShowingEnablesTheButtonsForAListAndTheLayoutFollowsTheSkinsMargins) {
    // The buttons are first set to the opposite of what showing should give, enabled for an empty
    // list and later disabled for a filled one, so both changes are the work of show().
    TranscodingForm->EnableDownloadButtons(true);
    form->show();
    EXPECT_FALSE(TranscodingForm->pbtnDownloadVideo->isEnabled());
    form->hide();
    form->AnalyzerMovieFound(Movie("http://a.test/1"));
    TranscodingForm->EnableDownloadButtons(false);
    form->show();
    EXPECT_TRUE(TranscodingForm->pbtnDownloadVideo->isEnabled());

    form->resize(700, 400);
    // Lets the pending resize events run, so that the geometry read below is that of the 700 x 400
    // window.
    QCoreApplication::processEvents();
    const TSizingMargins& edit = SkinResource.GetMargins("Edit_FrameLeft");
    const TSizingMargins& editRight = SkinResource.GetMargins("Edit_FrameRight");
    const TSizingMargins& control = SkinResource.GetMargins("Control_Frame");
    const QRect link = form->cmbDdeLink->geometry();
    EXPECT_EQ(link.top(), edit.Top + 4);
    // The button lies right of the field's frame and is as high as the frame, which reaches
    // edit.Top above the field and edit.Bottom below it.
    EXPECT_EQ(form->pbtnDropDown->geometry(),
              QRect(link.left() + link.width() + edit.Right, link.top() - edit.Top, form->pbtnDropDown->width(),
                    edit.Top + edit.Bottom + link.height()));
    const int labelWidth = form->pbUrlLabel->width();
    const int urlTop = link.top() + link.height() + edit.Bottom + editRight.Top + 2;
    const int urlLeft = 3 + labelWidth + edit.Left;
    // The field is 15 high and ends edit.Right + 3 before the window's right edge, so its frame
    // keeps the same 3 pixels there as the label keeps on the left.
    EXPECT_EQ(form->edtUrl->geometry(), QRect(urlLeft, urlTop, 700 - urlLeft - edit.Right - 3, 15));
    EXPECT_EQ(form->pbUrlLabel->geometry(), QRect(3, urlTop - edit.Top, labelWidth, edit.Top + edit.Bottom + 15));
    const int listLeft = control.Left + 3;
    // QRect::bottom() is top + height - 1, so the 1 leads to the first free row and the 4 is the
    // gap.
    const int listTop = form->pbUrlLabel->geometry().bottom() + 1 + 4;
    // The list is one pixel wider than equal margins would make it: with a listLeft of 5, say, its
    // width is 700 - 10 + 1 = 691, which leaves 4 pixels on the right.
    EXPECT_EQ(form->vstMovieInfo->geometry(), QRect(listLeft, listTop, 700 - 2 * listLeft + 1, 400 - listTop - 4));
}

TEST_F(BrowserLinkTest, TheColumnsWrittenAtCloseAreReadBackByANewWindow) {
    TVTHeader* header = form->vstMovieInfo->Header();
    header->Column(0)->SetWidth(150);
    header->Column(1)->SetWidth(260);
    // A column keeps its index when it moves. Putting column 1 at position 0 pushes column 0 to
    // position 1, and both places are checked in the new window.
    header->Column(1)->SetPosition(0);
    // Closing is what writes the columns, so it has to come before the second window is made,
    // which reads them as it is built.
    form->close();
    FormPtr<TBrowserLinkForm> next(new TBrowserLinkForm(nullptr));
    TVTHeader* read = next->vstMovieInfo->Header();
    EXPECT_EQ(read->Column(0)->Width(), 150);
    EXPECT_EQ(read->Column(1)->Width(), 260);
    EXPECT_EQ(read->Column(1)->Position(), 0);
    EXPECT_EQ(read->Column(0)->Position(), 1);
}

}  // namespace
