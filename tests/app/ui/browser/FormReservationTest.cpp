/*
 * Drives the live-reservation window against a scripted local web server, from a click on a
 * timetable link to the row in the database. The fixture builds the main window, the task list and
 * a stub Scheduler; each test then opens the window, or scripts more pages first, and clicks links
 * or calls the navigation handler directly. Expected pop-ups and message boxes are registered
 * before the action that raises them, because they are answered while the event loop runs inside
 * the waits. Results are read from the status text, the window's lists, the server's request log
 * and the SQLite file.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/ConfigManager.h"
#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/LiveSchedulePages.h"
#include "app/tasks/Task.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/browser/KxWebBrowser.h"
#include "app/ui/schedule/FormReservation.h"
#include "app/ui/schedule/FormReservationPopup.h"
#include "common/SettingsFolder.h"
#include "common/TimeConversion.h"
#include "platform/gui/GuiApplication.h"
#include "platform/html/HtmlReaderLimits.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/thread/Thread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/app/ui/browser/BrowserTestEnvironment.h"
#include "tests/app/ui/browser/RecordingBrowser.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LiveHtmlReaders.h"
#include "tests/support/LoopStallMeter.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/TimeZoneScope.h"

namespace {

using Texts = std::vector<std::string>;

constexpr const char* kNicoHost = "live.nicovideo.jp";
constexpr const char* kLumicastHost = "www.lumicast.tv";
// The order by id makes the result text stable, so tests can compare several rows as one string.
constexpr const char* kRows = "SELECT title, url, datetime, format_name FROM liverec ORDER BY id";
// Tests answer this box with IDCANCEL. Declining leaves the question open, so it is expected again
// at the next reservation made in the same test.
constexpr const char* kStartupText =
    "予約機能を有効にするために、「orbitClip スケジューラー」をスタートアップに登録します。\n"
    "必要がなくなれば、設定画面にてスタートアップ登録を解除することができます。";
constexpr unsigned kErrorBox = platform::MB_OK | platform::MB_ICONERROR;
// The timetable: links to broadcasts' pages and to other places.
const std::string kTimetable =
    "<html><head><title>timetable</title></head><body>"
    "<a id=\"watch100\" href=\"http://live.nicovideo.jp/watch/lv100\">lv100</a>"
    "<a id=\"gate100\" href=\"/gate/lv100?ref=tt\">lv100 gate</a>"
    "<a id=\"watch9\" href=\"/watch/lv9\">lv9</a>"
    "<a id=\"watch200\" href=\"/watch/lv200\">lv200</a>"
    "<a id=\"blank300\" href=\"/watch/lv300\" target=\"_blank\">lv300</a>"
    "<a id=\"search\" href=\"/search\">search</a>"
    "<a id=\"other\" href=\"http://www.example.test/a.html\">other</a>"
    "<a id=\"secure\" href=\"https://live.nicovideo.jp/watch/lv100\">secure</a>"
    "<a id=\"script\" href=\"JavaScript:void(document.title='ran')\">script</a>"
    "</body></html>";

// A broadcast's page, its start the local `date` ("2015/02/01 21:00").
std::string GatePage(const std::string& title, const std::string& date, const std::string& headingClass = "") {
    // The end time is the clock part of the same date: "2015/02/01 21:00" from position 11 gives
    // "21:00", so the page reads "2015/02/01 21:00 - 21:00". A date shorter than 11 characters
    // would make substr throw. The nesting around the heading and the class names are what the
    // window's reader meets, so changes here can change what it finds.
    return "<html><head><title>" + title +
           "</title></head><body><div id=\"header\">niconico</div>"
           "<div><div>menu</div><div><div><div><h2 class=\"" +
           headingClass + "\">x</h2></div></div></div><div class=\"kaijo\">" + date + " - " + date.substr(11) +
           "</div></div></body></html>";
}

// An empty date leaves the date span out altogether, which is how a test makes an item whose start
// can't be read.
std::string LumicastItem(const std::string& path, const std::string& title, const std::string& date) {
    return "<li><div class=\"info\"><h3><a href=\"" + path + "\">" + title + "</a></h3><p>" +
           (date.empty() ? "" : "<span class=\"date\">" + date + "</span>") + "</p></div></li>";
}

// The discovery page: the list at div[4]/div/div[2]/div[3]/ul below the body.
std::string DiscoveryPage(const std::string& items) {
    // The two links after the list lie outside it, so tests can click them by id while 'ul a'
    // matches the programmes alone. Reading the list depends on the count and order of these divs.
    return "<html><head><title>Lumicast</title></head><body>"
           "<div>1</div><div>2</div><div>3</div>"
           "<div><div><div>a</div><div><div>x</div><div>y</div><div><ul>" +
           items + "</ul></div></div></div></div><a id=\"live\" href=\"/discovery/event/live\">live</a>" +
           "<a id=\"elsewhere\" href=\"/event/e1\">e1</a></body></html>";
}

// Reserving the full size first avoids repeated regrowth when the text runs to megabytes.
std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A programme page filled out to about `bytes` with paragraphs of text, within the parser's count
// of nodes.
std::string FlatGatePage(const std::string& title, std::size_t bytes, const std::string& date = "2015/02/01 21:00") {
    // Needs `bytes` to be at least the size of the bare page: the sizes are unsigned, so a smaller
    // value would wrap round to a huge count of paragraphs.
    const std::string gate = GatePage(title, date);
    const std::string paragraph = "<div>" + std::string(90, 'x') + "</div>";
    // Cuts off the 14 characters of "</body></html>", fills in whole paragraphs and closes the
    // page again. A paragraph is 5 + 90 + 6 = 101 bytes and the division rounds down, so the page
    // ends at most 100 bytes short of `bytes` and never above it. That keeps a page built for the
    // size cap on the accepted side.
    return gate.substr(0, gate.size() - 14) + Repeated(paragraph, (bytes - gate.size()) / paragraph.size()) +
           "</body></html>";
}

// The main window with its live-reservation database, the task list on stand-in threads, a
// stub Scheduler in the program folder, and the clock standing at 2015/02/01 09:30:05 in Tokyo.
class ReservationFormTest : public testing::Test {
protected:
    // The members are already built when this body runs, so the time zone, the clock and the
    // registry are in place before the main window is made. The order inside matters too: the
    // program folder and command line are set before CreateForm, and the database file is removed
    // before a window can open it.
    ReservationFormTest() {
        TestWeb().Reset();
        // Rows left by an earlier test would otherwise be counted here or be found as duplicates.
        // Removing a file that isn't there is no error.
        std::filesystem::remove(DatabasePath());
        platform::SetProgramFolderForTesting(program.path());
        // The stub leaves a marker file beside itself when it runs. SchedulerStarted looks for
        // that file, so a test can tell that the program was launched without a real scheduler.
        WriteTextFile(program / "Scheduler", "#!/bin/sh\ntouch \"$(dirname \"$0\")/scheduler-started\"\n");
        // Without the execute permission the script could not be launched, and the marker would
        // never appear.
        std::filesystem::permissions(program / "Scheduler", std::filesystem::perms::owner_all);
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        application.Title = "orbitClip3";
        application.CreateForm(MainForm);
        GetConfigManager()->Config.Dirs.Download = folders / "download/";
        GetConfigManager()->Config.Download.AutoStartTask = false;
        GetConfigManager()->Config.LiveRecordingReservation = {0, 0, ""};
        // The fixture owns the task list; the global TranscodingForm only points to it. That
        // pointer has to be set before a test records a broadcast at once, and it is cleared again
        // in the destructor.
        taskList.reset(new TTranscodingForm(nullptr, std::make_unique<TStandInTaskThreads>()));
        TranscodingForm = taskList.get();
        TestWeb().Script(kNicoHost, "/timetable", FixtureAnswer::Text(kTimetable));
        TestWeb().Script(kNicoHost, "/gate/lv100",
                         FixtureAnswer::Text(GatePage("夜の生放送 - ニコニコ生放送", "2015/02/01 21:00")));
    }
    // Tears down in reverse: the reservation window first, then the task list, then the
    // application with its main window. The global pointer is cleared as soon as its object is
    // gone, and the process-wide overrides are put back last so that the next test starts from the
    // defaults.
    ~ReservationFormTest() override {
        form.reset();
        taskList.reset();
        TranscodingForm = nullptr;
        application.Shutdown();
        platform::SetCommandLineForTesting({});
        platform::SetProgramFolderForTesting("");
    }

    // Usable before the window exists, since the path comes from the settings folder and not from
    // the form.
    static std::string DatabasePath() { return platform::WideToUtf8(GetSettingsFolder().Text() + L"LiveSchedules.db"); }
    static std::string StoredRows() { return SqliteCli(DatabasePath(), kRows); }
    std::string Status() const { return platform::WideToUtf8(form->StatusText()); }
    // Finds the engine's view among the browser control's children. It needs a living form, so it
    // must not be called after form.reset().
    QWebEnginePage& Page() const { return *form->wbBrowser->findChild<QWebEngineView*>()->page(); }

    // Opens the window as the main window does and waits for the timetable.
    void Open() {
        // Returns nothing because ASSERT_TRUE leaves a function by a bare return. The answer for
        // /timetable was scripted by the constructor, so the page loads without further
        // preparation.
        form.reset(new TReservationForm(MainForm));
        form->show();
        ASSERT_TRUE(WaitForPage("timetable"));
    }
    bool WaitForPage(const QString& title) {
        return WaitUntil([&] { return form->wbBrowser->findChild<QWebEngineView*>()->title() == title; });
    }
    // From now on records the window's answer to each navigation the engine asks about: the
    // address, and whether the window cancelled it.
    void RecordNavigations() {
        // The handler in place is copied and called first, so the recorded word is the window's
        // own decision and the behaviour under test stays the same. Calls made straight to
        // wbBrowserBeforeNavigate2 go round this wrapper and leave no entry. Wrapping twice would
        // record each navigation twice.
        auto answer = form->wbBrowser->OnBeforeNavigate2;
        form->wbBrowser->OnBeforeNavigate2 = [this, answer](QObject* sender, const std::string& url, bool mainFrame,
                                                            bool& cancel) {
            answer(sender, url, mainFrame, cancel);
            navigations.push_back(url + (cancel ? " cancelled" : " allowed"));
        };
    }
    // Clicks the link of the page with the id, as the page's script would.
    void Click(const std::string& id) {
        // Returns at once: the script runs in the engine's own process, so tests have to wait for
        // an effect of the click. The id is put into the script unescaped and must hold no quote.
        Page().runJavaScript(QString::fromStdString("document.getElementById('" + id + "').click();"));
    }
    // Expects the pop-up, reserving the broadcast with "ダウンロードのみ".
    static void ExpectReservation(const std::string& caption, bool* alert = nullptr) {
        // Only registers the answer; the dialog appears later, when the reservation is made.
        // `alert` is written at that moment, so the variable it points to must outlive the wait
        // that follows.
        ExpectModal("ReservationPopupForm", {[caption, alert](TDialogForm& dialog) {
                        auto& popup = static_cast<TReservationPopupForm&>(dialog);
                        EXPECT_EQ(popup.Caption(), caption);
                        if (alert) *alert = popup.lblNicoliveChannelAlert->isVisibleTo(&popup);
                        popup.cmbFormats->setCurrentIndex(0);
                        popup.btnReservation->click();
                        // The dialog closes once the row is written.
                        SettleWrites();
                    }});
    }
    // The marker lies in this test's own scratch folder, so a launch by another test can't be
    // mistaken for this one.
    bool SchedulerStarted() const { return std::filesystem::exists(program / "scheduler-started"); }
    static bool WaitForBoxes() {
        // True once the registered boxes have been shown and answered. It doesn't cover pop-ups
        // expected through ExpectModal, nor work that goes on after the last answer; where that
        // matters, tests call SettleWrites next.
        return WaitUntil([] { return ExpectedMessageBoxesLeft() == 0; });
    }
    // Waits for what comes once the window has read a page of `bytes`: beside the usual wait, as
    // long as its reader may take, up to its wall-clock deadline. A larger page than the window
    // takes is refused before any reader.
    static bool WaitAfterReading(const std::function<bool()>& done, std::size_t bytes) {
        // The reader's limit comes as fractional seconds and is brought to whole milliseconds, so
        // that it can be added to the base wait of 30 seconds.
        const auto reader = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(platform::htmltree::ReaderWallSeconds(bytes)));
        // A page of exactly the cap is still read and gets the longer wait. From one byte more it
        // is refused without a reader, so 30 seconds are enough.
        return WaitUntilWithin(
            done, std::chrono::seconds(30) + (bytes > kMaxTimetablePageBytes ? std::chrono::milliseconds(0) : reader));
    }
    static bool WaitForBoxesAfterReading(std::size_t bytes) {
        return WaitAfterReading([] { return ExpectedMessageBoxesLeft() == 0; }, bytes);
    }
    std::vector<FixtureRequest> Gets(const std::string& path) const { return TestWeb().Requests(path); }
    // Collects the addresses of the tasks that record live, in the order of the task list, and
    // passes over other tasks.
    std::vector<std::string> Recordings() const {
        std::vector<std::string> recordings;
        for (const auto& task : taskList->GetTaskManager().Tasks) {
            if (task->Request.LiveRecording) recordings.push_back(task->Request.Url);
        }
        return recordings;
    }
    // Writes through the main window's database, so it works before the reservation window is
    // opened. The title doubles as the last part of the address, which keeps the rows distinct,
    // and the start must be given in UTC.
    void AddRow(const std::wstring& title, TDateTime startUtc) {
        TLiveScheduleDBRow row;
        row.title = title;
        row.url = "http://live.nicovideo.jp/watch/" + platform::WideToUtf8(title);
        row.datetime = startUtc;
        row.format_name = L"ダウンロードのみ";
        MainForm->GetLiveScheduleDB()->Add(row);
        // The row is written outside this call, so the write is waited for before a test reads the
        // file or opens the window.
        SettleWrites();
    }

    // Declared first, and so set before all other members and undone last. The expected UTC values
    // rest on it: 21:00 in Tokyo is stored as 12:00.
    TimeZoneScope tokyo{"Asia/Tokyo"};
    ManualClock clock;
    FreshRegistry registry;
    ScratchFolder program;
    ScratchFolder folders;
    TGuiApplication application;
    FormPtr<TTranscodingForm> taskList;
    FormPtr<TReservationForm> form;
    Texts navigations;
};

// Pins the layout a fresh registry gives. The status bar has to start one pixel below the list and
// end on the window's last row, so a gap or an overlap between them fails here.
TEST_F(ReservationFormTest, HasItsControlsAndShowsTheNiconicoTimetable) {
    Open();
    EXPECT_EQ(form->Caption(), "番組表");
    EXPECT_EQ(form->minimumSize(), QSize(584, 362));
    EXPECT_EQ(form->pnlInfo->text(), "下の番組表から、予約を入れたい番組の「タイトル」をクリックしてください。");
    EXPECT_EQ(form->lblNavigateNicoliveTimetable->text(), "ニコニコ生放送番組表");
    EXPECT_EQ(form->lblNavigateLumicastTimetable->text(), "Lumicast番組表");
    EXPECT_EQ(form->vstSchedules->height(), 135);
    EXPECT_EQ(form->sbStatus->geometry().top(), form->vstSchedules->geometry().bottom() + 1);
    EXPECT_EQ(form->sbStatus->geometry().bottom(), form->height() - 1);
    Texts columns;
    for (int i = 0; i < form->vstSchedules->Header()->ColumnCount(); ++i) {
        columns.push_back(form->vstSchedules->Header()->Column(i)->Text() + " " +
                          std::to_string(form->vstSchedules->Header()->Column(i)->Width()));
    }
    EXPECT_EQ(columns, (Texts{"予約名 200", "予約日時 150", "変換フォーマット 100", "URL 200"}));
    EXPECT_EQ(form->miDeleteLiveSchedule->text(), "削除(&D)");
    EXPECT_EQ(Gets("/timetable").size(), 1u);
    EXPECT_EQ(form->PageKind(), TReservationForm::NicoliveTimetable);
}

TEST_F(ReservationFormTest, AWatchLinkReservesTheBroadcastAndTheGateLinkFindsTheDuplicate) {
    Open();
    // Seeded with a word the window never shows: an empty status afterwards proves both that the
    // pop-up ran and that the download message had been cleared before it opened.
    std::string status = "unseen";
    ExpectModal("ReservationPopupForm", {[this, &status](TDialogForm& dialog) {
                    auto& popup = static_cast<TReservationPopupForm&>(dialog);
                    status = Status();
                    EXPECT_EQ(popup.Caption(), "予約録画");
                    EXPECT_FALSE(popup.lblNicoliveChannelAlert->isVisibleTo(&popup));
                    popup.cmbFormats->setCurrentIndex(0);
                    popup.btnReservation->click();
                    SettleWrites();
                }});
    ExpectMessageBox(kStartupText, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                     platform::IDCANCEL);
    Click("watch100");
    // The Scheduler starts even though the startup question was declined, and it comes after the
    // row is stored, so this wait covers the whole reservation.
    ASSERT_TRUE(WaitUntil([this] { return SchedulerStarted(); }));
    EXPECT_EQ(status, "");
    ASSERT_EQ(Gets("/gate/lv100").size(), 1u);
    // The broadcast's details come from its gate page alone; the watch page the link names is
    // never requested. The stored address is still the watch address.
    EXPECT_TRUE(Gets("/watch/lv100").empty());
    // 2015/02/01 21:00 in Tokyo.
    EXPECT_EQ(StoredRows(),
              "夜の生放送 - ニコニコ生放送|http://live.nicovideo.jp/watch/lv100|42036.5|ダウンロードのみ");
    // The window's own list must have followed the database: the rows it holds and the nodes it
    // shows are checked separately.
    ASSERT_EQ(form->ReservationRows().size(), 1u);
    EXPECT_EQ(form->vstSchedules->RootNodeCount(), 1u);

    ExpectMessageBox("同じ予約がすでに登録されています。", "情報", platform::MB_ICONINFORMATION | platform::MB_OK,
                     platform::IDOK);
    // The gate link differs from the first one in path and query, yet leads to the same broadcast.
    // The page is fetched a second time before the duplicate is found, which is why two requests
    // are expected and still one row.
    Click("gate100");
    ASSERT_TRUE(WaitForBoxes());
    EXPECT_EQ(Gets("/gate/lv100").size(), 2u);
    EXPECT_EQ(form->ReservationRows().size(), 1u);
}

TEST_F(ReservationFormTest, OtherLinksAreCancelledAndScriptsRun) {
    Open();
    RecordNavigations();
    // The https link names the same broadcast as the first link, but only the plain http form
    // reserves, so it is cancelled like the others.
    for (const char* id : {"search", "other", "secure"}) Click(id);
    Click("script");
    ASSERT_TRUE(WaitForPage("ran"));
    // Four links were clicked but three entries are expected: a script link changes the document
    // without asking the window about a navigation.
    ASSERT_TRUE(WaitUntil([this] { return navigations.size() == 3; })) << testing::PrintToString(navigations);
    EXPECT_EQ(navigations,
              (Texts{"http://live.nicovideo.jp/search cancelled", "http://www.example.test/a.html cancelled",
                     "https://live.nicovideo.jp/watch/lv100 cancelled"}));
    // Cancelled navigations must not reach the server either, and the page shown stays the
    // timetable.
    for (const char* path : {"/search", "/a.html", "/watch/lv100"}) EXPECT_TRUE(Gets(path).empty()) << path;
    EXPECT_EQ(Page().url().toString().toStdString(), "http://live.nicovideo.jp/timetable");

    bool cancel = false;
    // Called directly because the engine may normalise an address before it asks. The scheme is
    // matched whatever its case, while the path is not: "/Watch/" is no watch link, and the empty
    // status shows that no fetch was begun for it.
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "JavaScript:void(0)", true, cancel);
    EXPECT_FALSE(cancel);
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "http://live.nicovideo.jp/Watch/lv1", true, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(Status(), "");
}

TEST_F(ReservationFormTest, ALinkToANewWindowReservesTheSameWay) {
    Open();
    TestWeb().Script(kNicoHost, "/gate/lv300", FixtureAnswer::Text(GatePage("三百", "2015/02/01 22:00")));
    ExpectReservation("予約録画");
    ExpectMessageBox(kStartupText, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                     platform::IDCANCEL);
    Click("blank300");
    ASSERT_TRUE(WaitUntil([this] { return SchedulerStarted(); }));
    // The link asks for a new window, which gives the form a second browser control. It must lie
    // under the panels, so the point (10, 10) still belongs to the info panel.
    ASSERT_NE(form->wbDummy, nullptr);
    EXPECT_EQ(form->childAt(10, 10), form->pnlInfo) << "the panels cover it";
    EXPECT_EQ(form->ReservationRows().size(), 1u);
    EXPECT_TRUE(Gets("/watch/lv300").empty());
}

TEST_F(ReservationFormTest, ASecondClickDuringAFetchAndAFailedFetch) {
    Open();
    // The page is about 218 bytes, sent 10 at a time every 50 ms, so the answer takes about a
    // second. That leaves room for two more clicks while it is under way. The 404 then makes the
    // fetch fail.
    FixtureAnswer slow = FixtureAnswer::Text(GatePage("遅い", "2015/02/01 22:00"), 404);
    slow.chunk = 10;
    slow.interval = std::chrono::milliseconds(50);
    TestWeb().Script(kNicoHost, "/gate/lv9", slow);
    Click("watch9");
    ASSERT_TRUE(WaitUntil([this] { return Gets("/gate/lv9").size() == 1; }));
    EXPECT_EQ(Status(), "http://live.nicovideo.jp/gate/lv9をダウンロード中...");
    // While one fetch runs, further clicks are dropped and not queued: at the end lv200 was never
    // requested and lv9 only once.
    Click("watch200");
    Click("watch9");
    ASSERT_TRUE(
        WaitUntil([this] { return Status() == "エラー: 'http://live.nicovideo.jp/gate/lv9'を取得出来ません。"; }));
    EXPECT_EQ(Gets("/gate/lv9").size(), 1u);
    EXPECT_TRUE(Gets("/gate/lv200").empty());
    // Choosing a timetable clears the error at once, so the status is checked without a wait.
    QTest::mouseClick(form->lblNavigateNicoliveTimetable, Qt::LeftButton);
    EXPECT_EQ(Status(), "");
}

TEST_F(ReservationFormTest, AddressesOfAHundredThousandCharacters) {
    Open();
    ExpectReservation("予約録画");
    ExpectMessageBox(kStartupText, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                     platform::IDCANCEL);
    bool cancel = false;
    // The long query must not hide the broadcast's number: the request goes to the plain gate
    // path. The call itself only cancels the navigation; the fetch, the pop-up and the row follow
    // in the event loop.
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "http://live.nicovideo.jp/watch/lv100?" + std::string(100000, 'a'),
                                   true, cancel);
    EXPECT_TRUE(cancel);
    ASSERT_TRUE(WaitUntil([this] { return form->ReservationRows().size() == 1; }));
    EXPECT_EQ(Gets("/gate/lv100").size(), 1u);

    TestWeb().Script(kLumicastHost, "/discovery/event/all", FixtureAnswer::Text(DiscoveryPage("")));
    QTest::mouseClick(form->lblNavigateLumicastTimetable, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return Status() == "ページの解析完了"; }));
    ExpectMessageBox("indexが有効範囲を超えています。", "orbitClip3", kErrorBox, platform::IDOK);
    cancel = false;
    // A number of 100,000 digits fits no integer type. It has to end in the same out-of-range
    // message as a small index beyond the list, and not in a failed conversion or a wrapped value.
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "lumicast:" + std::string(100000, '1'), true, cancel);
    EXPECT_TRUE(cancel);
    ASSERT_TRUE(WaitForBoxes());
    cancel = false;
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "http://www.lumicast.tv/" + std::string(100000, 'x'), true, cancel);
    EXPECT_TRUE(cancel);
}

TEST_F(ReservationFormTest, ProgrammePagesAreReadWithinASecondOrRefused) {
    Open();
    struct Case {
        const char* id;
        std::string page;
        const char* status;  // empty: read
    };
    const std::string gate = GatePage("大きい", "2015/02/01 21:00");
    const std::size_t flatBytes = AtTheCap(kMaxTimetablePageBytes);
    // One page for each outcome: nested too deeply to be parsed, as large as allowed and read in
    // full, and larger than the cap. The last is a valid page followed by as many spaces as the
    // cap allows, so its own markup alone puts it over. Each case has its own broadcast number and
    // so its own scripted answer.
    const Case cases[] = {
        {"lv9", "<html><body>" + Repeated("<div>", 100000) + "</body></html>",
         "エラー: HTMLDocumentのインスタンスを作成できません。"},
        {"lv200", FlatGatePage("大きい", flatBytes, "2015/02/01 09:00"), ""},
        {"lv300", gate + Repeated(" ", kMaxTimetablePageBytes), "エラー: ページが大きすぎます。"},
    };
    for (const Case& c : cases) {
        TestWeb().Script(kNicoHost, std::string("/gate/") + c.id, FixtureAnswer::Text(c.page));
        // Read, the broadcast has begun: the question, and no pop-up, whose making is no reading.
        if (*c.status == 0) {
            // The large page starts at 09:00 and the clock stands at 09:30:05, so the broadcast
            // has begun. The question appears only after the title and the date were read from the
            // page, which makes it the proof of a full reading; IDNO ends the case there.
            ExpectMessageBox("この放送はすでに始まっています。\nすぐに録画を開始しますか？", "予約録画",
                             platform::MB_YESNO | platform::MB_ICONQUESTION, platform::IDNO);
        }
        // Started before the handler is called, so that the meter covers the fetch, the hand-over
        // to the reader and the answer.
        const LoopStallMeter meter;
        bool cancel = false;
        form->wbBrowserBeforeNavigate2(form->wbBrowser, std::string("http://live.nicovideo.jp/watch/") + c.id, true,
                                       cancel);
        if (*c.status == 0) {
            ASSERT_TRUE(WaitForBoxesAfterReading(c.page.size())) << c.id;
        } else {
            ASSERT_TRUE(WaitAfterReading([this, &c] { return Status() == c.status; }, c.page.size()))
                << c.id << ": " << Status();
        }
        EXPECT_TRUE(meter.NeverStalled()) << c.id;
    }
}

// Read or refused as unreadable, each without holding the window's thread.
TEST_F(ReservationFormTest, HostileProgrammePagesAreReadOrRefusedWithoutAStall) {
    Open();
    const std::size_t bytes = AtTheCap(kMaxTimetablePageBytes);
    // The first two shapes are built up to the cap. The page with many attributes has its own,
    // separate size.
    std::vector<HostilePage> pages =
        HostilePages({HostileShape::ReopenedFormatting, HostileShape::MillionDeepNesting}, bytes);
    pages.push_back(HostileShapePage(HostileShape::ManyAttributes, kWorkingShapeBytes));
    // Which of the two messages comes depends on how far the reader gets with a shape: it gives up
    // on the document, or reads it and finds no title. Both leave the window usable, so either
    // passes.
    const std::vector<std::string> answers = {"エラー: HTMLDocumentのインスタンスを作成できません。",
                                              "エラー: タイトルを取得できません。"};
    int programme = 1000;
    for (const HostilePage& page : pages) {
        const std::string id = "lv" + std::to_string(++programme);
        TestWeb().Script(kNicoHost, "/gate/" + id, FixtureAnswer::Text(page.html));
        const LoopStallMeter meter;
        bool cancel = false;
        form->wbBrowserBeforeNavigate2(form->wbBrowser, "http://live.nicovideo.jp/watch/" + id, true, cancel);
        ASSERT_TRUE(WaitAfterReading(
            [&] { return std::find(answers.begin(), answers.end(), Status()) != answers.end(); }, page.html.size()))
            << page.name << ": " << Status();
        EXPECT_TRUE(meter.NeverStalled()) << page.name;
    }
    EXPECT_EQ(form->ReservationRows().size(), 0u);
}

// The window stays free while a page is read, and closing it then waits for nothing: the reading
// ends at once, and nothing reaches anybody.
TEST_F(ReservationFormTest, ClosingWhileAPageIsReadNeitherWaitsNorAnswers) {
    Open();
    // Seconds of its reader's work.
    const std::string page = HostileShapePage(HostileShape::ManyAttributes, 2 * 1024 * 1024).html;
    TestWeb().Script(kNicoHost, "/gate/lv9", FixtureAnswer::Text(page));
    // Taken before the click, so that a return to this count later shows that the threads of this
    // reading have ended.
    const int before = RunningSelfFreeingThreads();
    const LoopStallMeter meter;
    Click("watch9");
    std::vector<pid_t> readers;
    // Waits until exactly one reader lives, as closing earlier would test an interrupted download
    // and not an interrupted reading. The ids are kept to follow the same reader after the window
    // is gone.
    ASSERT_TRUE(WaitUntil([&] {
        readers = LiveHtmlReaderIds();
        return readers.size() == 1;
    })) << "the page is being read";
    EXPECT_EQ(Status(), "http://live.nicovideo.jp/gate/lv9をダウンロード中...");
    EXPECT_TRUE(meter.NeverStalled()) << "while the page was read";
    // The window's own teardown takes the main thread's CPU; the close waits for nothing.
    const LoopStallMeter closing;
    // Made before the window is destroyed, so the processor time the reader uses from then on can
    // be measured. A reader that merely ran to its end unheard would also vanish; the small limit
    // on its time shows that it was stopped.
    UnwantedReaders unwanted(readers);
    form.reset();
    EXPECT_TRUE(closing.NeverWaited()) << "closing";
    ASSERT_TRUE(unwanted.End(ReaderWorksAtMost(page.size())));
    EXPECT_LT(unwanted.MostCpuAfterwards(), kUnwantedReaderCpu) << "the reader ended with the window";
    ASSERT_TRUE(WaitUntil([&] { return RunningSelfFreeingThreads() == before; }));
    // What the reading left for the main thread runs.
    SettleWrites();
    EXPECT_TRUE(closing.NeverWaited()) << "after the close";
    EXPECT_EQ(StoredRows(), "");
}

// The discovery page as the engine hands it over: read or refused as unreadable, and refused
// beyond the size cap, each without holding the window's thread.
TEST_F(ReservationFormTest, HostileDiscoveryPagesAreReadOrRefusedWithoutAStall) {
    Open();
    const std::size_t bytes = AtTheCap(kMaxTimetablePageBytes);
    constexpr const char* kTooLarge = "ページが大きすぎます。";
    // The engine reads the page first: shapes that would hold it for long are not this test's.
    std::vector<HostilePage> pages = HostilePages({HostileShape::CdataInSvg}, bytes);
    // The too-large message is allowed for a page built within the cap as well, because the size
    // that counts is that of the text the engine hands over, which need not equal what was served.
    const std::vector<std::string> answers = {"ドキュメントが無効です。", "Bodyエレメントを取得出来ません。",
                                              "放送予定一覧を取得出来ません。", kTooLarge};
    // A comment, which the engine passes over quickly.
    pages.push_back({"beyond the cap", DiscoveryPage("<!--" + std::string(kMaxTimetablePageBytes, 'x') + "-->")});
    for (const HostilePage& page : pages) {
        TestWeb().Script(kLumicastHost, "/discovery/event/all", FixtureAnswer::Text(page.html));
        if (page.name == "beyond the cap") {
            ExpectMessageBox(kTooLarge, "orbitClip3", kErrorBox, platform::IDOK);
        } else {
            ExpectMessageBoxOf(answers, "orbitClip3", kErrorBox, platform::IDOK);
        }
        QTest::mouseClick(form->lblNavigateLumicastTimetable, Qt::LeftButton);
        // This status means the engine has finished loading and the window's own reading begins.
        // The meter starts only now, so the engine's loading time is not charged to the window.
        ASSERT_TRUE(WaitAfterLoading([this] { return Status() == "ページの解析中..."; }, page.html.size()))
            << page.name;
        const LoopStallMeter meter;
        ASSERT_TRUE(WaitForBoxesAfterReading(page.html.size())) << page.name;
        EXPECT_TRUE(meter.NeverStalled()) << page.name;
        EXPECT_TRUE(form->Programmes().empty()) << page.name;
    }
}

// Another discovery page opened while the last one is read: the late reading reaches neither the
// list of broadcasts nor the new page's links.
TEST_F(ReservationFormTest, ADiscoveryPageLeftWhileItIsReadGivesNothingToTheNext) {
    // Long enough to be read for a while.
    std::string page = DiscoveryPage(LumicastItem("/event/a", "A", "2015/02/02 21:00"));
    // The one valid item stays in front and the filling goes before the closing tag, in pieces of
    // 101 bytes up to about half the cap. The page is therefore readable, and a late reading that
    // got through would add a programme and be noticed.
    page.insert(page.rfind("</body>"),
                Repeated("<div>" + std::string(90, 'x') + "</div>", AtTheCap(kMaxTimetablePageBytes) / 2 / 101));
    TestWeb().Script(kLumicastHost, "/discovery/event/all", FixtureAnswer::Text(page));
    Open();
    const int before = RunningSelfFreeingThreads();
    QTest::mouseClick(form->lblNavigateLumicastTimetable, Qt::LeftButton);
    // The thread count rises once the page has been handed over for reading; the later wait for a
    // reader id shows that the parsing itself has begun.
    ASSERT_TRUE(WaitAfterLoading([&] { return RunningSelfFreeingThreads() > before; }, page.size()))
        << "the page is being read";
    ASSERT_TRUE(form->Programmes().empty()) << "read before the test could leave it";
    std::vector<pid_t> readers;
    ASSERT_TRUE(WaitUntil([&] {
        readers = LiveHtmlReaderIds();
        return readers.size() == 1;
    })) << "the page is being parsed";
    UnwantedReaders unwanted(readers);
    bool cancel = false;
    // Calling the handler tells the window that its page is being left, but makes the engine load
    // nothing. No other page can then finish and cover up a late result: the status must stay at
    // loading and the list empty.
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "http://www.lumicast.tv/discovery/event/live", true, cancel);
    ASSERT_TRUE(unwanted.End(ReaderWorksAtMost(page.size())));
    EXPECT_LT(unwanted.MostCpuAfterwards(), kUnwantedReaderCpu) << "the reader ended with the page";
    ASSERT_TRUE(WaitUntil([&] { return RunningSelfFreeingThreads() == before; }));
    SettleWrites();
    EXPECT_TRUE(form->Programmes().empty());
    EXPECT_EQ(Status(), "ページの読み込み中...");
}

TEST_F(ReservationFormTest, ABegunBroadcastAsksWhetherToRecordNow) {
    Open();
    // One minute before the clock's 09:30:05 in Tokyo, and the clock's minute itself.
    TestWeb().Script(kNicoHost, "/gate/lv100", FixtureAnswer::Text(GatePage("始まった", "2015/02/01 09:29")));
    // This one starts on the following day, so no question comes. The heading's class is what
    // makes the channel notice in the pop-up visible, which `alert` reports below.
    TestWeb().Script(kNicoHost, "/gate/lv200", FixtureAnswer::Text(GatePage("会員", "2015/02/02 09:30", "onlyk")));
    const char* question = "この放送はすでに始まっています。\nすぐに録画を開始しますか？";
    const unsigned style = platform::MB_YESNO | platform::MB_ICONQUESTION;

    ExpectMessageBox(question, "予約録画", style, platform::IDNO);
    Click("watch100");
    ASSERT_TRUE(WaitForBoxes());
    // Lets the work behind the declined question finish, so that nothing of it can meet the
    // expectations registered next.
    SettleWrites();

    ExpectMessageBox(question, "予約録画", style, platform::IDYES);
    // After IDYES the pop-up has another caption and its result goes to the task list. No row is
    // stored, and the task gets the watch address although the gate link was clicked.
    ExpectReservation("いますぐ録画");
    Click("gate100");
    ASSERT_TRUE(WaitUntil([this] { return !Recordings().empty(); }));
    EXPECT_EQ(Recordings(), Texts{"http://live.nicovideo.jp/watch/lv100"});
    EXPECT_EQ(StoredRows(), "");

    bool alert = false;
    ExpectReservation("予約録画", &alert);
    ExpectMessageBox(kStartupText, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                     platform::IDCANCEL);
    Click("watch200");
    ASSERT_TRUE(WaitUntil([this] { return form->ReservationRows().size() == 1; }));
    EXPECT_TRUE(alert);

    // Exactly now is not begun.
    TLiveSchedule now;
    now.url = "http://live.nicovideo.jp/watch/lv5";
    now.title = L"今";
    now.start = LocalToUtc(Now());
    ExpectReservation("予約録画");
    ExpectMessageBox(kStartupText, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                     platform::IDCANCEL);
    // Called without the event loop in between: the pop-up is modal and its script waits for the
    // write, so the second row is there when the call returns.
    form->AddReservation(now);
    EXPECT_EQ(form->ReservationRows().size(), 2u);
}

TEST_F(ReservationFormTest, TheLumicastPageIsReadAndItsLinksReserve) {
    TestWeb().Script(kLumicastHost, "/discovery/event/all",
                     FixtureAnswer::Text(DiscoveryPage(LumicastItem("/event/a", "A", "2015/02/02 21:00") +
                                                       LumicastItem("/event/b", "B", "2015/02/03 21:00"))));
    TestWeb().Script(kLumicastHost, "/discovery/event/live", FixtureAnswer::Text(DiscoveryPage("")));
    Open();
    QTest::mouseClick(form->lblNavigateLumicastTimetable, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return Status() == "ページの解析完了"; }));
    EXPECT_EQ(form->PageKind(), TReservationForm::LumicastTimetable);
    ASSERT_EQ(form->Programmes().size(), 2u);
    // The script's answer arrives later through a callback. The result is shared with that
    // callback, so it stays alive even if the wait gives up first and the lambda returns.
    const auto hrefs = [this] {
        const auto result = std::make_shared<QVariant>();
        Page().runJavaScript("Array.from(document.querySelectorAll('ul a')).map(a => a.getAttribute('href')).join()",
                             [result](const QVariant& value) { *result = value; });
        EXPECT_TRUE(WaitUntil([result] { return result->isValid(); }));
        return result->toString().toStdString();
    };
    // The window has rewritten the links in the page to numbers counted from 0, which index
    // Programmes(). A click then names the programme without another fetch.
    EXPECT_EQ(hrefs(), "lumicast:0,lumicast:1");

    ExpectReservation("予約録画");
    ExpectMessageBox(kStartupText, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                     platform::IDCANCEL);
    // Index 1 is the second item, B; its stored title is the item's title with " - Lumicast"
    // added.
    Page().runJavaScript("document.querySelectorAll('ul a')[1].click();");
    ASSERT_TRUE(WaitUntil([this] { return form->ReservationRows().size() == 1; }));
    EXPECT_EQ(form->ReservationRows()[0].title, L"B - Lumicast");

    ExpectMessageBox("indexが有効範囲を超えています。", "orbitClip3", kErrorBox, platform::IDOK);
    // The list holds two programmes, so 7 lies beyond it. The navigation is made by the page here
    // and by a direct call below.
    Page().runJavaScript("location.href = 'lumicast:7';");
    ASSERT_TRUE(WaitForBoxes());
    ExpectMessageBox("indexが有効範囲を超えています。", "orbitClip3", kErrorBox, platform::IDOK);
    bool cancel = false;
    // 99999999999 is larger than a 32-bit integer can hold, whose greatest value is 2147483647,
    // and must give the same message as 7.
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "lumicast:99999999999", true, cancel);
    EXPECT_TRUE(cancel);
    ASSERT_TRUE(WaitForBoxes());
    EXPECT_EQ(Page().title(), "Lumicast");

    RecordNavigations();
    // On this page too, a link on the site's own host is cancelled when it leads to a single event
    // and not to a discovery list.
    Click("elsewhere");
    ASSERT_TRUE(WaitUntil([this] { return !navigations.empty(); }));
    EXPECT_EQ(navigations, Texts{"http://www.lumicast.tv/event/e1 cancelled"});
    EXPECT_TRUE(TestWeb().Requests("/event/e1").empty());
    cancel = false;
    // A discovery list may load, so the handler lets it through and only sets the status. The
    // click that follows does the real loading, and the single request shows that the direct call
    // fetched nothing.
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "http://www.lumicast.tv/discovery/event/live", true, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(Status(), "ページの読み込み中...");
    Click("live");
    ASSERT_TRUE(WaitUntil([this] { return TestWeb().Requests("/discovery/event/live").size() == 1; }));
    ASSERT_TRUE(WaitUntil([this] { return Status() == "ページの解析完了"; }));
    // The new page has no items; the programmes of the page before must be gone and not kept
    // beside it.
    EXPECT_TRUE(form->Programmes().empty());
}

TEST_F(ReservationFormTest, AnUnreadableItemStopsTheReadingAndKeepsTheItemsBefore) {
    TestWeb().Script(kLumicastHost, "/discovery/event/all",
                     FixtureAnswer::Text(DiscoveryPage(LumicastItem("/event/a", "A", "2015/02/02 21:00") +
                                                       LumicastItem("/event/b", "B", "2015/02/03 21:00") +
                                                       LumicastItem("/event/c", "C", ""))));
    Open();
    // The third item has no date. Its error ends the reading, so the status stays at reading and
    // never changes to finished, while A and B stay in the list.
    ExpectMessageBox("放送開始日時を取得出来ません。", "orbitClip3", kErrorBox, platform::IDOK);
    QTest::mouseClick(form->lblNavigateLumicastTimetable, Qt::LeftButton);
    ASSERT_TRUE(WaitForBoxes());
    EXPECT_EQ(Status(), "ページの解析中...");
    EXPECT_EQ(form->Programmes().size(), 2u);
    bool cancel = false;
    ExpectReservation("予約録画");
    ExpectMessageBox(kStartupText, "orbitClip3", platform::MB_OKCANCEL | platform::MB_ICONINFORMATION,
                     platform::IDCANCEL);
    // The kept programmes can still be reserved by their index: 1 is B, the last item read before
    // the error.
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "lumicast:1", true, cancel);
    EXPECT_TRUE(cancel);
    ASSERT_TRUE(WaitUntil([this] { return form->ReservationRows().size() == 1; }));
}

TEST_F(ReservationFormTest, AnItemThatWouldMakeAPatternBacktrackIsUnreadableAtOnce) {
    // 200,000 openings of a tag that never closes, inside an attribute: 600,000 characters. A
    // pattern that searched for a heading from each of them to the end would need time growing
    // with the square of that length. The item has no heading or link, so it has to fail quickly.
    const std::string item = "<li><div title=\"" + Repeated("<h3", 200000) + "\">x</div></li>";
    TestWeb().Script(kLumicastHost, "/discovery/event/all",
                     FixtureAnswer::Text(DiscoveryPage(LumicastItem("/event/a", "A", "2015/02/02 21:00") + item)));
    Open();
    ExpectMessageBox("タイトルと放送URLを取得出来ません。", "orbitClip3", kErrorBox, platform::IDOK);
    const LoopStallMeter meter;
    QTest::mouseClick(form->lblNavigateLumicastTimetable, Qt::LeftButton);
    ASSERT_TRUE(WaitForBoxes());
    EXPECT_TRUE(meter.NeverStalled());
    // The item before it was read and stays in the list.
    EXPECT_EQ(form->Programmes().size(), 1u);
}

TEST_F(ReservationFormTest, TheListMarksMissedReservationsAndItsMenuDeletesTheSelected) {
    // Rows are stored in UTC, so the starts are reckoned from the clock's UTC time. A TDateTime
    // counts days, hence a minute is 1/1440.
    const TDateTime now = LocalToUtc(Now());
    const double minute = 1.0 / 1440;
    // The rows lie on both sides of the limit: 31 minutes late counts as missed, 30 and 29 do not,
    // and the last one is still an hour ahead.
    AddRow(L"lv31", now - 31 * minute);
    AddRow(L"lv30", now - 30 * minute);
    AddRow(L"lv29", now - 29 * minute);
    AddRow(L"lv0", now + 60 * minute);
    Open();
    TVirtualList& list = *form->vstSchedules;
    ASSERT_EQ(list.RootNodeCount(), 4u);
    // Returns the colour the paint handler leaves in the pen. The pen starts with a colour the
    // handler would not choose, so getting (1, 2, 3) back means the handler left the text colour
    // alone. One pixel is enough, as nothing drawn is looked at.
    const auto penOf = [&](TVirtualNode* node) {
        QImage image(1, 1, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setPen(QColor(1, 2, 3));
        form->vstSchedulesPaintText(&list, painter, node, 0, ttNormal);
        return painter.pen().color();
    };
    TVirtualNode* first = list.GetFirst();
    EXPECT_EQ(penOf(first), QColor(Qt::red));
    for (TVirtualNode* node = list.GetNext(first); node; node = list.GetNext(node)) {
        EXPECT_EQ(penOf(node), QColor(1, 2, 3)) << node->Index;
    }
    list.SetSelected(first, true);
    // For a selected row the palette's highlight colour wins over the red of a missed one, so the
    // text stays readable on the selection.
    EXPECT_EQ(penOf(first), list.palette().color(QPalette::HighlightedText));
    std::wstring text;
    form->vstSchedulesGetText(&list, first, 1, ttNormal, text);
    // 31 minutes before 09:30:05 is 08:59:05. The column shows the UTC value in local time, with
    // no leading zero in the hour.
    EXPECT_EQ(text, L"2015/02/01 8:59:05");

    list.ClearSelection();
    // The menu decides just before it is shown whether deleting is possible. Emitting the signal
    // runs that decision without opening a menu, which would hold up the test.
    emit form->pmReservationMenu->aboutToShow();
    EXPECT_FALSE(form->miDeleteLiveSchedule->isEnabled());
    list.SetSelected(first, true);
    // Selects the first and the third row, lv31 and lv29, so the delete must cope with a gap in
    // the selection and leave lv30 and lv0.
    list.SetSelected(list.GetNext(list.GetNext(first)), true);
    emit form->pmReservationMenu->aboutToShow();
    EXPECT_TRUE(form->miDeleteLiveSchedule->isEnabled());
    // The list that follows the deletes is the one the main window opened (ReservationListTest).
    form->miDeleteLiveSchedule->trigger();
    SettleWrites();
    EXPECT_EQ(SqliteCli(DatabasePath(), "SELECT title FROM liverec ORDER BY id"), "lv30\nlv0");
}

TEST_F(ReservationFormTest, ClosingKeepsTheLayoutAndLeavesAFetchAndAPostUnanswered) {
    Open();
    form->vstSchedules->resize(form->vstSchedules->width(), 100);
    form->vstSchedules->Header()->Column(0)->SetWidth(120);
    form->resize(700, 500);
    // The layout is written on closing and read again by the next window's constructor, so the
    // values are checked both in the settings and in a new window that has not been shown yet.
    form->close();
    EXPECT_EQ(GetConfigManager()->ReadInteger("Reservation", "ReservationListHeight", -1), 100);
    EXPECT_EQ(GetConfigManager()->ReadInteger("Reservation\\ReservationList", "Column00_Width", -1), 120);
    EXPECT_EQ(GetConfigManager()->ReadInteger("Reservation\\Window", "Width", -1), 700);
    form.reset(new TReservationForm(MainForm));
    EXPECT_EQ(form->vstSchedules->height(), 100);
    EXPECT_EQ(form->vstSchedules->Header()->Column(0)->Width(), 120);
    EXPECT_EQ(form->width(), 700);
    form->show();
    ASSERT_TRUE(WaitForPage("timetable"));

    // Closed during a slow answer: no pop-up comes.
    FixtureAnswer slow = FixtureAnswer::Text(GatePage("遅い", "2015/02/01 22:00"));
    // The answer trickles in for about a second, so the window is destroyed in the middle of the
    // download, once the server has seen the request.
    slow.chunk = 10;
    slow.interval = std::chrono::milliseconds(50);
    TestWeb().Script(kNicoHost, "/gate/lv9", slow);
    const int before = RunningSelfFreeingThreads();
    Click("watch9");
    ASSERT_TRUE(WaitUntil([this] { return Gets("/gate/lv9").size() == 1; }));
    form.reset();
    // The fetch ends with the window, and what it left for the main thread runs.
    ASSERT_TRUE(WaitUntil([&] { return RunningSelfFreeingThreads() == before; }));
    SettleWrites();

    // A reservation posted, then the window gone and another one made before the loop turns.
    TestWeb().Script(kLumicastHost, "/discovery/event/all",
                     FixtureAnswer::Text(DiscoveryPage(LumicastItem("/event/a", "A", "2015/02/02 21:00"))));
    Open();
    QTest::mouseClick(form->lblNavigateLumicastTimetable, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return Status() == "ページの解析完了"; }));
    bool cancel = false;
    form->wbBrowserBeforeNavigate2(form->wbBrowser, "lumicast:0", true, cancel);
    // The new window is constructed before the old one is destroyed, and the event loop does not
    // run in between. The posted reservation therefore comes up when its own window is gone but
    // another of the same class lives, and it must not be taken over by that one: no row is
    // stored.
    form.reset(new TReservationForm(MainForm));
    SettleWrites();
    EXPECT_EQ(StoredRows(), "");
}

}  // namespace
