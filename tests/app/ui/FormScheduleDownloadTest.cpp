/*
 * Checks the favourite-search window from a stored search to a file on a PSP. A tick starts a
 * waiting search, whose collector reports videos for the download queue; a tick also turns a
 * queued video into a task; a finished task fills the copy queue and the history; the transfer
 * timer copies to the device. The fixture silences the timers, so tests run the handlers
 * themselves, let writes settle and then compare the lists with Schedules.db, read over a separate
 * connection. Locks and triggers force refusals, whose message boxes are scripted beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "app/foundation/ConfigManager.h"
#include "app/foundation/FileUtilsW.h"
#include "app/schedule/DownloadHistory.h"
#include "app/schedule/ScheduleCommand.h"
#include "app/tasks/Task.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/collector/FormAddSchedule.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "common/SettingsFolder.h"
#include "platform/fs/DiskSpace.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Timer.h"
#include "platform/process/ProgramPath.h"
#include "platform/registry/Registry.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/app/tasks/StandInTaskThreads.h"
#include "tests/app/ui/TestFormats.h"
#include "tests/app/ui/TestVideos.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FixtureWebServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FreshCookieStore.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ModalScripts.h"
#include "tests/support/RollbackJournal.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

using Texts = std::vector<std::string>;

// Looking this title up has to fail, which is how the tests reach the path for a format that was
// removed after a search had been stored with it.
constexpr const char* kMissingFormat = "消えたフォーマット";

constexpr unsigned kErrorBox = platform::MB_ICONERROR | platform::MB_OK;
constexpr const char* kMissingFormatText = "指定された変換フォーマットが見つかりません。";

std::wstring W(const std::string& text) { return platform::Utf8ToWide(text); }

// A command is stored as text of the form "Method=YouTubeSearch;Query=...;". The values are the
// labels the user sees, not codes, and the collector is handed those labels. Upper and lower case
// count in Method and in HD: "True" switches high definition on and "true" does not.
const std::wstring kYoutubeSearch = EncodeScheduleCommand({{L"Method", L"YouTubeSearch"},
                                                           {L"Query", L"港 猫"},
                                                           {L"Sort", L"再生回数"},
                                                           {L"Duration", L"短い(4分未満)"},
                                                           {L"Language", L"英語"},
                                                           {L"Category", L"音楽"},
                                                           {L"Uploaded", L"今週"},
                                                           {L"HD", L"True"}});

// The type decides between two searches by exact spelling: "Keyword" searches by keyword, and the
// other spellings tried below, "Tag", "tag" and "keyword", search by tag.
std::wstring NicoSearch(const std::wstring& query, const std::wstring& type) {
    return EncodeScheduleCommand(
        {{L"Method", L"NicoSearch"}, {L"Query", query}, {L"Type", type}, {L"Sort", L"投稿が新しい順"}});
}

std::wstring YoutubeCategory(const std::wstring& category) {
    return EncodeScheduleCommand({{L"Method", L"YouTubeCategory"},
                                  {L"Category", category},
                                  {L"Sort", L"話題の動画"},
                                  {L"Time", L"すべての期間"}});
}

// A favourite search as the movie collector stores it.
struct Search {
    std::wstring command = kYoutubeSearch;
    std::string format = kPcFormat;
    // The number of new videos one run may queue; those already in the history do not count
    // towards it.
    int maxCount = 20;
    // "PSP" in capitals asks for the transfer after conversion; empty means none and is listed as
    // "無効".
    std::wstring destination;
    // A disabled search can still be run by hand; it is listed without a next run and does not
    // start the Scheduler.
    bool enabled = false;
};

// The main window with real databases in a fresh settings folder, the task list on stand-in
// threads and the favourite-search window over a program folder holding kFormats and a stub
// Scheduler. The clock stands at Sunday 2015-02-01 09:30:05; collectors follow the test's scripts;
// no host name resolves. The window's timers never fire: the tests run their handlers.
class ScheduleDownloadTest : public testing::Test {
protected:
    ScheduleDownloadTest() {
        // The databases go before the main window opens them, so that rows of an earlier test
        // cannot appear in this one's lists.
        RemoveDatabases();
        platform::SetProgramFolderForTesting(program.path());
        WriteTextFile(program / "Transcoding.ini", kFormats);
        // Each start adds its line to a copy that then replaces "started": the file is never seen
        // before its line is in it.
        WriteTextFile(program / "Scheduler",
                      "#!/bin/sh\n{ cat \"$PWD/started\" 2>/dev/null; echo started; } > \"$PWD/started.$$\"\n"
                      "mv -f \"$PWD/started.$$\" \"$PWD/started\"\n");
        // The stub is a shell script that the window starts as a program, so it needs the execute
        // permission that a freshly written file lacks.
        std::filesystem::permissions(program / "Scheduler", std::filesystem::perms::owner_all);
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        application.Title = "orbitClip3";
        application.CreateForm(MainForm);
        for (const char* folder : {"download", "psp", "pc"}) std::filesystem::create_directory(folders / folder);
        Config().Dirs.Download = folders / "download/";
        Config().Dirs.Psp = folders / "psp/";
        Config().Dirs.Pc = folders / "pc/";
        Config().Download.AutoStartTask = false;
        Config().Accounts.clear();
        // The unique_ptr takes over the object that the member threads points to. The plain
        // pointer stays usable for scripting downloads and conversions, but only while the task
        // list lives.
        taskList.reset(new TTranscodingForm(nullptr, std::unique_ptr<TTaskThreadFactory>(threads)));
        TranscodingForm = taskList.get();
        // The task list's timer is off as well, so its tasks move on when a test calls tmTickTimer
        // itself.
        TranscodingForm->tmTick->SetEnabled(false);
        application.CreateForm(ScheduleDownloadForm);
        form = ScheduleDownloadForm;
        // An interval of 0 silences a timer without touching its Enabled state. The tests need
        // that state, since the window switches its timers on and off to show what it is waiting
        // for.
        for (TTimer* timer : {form->tmTick, form->tmDownloadQueueRefreshTimer, form->tmAutoCopy}) {
            timer->SetInterval(0);
        }
        SettleWrites();
    }
    ~ScheduleDownloadTest() override {
        gate->Open();
        taskList.reset();
        TranscodingForm = nullptr;
        application.Shutdown();
        platform::SetCommandLineForTesting({});
        platform::SetProgramFolderForTesting("");
        // The replaced free-space source refers to the test object, so it must not stay installed
        // for the next test.
        platform::SetFreeBytesSourceForTesting(nullptr);
        Config().Accounts.clear();
        // The files are removed after the shutdown, when the main window no longer has them open.
        RemoveDatabases();
    }

    static void RemoveDatabases() {
        for (const wchar_t* file : {L"Downloads.db", L"Schedules.db", L"LiveSchedules.db"}) {
            std::filesystem::remove(platform::WideToUtf8(GetSettingsFolder().Text() + file));
        }
    }
    static TAppConfig& Config() { return GetConfigManager()->Config; }
    static std::string Database() { return platform::WideToUtf8(GetSettingsFolder().Text() + L"Schedules.db"); }
    static std::string Sql(const std::string& sql) { return SqliteCli(Database(), sql); }
    // The database belongs to the main window, so this may be called only between the fixture's
    // set-up and the application's shutdown.
    static TScheduleDB& Schedules() { return *MainForm->GetScheduleDB(); }

    // Stored and listed; the row as the window holds it.
    TScheduleTableRow AddSchedule(const Search& search) {
        TScheduleTableRow row;
        row.name = L"お気に入り" + std::to_wstring(++scheduleCount);
        row.command = search.command;
        row.format_name = W(search.format);
        // The flags hold one character per weekday, beginning with Sunday. The third is set, which
        // is Tuesday, and 3 February 2015 is the first Tuesday after the clock's Sunday, so
        // next_execution fits the flags.
        row.week_flag = L"0010000";
        row.max_count = search.maxCount;
        row.auto_copy_destination = search.destination;
        row.start_time = EncodeTime(21, 15, 0, 0);
        row.next_execution = EncodeDate(2015, 2, 3) + EncodeTime(21, 15, 0, 0);
        row.enabled = search.enabled;
        Schedules().AddSchedule(row);
        form->ReloadSchedules();
        SettleWrites();
        // The row is read back from the database, so the caller gets what was stored and not the
        // half-filled row built above. The newest search is the last one.
        std::vector<TScheduleTableRow> rows;
        Schedules().SelectSchedules(&rows);
        return rows.back();
    }
    // A video a search found, queued and listed.
    void Queue(const std::string& title, const std::string& url, const std::string& format = kPcFormat,
               const std::wstring& destination = L"") {
        TDownloadTableRow row;
        row.title = W(title);
        row.duration = L"3:00";
        row.url = url;
        row.format_name = W(format);
        row.auto_copy_destination = destination;
        // AddDownloadQueue writes the row and the reload lists it. A collector's finds differ in
        // that they reach the list later, through the refresh timer.
        Schedules().AddDownloadQueue(row);
        form->ReloadDownloadQueue();
        SettleWrites();
    }
    // A file waiting for the transfer, listed.
    void QueueCopy(const std::string& path) {
        TCopyTableRow row;
        row.file_name = ExtractFileNameW(W(path));
        row.destination = L"PSP";
        row.path = W(path);
        Schedules().AddCopyQueue(row);
        form->ReloadCopyQueue();
        SettleWrites();
    }

    // The tick, and the writes it asked for (a queued video leaves the file, then becomes a task).
    void Tick() {
        // One tick can do two things: start the next waiting search if none is running, and hand
        // one queued video to the task list.
        form->tmTickTimer(form->tmTick);
        SettleWrites();
    }
    // The transfer timer, and the writes it asked for.
    void AutoCopy() {
        form->tmAutoCopyTimer(form->tmAutoCopy);
        SettleWrites();
    }
    // From here the favourite searches' writes wait for the other program's lock for as long as the
    // test holds it.
    static void WaitLongForTheScheduler() {
        // The timeout is set around Open because the connection takes the value in force when it
        // is opened. Ten minutes then apply to this connection, while connections opened later
        // fail quickly again.
        TSqliteConnection::SetBusyTimeoutForTesting(600000);
        Schedules().Open(W(Database()));
        TSqliteConnection::SetBusyTimeoutForTesting(BriefSqliteLockWait::kMilliseconds);
        SettleWrites();
    }
    // The program's end, as the entry's follows its loop.
    void End() {
        // The same order as in the destructor, which can run afterwards because the pointers are
        // already cleared. The caller has nothing of the window left and can check only files and
        // databases.
        taskList.reset();
        TranscodingForm = nullptr;
        application.Shutdown();
    }
    // Queued and started by the tick.
    void Start(const TScheduleTableRow& row) {
        form->EnqueueSchedule(row);
        Tick();
    }
    // The end is recognised by the list: no row says "実行中" any more. Rows that are merely waiting
    // do not count, and a search whose row was deleted cannot be awaited this way; tests of that
    // kind look at LastRun().Ended. A timeout ends this helper but not the calling test.
    void WaitForTheRunToEnd() {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                const Texts runs = NextRuns();
                return std::find(runs.begin(), runs.end(), "実行中") == runs.end();
            },
            30000));
    }
    TCollectorRun LastRun() {
        const std::vector<TCollectorRun> runs = collectors->Runs();
        // Throwing gives a clear failure where back() on an empty vector would be undefined.
        // Conditions that poll for a run test Runs().empty() first.
        if (runs.empty()) throw std::runtime_error("no collector ran");
        return runs.back();
    }

    // The texts of one column of a list, row by row.
    static Texts Column(TVirtualList* list, int column) {
        Texts texts;
        // The texts are read through the model's display role, the way a view gets them, so they
        // show what the user would see and not the window's internal rows.
        QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.push_back(model->data(model->index(row, column), Qt::DisplayRole).toString().toStdString());
        }
        return texts;
    }
    Texts NextRuns() { return Column(form->vstSchedules, 1); }
    Texts Queued() { return Column(form->vstDownloadQueue, 0); }
    // Each transfer row's file name and state.
    Texts Transfers() {
        Texts rows;
        const Texts names = Column(form->vstCopyQueue, 0);
        const Texts states = Column(form->vstCopyQueue, 1);
        for (std::size_t i = 0; i < names.size(); ++i) rows.push_back(names[i] + " " + states[i]);
        return rows;
    }
    // The old selection is dropped first, so the given indexes are the whole selection. An empty
    // list selects nothing, and an index beyond the last row is ignored.
    static void Select(TVirtualList* list, const std::vector<unsigned>& rows) {
        list->ClearSelection();
        for (TVirtualNode* node = list->GetFirst(); node; node = list->GetNext(node)) {
            if (std::find(rows.begin(), rows.end(), node->Index) != rows.end()) list->SetSelected(node, true);
        }
    }
    // The enabled state of the menu's items after it prepared to open, in menu order.
    std::vector<bool> MenuState(QMenu* menu, void (TScheduleDownloadForm::*popup)(QObject*)) {
        (form->*popup)(menu);
        std::vector<bool> state;
        for (QAction* item : menu->actions()) {
            // Separators are left out: the schedule menu has five entries but gives four flags,
            // for run now, stop, change and delete.
            if (!item->isSeparator()) state.push_back(item->isEnabled());
        }
        return state;
    }
    static std::vector<std::shared_ptr<TTask>> Tasks() { return TranscodingForm->GetTaskManager().Tasks; }
    // Two tasks on the host, one downloading and one waiting for the host's interval (the clock
    // stands still), both until the test ends.
    void OccupyHost(const std::string& host) {
        // The gate goes into the default script, so it also holds downloads that start later in
        // the same test, not just the two created here.
        threads->Downloads.Default.Gate = gate;
        for (int i = 0; i < 2; ++i) {
            TTaskRequest request;
            request.Url = "http://" + host + "/watch?v=busy" + std::to_string(i);
            request.FormatGiven = true;
            request.StartNow = true;
            TranscodingForm->AddTaskRequest(request);
        }
        // The limit is reached only after the tasks have really started, which takes ticks of the
        // task list and turns of the main thread. The loop repeats both until the host is reported
        // as full.
        ASSERT_TRUE(PumpMainThreadUntil([&] {
            TranscodingForm->tmTickTimer(TranscodingForm->tmTick);
            return !TranscodingForm->IsHostBelowLimit("http://" + host + "/");
        }));
    }
    // The stub Scheduler's starts so far, once one came (a start of a program, however long the
    // machine keeps it waiting).
    std::string SchedulerStarts() {
        // The script runs in a process of its own, so the file may appear long after the click. A
        // start adds one line, and a result of "started\n" therefore means exactly one start so
        // far.
        EXPECT_TRUE(QTest::qWaitFor([this] { return std::filesystem::exists(program / "started"); }, 60000));
        return ReadTextFile(program / "started");
    }

    BriefSqliteLockWait briefLockWait;
    FreshRegistry registry;
    // An empty table of overrides keeps a stray request from reaching a real site. The test with
    // the real collectors lays its own routes over it.
    HostOverrideScope noHosts{{}};
    ScratchFolder program;
    ScratchFolder folders;
    ManualClock clock;
    // Optional so that the test of the real collectors can take the scripted ones away in the
    // middle of the fixture's life.
    std::optional<ScriptedCollectors> collectors{std::in_place};
    TGuiApplication application;
    TStandInTaskThreads* threads = new TStandInTaskThreads;  // owned by the task list's manager
    std::shared_ptr<TStandInGate> gate = std::make_shared<TStandInGate>();
    FormPtr<TTranscodingForm> taskList;
    TScheduleDownloadForm* form = nullptr;
    int scheduleCount = 0;
};

// --- The window ---------------------------------------------------------------------------------

TEST_F(ScheduleDownloadTest, HasTheDesignersControlsColumnsMenusAndTimers) {
    // The fixture's window had its intervals set to 0, so the designed 2000, 500 and 10000 ms can
    // be seen only on a newly made one.
    const FormPtr<TScheduleDownloadForm> fresh(new TScheduleDownloadForm(nullptr));
    EXPECT_EQ(fresh->objectName(), "ScheduleDownloadForm");
    EXPECT_EQ(fresh->size(), QSize(743, 581));
    EXPECT_TRUE(fresh->testAttribute(Qt::WA_OpaquePaintEvent)) << "the background is never erased";
    EXPECT_EQ(fresh->Label1->text(), "お気に入り検索(&F)");
    EXPECT_EQ(fresh->Label1->buddy(), fresh->vstSchedules);
    EXPECT_EQ(fresh->Label2->text(), "ダウンロード待ち(&M)");
    EXPECT_EQ(fresh->Label2->buddy(), fresh->vstDownloadQueue);
    EXPECT_EQ(fresh->Label3->text(), "転送待ち(&C)");
    EXPECT_EQ(fresh->Label3->buddy(), fresh->vstCopyQueue);
    EXPECT_TRUE(fresh->lblCopyStatus->isHidden());

    const auto columns = [](TVirtualList* list) {
        Texts texts;
        for (int i = 0; i < list->Header()->ColumnCount(); ++i) {
            texts.push_back(list->Header()->Column(i)->Text() + " " +
                            std::to_string(list->Header()->Column(i)->Width()));
        }
        return texts;
    };
    EXPECT_EQ(columns(fresh->vstSchedules), (Texts{"名前 150", "次回実行 100", "検索ワード 100", "自動転送 100",
                                                   "最大取得数 100", "変換フォーマット 150"}));
    EXPECT_EQ(columns(fresh->vstDownloadQueue), (Texts{"タイトル 150", "再生時間 100", "詳細 150", "URL 150"}));
    EXPECT_EQ(columns(fresh->vstCopyQueue), (Texts{"ファイル名 250", "状態 100", "転送先 100", "場所 250"}));
    // The searches allow a single selection because run, stop and change act on one row, while
    // both queues accept several rows for deletion.
    EXPECT_FALSE(fresh->vstSchedules->TreeOptions().SelectionOptions & toMultiSelect);
    EXPECT_TRUE(fresh->vstDownloadQueue->TreeOptions().SelectionOptions & toMultiSelect);
    EXPECT_TRUE(fresh->vstCopyQueue->TreeOptions().SelectionOptions & toMultiSelect);

    const auto items = [](QMenu* menu) {
        Texts texts;
        for (QAction* item : menu->actions()) texts.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        return texts;
    };
    EXPECT_EQ(items(fresh->pmMenu), (Texts{"今すぐ開始(&S)", "停止(&T)", "-", "変更(&M)", "削除(&D)"}));
    EXPECT_EQ(items(fresh->pmDownloadQueue), (Texts{"削除(&D)", "すべて削除(&A)"}));
    EXPECT_EQ(items(fresh->pmCopyQueue), (Texts{"削除(&D)", "すべて削除(&A)"}));

    EXPECT_EQ(fresh->tmTick->Interval(), 2000);
    EXPECT_TRUE(fresh->tmTick->Enabled());
    EXPECT_EQ(fresh->tmDownloadQueueRefreshTimer->Interval(), 500);
    EXPECT_FALSE(fresh->tmDownloadQueueRefreshTimer->Enabled());
    EXPECT_EQ(fresh->tmAutoCopy->Interval(), 10000);
    EXPECT_TRUE(fresh->tmAutoCopy->Enabled());
}

TEST_F(ScheduleDownloadTest, TheListsShareTheHeightBelowTheirCaptions) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // The second size is the designed one, so the window has to lay itself out again on the way
    // back from 800x600 too.
    for (const QSize size : {QSize(800, 600), QSize(743, 581)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        const int labels = form->Label1->height() + form->Label2->height() + form->Label3->height();
        // The 35 pixels are seven gaps of 5: one above the first caption, one below each of the
        // three captions and one below each list. With captions of 36 pixels in total and a height
        // of 600 this gives 529 / 3, rounded down to 176.
        const int h = (size.height() - labels - 35) / 3;
        int top = 5;
        for (auto [label, list] : {std::pair{form->Label1, form->vstSchedules},
                                   {form->Label2, form->vstDownloadQueue},
                                   {form->Label3, form->vstCopyQueue}}) {
            EXPECT_EQ(label->pos(), QPoint(5, top));
            top += label->height() + 5;
            EXPECT_EQ(list->geometry(), QRect(5, top, size.width() - 10, h));
            top += h + 5;
        }
        // QRect::right() is the last column inside the rectangle, so 1 is added to reach the
        // label's real edge before the gap of 10.
        EXPECT_EQ(form->lblCopyStatus->pos(), QPoint(form->Label3->geometry().right() + 1 + 10, form->Label3->y()));
    }
}

TEST_F(ScheduleDownloadTest, WhatItFindsAtItsStartIsListedAndLayoutsAreKeptUnderTheirKeys) {
    AddSchedule({});
    Queue("動画", "http://www.youtube.com/watch?v=1");
    QueueCopy(folders / "X.MP4");
    // A width that differs from the designed 100 shows that the next window read the stored layout
    // and did not fall back on its defaults.
    form->vstSchedules->Header()->Column(2)->SetWidth(321);
    // Closing writes the layouts. The second window is made afterwards and fills its three lists
    // from the database without being asked to reload.
    form->close();
    for (const char* layout : {"Schedules", "DownloadQueue", "CopyQueue"}) {
        EXPECT_TRUE(TRegistry().OpenKeyReadOnly(kProductKey + "ScheduleDownload\\" + layout)) << layout;
    }
    const FormPtr<TScheduleDownloadForm> next(new TScheduleDownloadForm(nullptr));
    EXPECT_EQ(next->vstSchedules->Header()->Column(2)->Width(), 321);
    EXPECT_EQ(Column(next->vstSchedules, 0), Texts{"お気に入り1"});
    EXPECT_EQ(Column(next->vstDownloadQueue, 0), Texts{"動画"});
    EXPECT_EQ(Column(next->vstCopyQueue, 0), Texts{"X.MP4"});
}

// --- Favourite searches -------------------------------------------------------------------------

TEST(ScheduleDescriptionTest, SaysWhatTheSearchLooksForByItsMethod) {
    struct Case {
        std::wstring command;
        const char* description;
    };
    // The cases fix the edges. HD shows a circle for "True" alone, a missing field leaves its
    // place empty, and "%s" in a query stays as typed, so the query is not taken for a format
    // string. A method with other letter case or none at all has no description.
    const Case cases[] = {
        {YoutubeCategory(L"音楽"), "YouTubeカテゴリ: 音楽 ソート:話題の動画 追加日:すべての期間"},
        {kYoutubeSearch,
         "YouTube検索: 港 猫 ソート:再生回数 動画の長さ:短い(4分未満) 言語:英語 カテゴリ:音楽 追加日:今週 HD:○"},
        {L"Method=YouTubeSearch;HD=true;Query=%s;", "YouTube検索: %s ソート: 動画の長さ: 言語: カテゴリ: 追加日: HD:×"},
        {NicoSearch(L"港", L"Keyword"), "ニコニコ動画検索: キーワード検索 港 投稿が新しい順"},
        {NicoSearch(L"港", L"keyword"), "ニコニコ動画検索: タグ検索 港 投稿が新しい順"},
        {L"Method=NicoSearch;", "ニコニコ動画検索: タグ検索  "},
        {L"Method=youtubesearch;Query=港;", ""},
        {L"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::WideToUtf8(TScheduleDownloadForm::DescribeSchedule(c.command)), c.description)
            << platform::WideToUtf8(c.command);
    }
}

TEST_F(ScheduleDownloadTest, EachScheduleIsListedWithItsNextRunSearchAndTransfer) {
    // Both rows have a next run stored, but the disabled one shows "なし". The columns for the
    // transfer and the maximum show the two settings side by side.
    AddSchedule({.maxCount = 7, .destination = L"PSP", .enabled = true});
    AddSchedule({.command = NicoSearch(L"港", L"Tag"), .format = kPspFormat});
    EXPECT_EQ(Column(form->vstSchedules, 0), (Texts{"お気に入り1", "お気に入り2"}));
    EXPECT_EQ(NextRuns(), (Texts{"2015/02/03 21:15:00", "なし"}));
    EXPECT_EQ(Column(form->vstSchedules, 2)[1], "ニコニコ動画検索: タグ検索 港 投稿が新しい順");
    EXPECT_EQ(Column(form->vstSchedules, 3), (Texts{"PSP", "無効"}));
    EXPECT_EQ(Column(form->vstSchedules, 4), (Texts{"7", "20"}));
    EXPECT_EQ(Column(form->vstSchedules, 5), (Texts{kPcFormat, kPspFormat}));
}

TEST_F(ScheduleDownloadTest, AnEnabledScheduleStartsTheSchedulerWhenTheWindowIsMade) {
    // A window is made while only a disabled search exists, then another with an enabled one. A
    // single start in the end means that the first window started nothing.
    AddSchedule({});
    { const FormPtr<TScheduleDownloadForm> onlyDisabled(new TScheduleDownloadForm(nullptr)); }
    AddSchedule({.enabled = true});
    const FormPtr<TScheduleDownloadForm> withEnabled(new TScheduleDownloadForm(nullptr));
    EXPECT_EQ(SchedulerStarts(), "started\n") << "once, by the window with an enabled schedule";
}

// The window is made while the writer is held up: by a write that waits for the other program's
// write lock, or by its switch of a file of the previous version to the log, which waits for the
// other program's reader. The searches are counted as listed, once the writes before have gone,
// and an enabled one starts the Scheduler then.
TEST_F(ScheduleDownloadTest, AnEnabledScheduleStartsTheSchedulerHoweverLongTheWriterTakes) {
    // With the short wait the held-up writes would simply fail. The long one keeps them pending
    // until the other connection lets go, which is the state these cases are about.
    TSqliteConnection::SetBusyTimeoutForTesting(600000);
    Schedules().Open(W(Database()));
    AddSchedule({.enabled = true});
    const struct {
        const char* name;
        // The other program's connection, holding the writer up until it ends its transaction.
        std::function<std::unique_ptr<SqliteTestConnection>()> holdUp;
    } cases[] = {
        {"a write waits for the other program's",
         [] {
             // This case queues an extra copy row behind the lock, so there is a write in front of
             // the window's own work at the moment the window is made.
             auto other = std::make_unique<SqliteTestConnection>(Database());
             other->Exec("BEGIN IMMEDIATE");
             Schedules().AddCopyQueue(TCopyTableRow());
             return other;
         }},
        {"a file of the previous version is read by the other program",
         [] {
             // The file is closed so that the journal mode can be changed back from outside.
             // Opening it again makes the program switch it to the log, and the open read
             // transaction stops that switch.
             Schedules().Close();
             Sql("PRAGMA journal_mode=DELETE");
             auto other = std::make_unique<SqliteTestConnection>(Database());
             // A plain BEGIN takes no lock; the SELECT behind it does and keeps it until the
             // ROLLBACK.
             other->Exec("BEGIN; SELECT count(*) FROM schedules;");
             Schedules().Open(W(Database()));
             // The writer starts after the turn that opened the file.
             while (platform::CheckSynchronize()) {}
             return other;
         }},
    };
    for (const auto& c : cases) {
        // The file of the case before would satisfy SchedulerStarts at once, so it is removed
        // first.
        std::filesystem::remove(program / "started");
        const std::unique_ptr<SqliteTestConnection> other = c.holdUp();
        const FormPtr<TScheduleDownloadForm> starting(new TScheduleDownloadForm(nullptr));
        // The lock is released only after the window has been made, so the constructor must have
        // returned without waiting for the writer.
        other->Exec("ROLLBACK");
        SettleWrites();
        EXPECT_EQ(SchedulerStarts(), "started\n") << c.name;
        EXPECT_EQ(Column(starting->vstSchedules, 0), Texts{"お気に入り1"}) << c.name;
    }
}

TEST_F(ScheduleDownloadTest, RequestsWaitAndRunOneAfterTheOtherEachOnATickAfterTheEndBefore) {
    const TScheduleTableRow row = AddSchedule({});
    AddSchedule({});
    const auto first = std::make_shared<TCollectorGate>();
    const auto second = std::make_shared<TCollectorGate>();
    // Scripts are used up in order, one per run: the first run waits at the first gate, the second
    // run at the other.
    collectors->Script({.Gate = first});
    // Held too, so that it is still running when the list is read.
    collectors->Script({.Gate = second});
    // The same search is asked for twice and both requests are kept; a request is not dropped
    // because the search is already waiting.
    form->EnqueueSchedule(row);
    form->EnqueueSchedule(row);
    EXPECT_TRUE(form->tmTick->Enabled());
    EXPECT_EQ(NextRuns(), (Texts{"実行待機中", "なし"}));

    Tick();
    EXPECT_EQ(NextRuns(), (Texts{"実行中", "なし"}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return collectors->Runs().size() == 1; }, 30000));
    // A tick during a run must leave the second request alone, which is why the number of runs is
    // still 1 afterwards.
    Tick();
    EXPECT_EQ(collectors->Runs().size(), 1u) << "the second waits while the first runs";

    first->Open();
    // When the first run ends the row goes back to waiting and not to "なし", because the second
    // request is still in the queue. It takes another tick to start it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return NextRuns()[0] == "実行待機中"; }, 30000));
    Tick();
    EXPECT_EQ(NextRuns()[0], "実行中");
    second->Open();
    WaitForTheRunToEnd();
    EXPECT_EQ(collectors->Runs().size(), 2u);
    EXPECT_EQ(NextRuns(), (Texts{"なし", "なし"}));
}

TEST_F(ScheduleDownloadTest, AWaitingScheduleDeletedFromTheListStillRuns) {
    const TScheduleTableRow row = AddSchedule({});
    Select(form->vstSchedules, {0});
    form->miRunNowClick(form->miRunNow);
    EXPECT_EQ(NextRuns(), Texts{"実行待機中"});
    // The request holds what it needs to run, so it survives the deletion of its row from both the
    // list and the database.
    form->miDeleteScheduleClick(form->miDeleteSchedule);
    SettleWrites();
    EXPECT_TRUE(NextRuns().empty());
    EXPECT_EQ(Sql("SELECT count(*) FROM schedules"), "0");
    Tick();
    // The list has no row left to show the run, so its end is read from the collector instead.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !collectors->Runs().empty() && LastRun().Ended; }, 30000));
    EXPECT_EQ(LastRun().Query, L"港 猫");
}

TEST_F(ScheduleDownloadTest, EachMethodRunsItsCollectorWithTheStoredLabels) {
    // The account is present on purpose: the Niconico runs at the end must still show an empty
    // user.
    Config().Accounts["Nicovideo"] = {true, "user@example.test", "secret"};
    Start(AddSchedule({}));
    WaitForTheRunToEnd();
    TCollectorRun run = LastRun();
    EXPECT_FALSE(run.Niconico);
    EXPECT_EQ(run.Query, L"港 猫");
    EXPECT_EQ(run.Sort, "再生回数");
    EXPECT_EQ(run.Duration, "短い(4分未満)");
    EXPECT_EQ(run.Language, "英語");
    EXPECT_EQ(run.Category, "音楽");
    EXPECT_EQ(run.Uploaded, "今週");
    EXPECT_TRUE(run.HighDefinition);

    std::wstring lowerCaseHd = kYoutubeSearch;
    // "HD=True" is seven characters long, and the replacement differs in one letter. The run must
    // then come without high definition, matching the cross in the description.
    lowerCaseHd.replace(lowerCaseHd.find(L"HD=True"), 7, L"HD=true");
    Start(AddSchedule({.command = lowerCaseHd}));
    WaitForTheRunToEnd();
    EXPECT_FALSE(LastRun().HighDefinition);

    Start(AddSchedule({.command = YoutubeCategory(L"スポーツ")}));
    WaitForTheRunToEnd();
    run = LastRun();
    EXPECT_EQ(run.Category, "スポーツ");
    EXPECT_EQ(run.Sort, "話題の動画");
    EXPECT_EQ(run.Uploaded, "すべての期間");
    EXPECT_TRUE(run.Query.empty());

    struct Case {
        const wchar_t* type;
        int searchType;
    };
    // Only the exact "Keyword" selects type 0. "tag" and even "keyword" fall to type 1, the same
    // rule that the description follows.
    for (const Case& c : {Case{L"Keyword", 0}, Case{L"Tag", 1}, Case{L"tag", 1}, Case{L"keyword", 1}}) {
        Start(AddSchedule({.command = NicoSearch(L"港", c.type)}));
        WaitForTheRunToEnd();
        run = LastRun();
        EXPECT_TRUE(run.Niconico);
        EXPECT_EQ(run.SearchType, c.searchType) << platform::WideToUtf8(c.type);
        EXPECT_EQ(run.Keyword, L"港");
        EXPECT_EQ(run.SortLabel, "投稿が新しい順");
        EXPECT_TRUE(run.User.empty()) << "a scheduled search runs without the account";
    }
}

TEST_F(ScheduleDownloadTest, AnUnknownMethodRunsNothingAndShowsRunningUntilTheNextSearch) {
    const TScheduleTableRow unknown = AddSchedule({.command = L"Method=VimeoSearch;Query=港;"});
    const TScheduleTableRow known = AddSchedule({});
    Start(unknown);
    EXPECT_TRUE(collectors->Runs().empty());
    // No collector was started, so no end event comes to clear the mark. The next search that
    // starts takes the mark over, which shows that the queue was not blocked.
    EXPECT_EQ(NextRuns(), (Texts{"実行中", "なし"}));
    // Held until it was seen running: the tick's settling would otherwise see a search that found
    // nothing end already.
    const auto gate = std::make_shared<TCollectorGate>();
    collectors->Script({.Gate = gate});
    Start(known);
    EXPECT_EQ(NextRuns(), (Texts{"なし", "実行中"})) << "the tick was not held; the next search is the running one";
    gate->Open();
    WaitForTheRunToEnd();
    EXPECT_EQ(NextRuns(), (Texts{"なし", "なし"}));
}

// --- The schedule menu --------------------------------------------------------------------------

TEST_F(ScheduleDownloadTest, TheMenuFollowsTheSelectedSchedulesState) {
    // Run now, stop, change, delete.
    AddSchedule({});
    AddSchedule({});
    const auto state = [this] { return MenuState(form->pmMenu, &TScheduleDownloadForm::pmMenuPopup); };
    // Without a selection none of the items has a search to act on, so the whole menu is disabled.
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false}));
    Select(form->vstSchedules, {1});
    EXPECT_EQ(state(), (std::vector<bool>{true, false, true, true}));
    form->miRunNowClick(form->miRunNow);
    Select(form->vstSchedules, {1});
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true, true})) << "waiting";

    // This collector does not end by itself, so the running state stays for as long as the test
    // reads menus, and its end proves that the stop arrived.
    collectors->Script({.HoldUntilTerminated = true});
    Tick();
    EXPECT_EQ(state(), (std::vector<bool>{false, true, true, true})) << "running";
    // The state belongs to the row: while the second search runs, the first can still be queued
    // but has nothing to stop.
    Select(form->vstSchedules, {0});
    EXPECT_EQ(state(), (std::vector<bool>{true, false, true, true}));

    Select(form->vstSchedules, {1});
    form->miStopClick(form->miStop);
    // Stopping only asks the collector to end. The row keeps "実行中" until the collector has really
    // finished.
    EXPECT_EQ(NextRuns()[1], "実行中") << "until the collector has ended";
    WaitForTheRunToEnd();
    EXPECT_EQ(NextRuns()[1], "なし");
    EXPECT_TRUE(LastRun().Ended);
    EXPECT_EQ(state(), (std::vector<bool>{true, false, true, true}));
}

TEST_F(ScheduleDownloadTest, DeletingTakesOnlyTheSelectedSearch) {
    for (int i = 0; i < 3; ++i) AddSchedule({});
    // The middle row is taken so that an index off by one in either direction would remove a
    // neighbour and show.
    Select(form->vstSchedules, {1});
    form->miDeleteScheduleClick(form->miDeleteSchedule);
    SettleWrites();
    EXPECT_EQ(Column(form->vstSchedules, 0), (Texts{"お気に入り1", "お気に入り3"}));
    EXPECT_EQ(Sql("SELECT name FROM schedules ORDER BY id"), "お気に入り1\nお気に入り3");
}

TEST_F(ScheduleDownloadTest, ASearchStoppedFromTheMenuQueuesNothingMore) {
    // The collector ends the page it is on before it sees the stop, as a real one does.
    const auto held = std::make_shared<TCollectorGate>();
    collectors->Script({.Gate = held, .Entries = Videos(3)});
    Start(AddSchedule({}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return collectors->Runs().size() == 1; }, 30000));
    Select(form->vstSchedules, {0});
    // The stop comes while the collector is held before its three videos. They are all reported
    // afterwards, and none may reach the queue.
    form->miStopClick(form->miStop);
    held->Open();
    WaitForTheRunToEnd();
    EXPECT_EQ(LastRun().Reported, 3u);
    // StoppedAt stays 0 because no listener answered a report with a request to stop: the window
    // had already let go of the search.
    EXPECT_EQ(LastRun().StoppedAt, 0u) << "nobody listened";
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), "0");
    EXPECT_FALSE(form->tmDownloadQueueRefreshTimer->Enabled());
}

TEST_F(ScheduleDownloadTest, ASearchStoppedByTheCloseQueuesNothingMore) {
    const auto held = std::make_shared<TCollectorGate>();
    // The first run queues its video normally. This shows that the window does listen, so the
    // count staying at 1 after the second run is the effect of the close.
    collectors->Script({.Entries = {Video(1)}});
    collectors->Script({.Gate = held, .Entries = Videos(3)});
    const TScheduleTableRow row = AddSchedule({});
    Start(row);
    WaitForTheRunToEnd();
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), "1");

    Start(row);
    ASSERT_TRUE(QTest::qWaitFor([this] { return collectors->Runs().size() == 2; }, 30000));
    form->close();
    held->Open();
    // The row is no use for waiting here, as it goes on saying "実行中". The collector's own record
    // tells when it has ended.
    ASSERT_TRUE(QTest::qWaitFor([this] { return LastRun().Ended; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(LastRun().Reported, 3u);
    EXPECT_EQ(LastRun().StoppedAt, 0u) << "nobody listened";
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), "1");
    EXPECT_EQ(NextRuns(), Texts{"実行中"}) << "the end event was dropped with the search";
}

TEST_F(ScheduleDownloadTest, ModifyingShowsThePspTransferOnlyForAPspFormatInAnyLetterCase) {
    struct Case {
        const char* format;
        bool transfer;
    };
    // The first title matches the PSP format in everything but letter case and must still be
    // recognised. For a PC format or one that is gone the box is disabled, yet it stays ticked, so
    // the stored destination is still shown.
    for (const Case& c : {Case{"psp 480X272 (h.264/aac)", true}, Case{kPcFormat, false}, Case{kMissingFormat, false}}) {
        AddSchedule({.format = c.format, .destination = L"PSP"});
        // The rows of the earlier cases remain, so the newest search has the index scheduleCount -
        // 1: 0, then 1, then 2.
        Select(form->vstSchedules, {static_cast<unsigned>(scheduleCount - 1)});
        ExpectModal("AddScheduleForm", {[&c](TDialogForm& dialog) {
                        auto& schedule = static_cast<TAddScheduleForm&>(dialog);
                        EXPECT_EQ(schedule.chbAutoCopyPSP->isEnabled(), c.transfer) << c.format;
                        EXPECT_TRUE(schedule.chbAutoCopyPSP->isChecked());
                        schedule.btnCancel->click();
                    }});
        form->miModifyScheduleClick(form->miModifySchedule);
    }
}

TEST_F(ScheduleDownloadTest, AConfirmedChangeStoresTheDialogsValuesWithTheNextRunAndStartsTheScheduler) {
    const TScheduleTableRow row = AddSchedule({.maxCount = 9});
    // SQLite's strftime reads a number as a Julian day, and the stored day numbers start at Julian
    // day 2415018.5. Adding it turns a start time of 0.3125 into 07:30; the date part is
    // meaningless there and is not printed.
    const std::string stored =
        "SELECT name, week_flag, enabled, auto_copy_destination, strftime('%H:%M', start_time + "
        "2415018.5), strftime('%Y-%m-%d %H:%M', next_execution + 2415018.5), command, "
        "format_name, max_count FROM schedules";
    const std::string before = Sql(stored);
    Select(form->vstSchedules, {0});
    ExpectModal("AddScheduleForm", {[&row](TDialogForm& dialog) {
                    auto& schedule = static_cast<TAddScheduleForm&>(dialog);
                    EXPECT_EQ(dialog.parentWidget(), ScheduleDownloadForm);
                    EXPECT_EQ(schedule.GetScheduleName(), row.name);
                    EXPECT_EQ(schedule.GetWeekFlags(), L"0010000");
                    EXPECT_FALSE(schedule.chbAutoExecute->isChecked());
                    EXPECT_FALSE(schedule.dtpTime->isEnabled());
                    EXPECT_EQ(schedule.dtpTime->time(), QTime(21, 15));
                    // The name is changed before the cancel, so an unchanged row proves that the
                    // edit was thrown away.
                    schedule.SetScheduleName(L"変えた名前");
                    schedule.btnCancel->click();
                }});
    form->miModifyScheduleClick(form->miModifySchedule);
    EXPECT_EQ(Sql(stored), before);

    ExpectModal("AddScheduleForm", {[](TDialogForm& dialog) {
                    auto& schedule = static_cast<TAddScheduleForm&>(dialog);
                    schedule.SetScheduleName(L"月曜の朝");
                    schedule.SetAutoExecute(true);
                    // The second flag is Monday. The clock stands at Sunday, 1 February 2015, so
                    // the next run becomes 07:30 on the following day.
                    schedule.SetWeekFlags(L"0100000");
                    schedule.dtpTime->setTime(QTime(7, 30));
                    schedule.btnOk->click();
                }});
    form->miModifyScheduleClick(form->miModifySchedule);
    SettleWrites();
    // The empty field between the two bars is the transfer destination, which the search never
    // had. The command, the format and the maximum of 9 must come through the dialog unchanged.
    EXPECT_EQ(Sql(stored), "月曜の朝|0100000|1||07:30|2015-02-02 07:30|" + platform::WideToUtf8(kYoutubeSearch) + "|" +
                               kPcFormat + "|9");
    EXPECT_EQ(NextRuns(), Texts{"2015/02/02 07:30:00"});
    EXPECT_EQ(SchedulerStarts(), "started\n") << "only the confirmed change";
}

TEST_F(ScheduleDownloadTest, AChangeTheDatabaseRefusesIsShownAndLeavesTheRowAsItWas) {
    AddSchedule({});
    const std::string before = Sql("SELECT * FROM schedules");
    SqliteTestConnection other(Database());
    // The lock is taken after the search was stored and the old row was read, so it can refuse
    // nothing but the change itself.
    other.Exec("BEGIN EXCLUSIVE");
    Select(form->vstSchedules, {0});
    ExpectModal("AddScheduleForm", {[](TDialogForm& dialog) {
                    auto& schedule = static_cast<TAddScheduleForm&>(dialog);
                    schedule.SetScheduleName(L"変えた名前");
                    schedule.SetAutoExecute(true);
                    schedule.btnOk->click();
                }});
    ExpectMessageBox("スケジュールデータの更新に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    form->miModifyScheduleClick(form->miModifySchedule);
    SettleWrites();
    other.Exec("ROLLBACK");
    EXPECT_EQ(Sql("SELECT * FROM schedules"), before);
    // The list must not run ahead of the file: the new name is dropped along with the refused
    // write.
    EXPECT_EQ(Column(form->vstSchedules, 0), Texts{"お気に入り1"});
}

// --- Found videos -------------------------------------------------------------------------------

TEST_F(ScheduleDownloadTest, ARunQueuesNewVideosUpToItsMaximumAndReloadsTheListOnceAfterwards) {
    // Videos 2 and 4 are already known, so 1, 3 and 5 fill the maximum of 3. Number 6 is the
    // fourth new one, and there the search is told to stop.
    MainForm->GetDownloadHistory()->Add({Video(2).Url, Now()});
    MainForm->GetDownloadHistory()->Add({Video(4).Url, Now()});
    collectors->Script({.Entries = Videos(10)});
    Start(AddSchedule({.format = kPspFormat, .maxCount = 3, .destination = L"PSP"}));
    WaitForTheRunToEnd();
    EXPECT_EQ(LastRun().StoppedAt, 6u) << "the fourth new video; those in the history do not count";
    EXPECT_EQ(Sql("SELECT title, duration, description, url, format_name, auto_copy_destination FROM download_queue"),
              "動画1|1:01|説明1|http://www.youtube.com/watch?v=clip1|PSP 480x272 (H.264/AAC)|PSP\n"
              "動画3|1:03|説明3|http://www.youtube.com/watch?v=clip3|PSP 480x272 (H.264/AAC)|PSP\n"
              "動画5|1:05|説明5|http://www.youtube.com/watch?v=clip5|PSP 480x272 (H.264/AAC)|PSP");
    // The rows are in the file before the list shows them. The list follows when the refresh
    // timer's handler runs, and that handler switches the timer off again.
    EXPECT_TRUE(Queued().empty()) << "not reloaded for each video";
    EXPECT_TRUE(form->tmDownloadQueueRefreshTimer->Enabled());
    form->tmDownloadQueueRefreshTimerTimer(form->tmDownloadQueueRefreshTimer);
    EXPECT_EQ(Queued(), (Texts{"動画1", "動画3", "動画5"}));
    EXPECT_EQ(Column(form->vstDownloadQueue, 3)[0], "http://www.youtube.com/watch?v=clip1");
    EXPECT_FALSE(form->tmDownloadQueueRefreshTimer->Enabled());
}

TEST_F(ScheduleDownloadTest, AMaximumOf0StopsAtTheFirstNewVideo) {
    // Video 1 is known and is passed over without a stop. Video 2 is new but exceeds a maximum of
    // 0, so it ends the search unqueued and no reload is asked for.
    MainForm->GetDownloadHistory()->Add({Video(1).Url, Now()});
    collectors->Script({.Entries = Videos(3)});
    Start(AddSchedule({.maxCount = 0}));
    WaitForTheRunToEnd();
    EXPECT_EQ(LastRun().StoppedAt, 2u);
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), "0");
    EXPECT_FALSE(form->tmDownloadQueueRefreshTimer->Enabled());
}

// The refusal comes once the write's wait is over: the search, which would go on, is stopped then,
// and its batch's later refusals show no box of their own.
TEST_F(ScheduleDownloadTest, AVideoTheQueueRefusesIsShownAndEndsTheSearch) {
    // The search is stored before the lock is taken, as storing it is a write as well.
    const TScheduleTableRow row = AddSchedule({});
    SqliteTestConnection other(Database());
    other.Exec("BEGIN EXCLUSIVE");
    // Left alone, this collector would go on after its three reports. That the run ends at all
    // proves that the refused write stopped it, and the single scripted box covers all three
    // refusals.
    collectors->Script({.Entries = Videos(3), .HoldUntilTerminated = true});
    ExpectMessageBox("ダウンロードキューの追加に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    Start(row);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !collectors->Runs().empty() && LastRun().Reported == 3; }, 30000));
    SettleWrites();
    WaitForTheRunToEnd();
    other.Exec("ROLLBACK");
    EXPECT_TRUE(LastRun().Ended);
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), "0");
}

TEST_F(ScheduleDownloadTest, TheVideosOfABurstReachTheFileTogetherAtTheReloadOrTheClose) {
    const struct {
        const char* moment;
        std::function<void()> commit;
        // Ends the held search: a stop, or the close, which drops the search's end event.
        std::function<void()> end;
    } moments[] = {
        {"the reload",
         [this] {
             form->tmDownloadQueueRefreshTimerTimer(form->tmDownloadQueueRefreshTimer);
             SettleWrites();
             EXPECT_EQ(Queued(), (Texts{"動画1", "動画2", "動画3"})) << "the reload lists what it committed";
         },
         [this] {
             form->miStopClick(form->miStop);
             WaitForTheRunToEnd();
         }},
        {"the close",
         [this] {
             form->close();
             SettleWrites();
         },
         [this] { ASSERT_TRUE(QTest::qWaitFor([this] { return LastRun().Ended; }, 30000)); }},
    };
    std::size_t runs = 0;
    for (const auto& m : moments) {
        // Videos no run before found, since a finished task puts its video into the history.
        const int first = static_cast<int>(runs) * 3 + 1;
        collectors->Script(
            {.Entries = {Video(first), Video(first + 1), Video(first + 2)}, .HoldUntilTerminated = true});
        // The tick that starts the search also turns a listed video into a task.
        Start(AddSchedule({}));
        // In the first round the count is 0 and rises to 3. In the second the starting tick has
        // taken one of the three listed videos, so it goes from 2 to 5.
        const std::string before = Sql("SELECT count(*) FROM download_queue");
        ++runs;
        ASSERT_TRUE(QTest::qWaitFor(
            [this, runs] { return collectors->Runs().size() == runs && LastRun().Reported == 3; }, 30000))
            << m.moment;
        // The three videos were reported, but another connection still sees the old count: they
        // wait in an open transaction until the reload or the close commits them.
        EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), before) << m.moment << ": one transaction for the burst";
        m.commit();
        EXPECT_EQ(std::stoi(Sql("SELECT count(*) FROM download_queue")), std::stoi(before) + 3) << m.moment;
        m.end();
    }
}

// Only under the rollback journal (a network file system) can the other program hold up a commit.
TEST_F(ScheduleDownloadTest, ABurstTheFileRefusesToCommitIsShownDroppedAndEndsTheSearch) {
    const RollbackJournal journal;
    // The database is opened again because the journal scope must be in force when a file is
    // opened; the assertion below makes sure that the premise holds.
    MainForm->GetScheduleDB()->Open(platform::Utf8ToWide(Database()));
    ASSERT_EQ(Sql("PRAGMA journal_mode"), "delete");
    collectors->Script({.Entries = Videos(2), .HoldUntilTerminated = true});
    Start(AddSchedule({}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !collectors->Runs().empty() && LastRun().Reported == 2; }, 30000));
    SqliteTestConnection other(Database());
    // A reader in a transaction keeps its shared lock, which the commit must wait out.
    other.Exec("BEGIN; SELECT count(*) FROM download_queue;");
    ExpectMessageBox("ダウンロードキューの追加に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    // The refresh handler is what commits the burst. The reader's lock makes that commit fail, and
    // with it go both videos, the reload and the still running search.
    form->tmDownloadQueueRefreshTimerTimer(form->tmDownloadQueueRefreshTimer);
    SettleWrites();
    other.Exec("ROLLBACK");
    WaitForTheRunToEnd();
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), "0");
    EXPECT_TRUE(Queued().empty());
}

// --- Queued videos become tasks -----------------------------------------------------------------

TEST_F(ScheduleDownloadTest, EachTickTurnsTheFirstVideoWhoseHostHasRoomIntoATask) {
    OccupyHost("busy.example");
    // Two videos on the full host stand in front, so the tick has to look past them and not stop
    // at the head of the queue.
    Queue("混んだ1", "http://busy.example/watch?v=1", kPspFormat, L"PSP");
    Queue("混んだ2", "http://busy.example/watch?v=2");
    Queue("空いた1", "http://free.example/watch?v=3", kPspFormat, L"PSP");
    Queue("空いた2", "http://other.example/watch?v=4", "pc mp4 (h.264/aac)", L"psp");
    Tick();
    EXPECT_EQ(Queued(), (Texts{"混んだ1", "混んだ2", "空いた2"}));
    EXPECT_EQ(Sql("SELECT title FROM download_queue"), "混んだ1\n混んだ2\n空いた2");
    // Two of the tasks are those of OccupyHost, and the third is the video just taken.
    ASSERT_EQ(Tasks().size(), 3u);
    const TTaskRequest psp = Tasks().back()->Request;
    EXPECT_EQ(psp.Title, L"空いた1");
    EXPECT_EQ(psp.Url, "http://free.example/watch?v=3");
    // The task starts at once although automatic starting is switched off in the configuration.
    EXPECT_TRUE(psp.StartNow);
    EXPECT_TRUE(psp.FormatGiven);
    EXPECT_EQ(psp.Format.Title, kPspFormat);
    EXPECT_EQ(psp.Format.Type, ftPsp);
    EXPECT_EQ(psp.Format.Commands.size(), 1u);
    // The destination "PSP" turns off the task list's own copying and sets transfer mode 1, so
    // that the finished file comes back to this window's transfer queue.
    EXPECT_TRUE(psp.NoAutoCopy);
    EXPECT_EQ(psp.ScheduleTransferMode, 1u);
    EXPECT_TRUE(psp.OnEvent);

    Tick();
    EXPECT_EQ(Queued(), (Texts{"混んだ1", "混んだ2"}));
    ASSERT_EQ(Tasks().size(), 4u);
    const TTaskRequest pc = Tasks().back()->Request;
    EXPECT_EQ(pc.Format.Title, kPcFormat) << "found without regard to letter case";
    EXPECT_FALSE(pc.NoAutoCopy) << "only the destination \"PSP\" in that case";
    EXPECT_EQ(pc.ScheduleTransferMode, 0u);

    // What is left waits for the full host, so this tick creates no task and keeps both rows.
    Tick();
    EXPECT_EQ(Tasks().size(), 4u);
    EXPECT_EQ(Queued().size(), 2u);
}

TEST_F(ScheduleDownloadTest, AVideoHandedToATaskDuringABurstLeavesTheFileAtOnce) {
    Queue("先の動画", "http://a.example/watch?v=1");
    Queue("次の動画", "http://b.example/watch?v=2");
    // The collector stays alive after its two finds, so their transaction is still open when the
    // next listed video is handed over.
    collectors->Script({.Entries = Videos(2), .HoldUntilTerminated = true});
    // This tick hands the first listed video to a task.
    Start(AddSchedule({}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !collectors->Runs().empty() && LastRun().Reported == 2; }, 30000));
    Tick();
    // The tick inside Start took the first video and this one the second.
    ASSERT_EQ(Tasks().size(), 2u);
    // Read by another connection before the window commits anything: what a kill would leave.
    EXPECT_EQ(Sql("SELECT title FROM download_queue"), "動画1\n動画2")
        << "the handed video is gone, the burst committed before its delete";
    EXPECT_EQ(Queued(), Texts{}) << "both listed videos are tasks; the burst waits for the reload";
    form->tmDownloadQueueRefreshTimerTimer(form->tmDownloadQueueRefreshTimer);
    EXPECT_EQ(Queued(), (Texts{"動画1", "動画2"}));
    form->miStopClick(form->miStop);
    WaitForTheRunToEnd();
}

TEST_F(ScheduleDownloadTest, AMissingFormatIsToldOnceAndItsVideosAreDroppedUntilTheNextRunStarts) {
    Queue("消えた1", "http://www.youtube.com/watch?v=1", kMissingFormat);
    Queue("消えた2", "http://www.youtube.com/watch?v=2", kMissingFormat);
    // The callback runs while the box is open and finds the tick timer off, so the message cannot
    // be followed by further ticks.
    ExpectMessageBox(kMissingFormatText, "エラー", kErrorBox, platform::IDOK,
                     [this] { EXPECT_FALSE(form->tmTick->Enabled()); });
    Tick();
    EXPECT_TRUE(form->tmTick->Enabled());
    // A tick drops one video. The second goes with the next tick, silently, because no further box
    // is scripted.
    EXPECT_EQ(Queued(), Texts{"消えた2"});
    Tick();
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue"), "0");
    EXPECT_TRUE(Tasks().empty());

    Queue("消えた3", "http://www.youtube.com/watch?v=3", kMissingFormat);
    ExpectMessageBox(kMissingFormatText, "エラー", kErrorBox, platform::IDOK);
    // This one tick does both steps, the search first: starting a run forgets that the missing
    // format was told, so the video handled after it brings the box back.
    Start(AddSchedule({}));
    EXPECT_TRUE(Queued().empty()) << "told again once a run started";
    WaitForTheRunToEnd();
}

// A video whose row the file will not let go stays queued and is tried at every tick. Its refusal is
// shown once, as the tick tries again every 2 s, until a delete of the queue works; a delete the
// user asks of the queue shows its refusal, as the one shown.
TEST_F(ScheduleDownloadTest, AVideoThatCannotLeaveTheQueueIsTriedAtEveryTickAndItsRefusalShownOnceUntilADeleteWorks) {
    Queue("動画", "http://www.youtube.com/watch?v=1");
    Queue("次", "http://www.youtube.com/watch?v=2");
    const auto refused = [] {
        ExpectMessageBox("ダウンロードキューの削除に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    };
    SqliteTestConnection other(Database());
    other.Exec("BEGIN EXCLUSIVE");
    refused();
    // The user's own delete is refused and shown. That counts as the one telling, so the two ticks
    // behind it, refused as well, stay silent.
    form->miDownloadQueueDeleteAllClick(form->miDownloadQueueDeleteAll);
    SettleWrites();
    Tick();
    Tick();
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    other.Exec("ROLLBACK");
    EXPECT_EQ(Queued(), (Texts{"動画", "次"}));
    EXPECT_TRUE(Tasks().empty());

    // With the lock gone the video leaves the file and becomes a task. This success also allows
    // the next refusal to be shown.
    Tick();
    EXPECT_EQ(Queued(), Texts{"次"});
    EXPECT_EQ(Tasks().size(), 1u);
    other.Exec("BEGIN EXCLUSIVE");
    refused();
    Tick();
    Tick();
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    // A delete the user asks for shows its refusal even though the ticks have just reported
    // theirs.
    refused();
    Select(form->vstDownloadQueue, {0});
    form->miDownloadQueueDeleteClick(form->miDownloadQueueDelete);
    SettleWrites();
    Tick();
    other.Exec("ROLLBACK");
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    EXPECT_EQ(Queued(), Texts{"次"});
}

// The box of a refused delete comes once the write has failed, after the tick: the tick waits
// while it is open, as while a box of its own is, and no second box stacks on it.
TEST_F(ScheduleDownloadTest, TheBoxOfARefusedDeleteHoldsTheTickWhileItIsOpen) {
    Queue("動画", "http://www.youtube.com/watch?v=1");
    // The trigger makes the delete fail at once, without a lock and its wait, and lasts for the
    // whole test.
    Sql("CREATE TRIGGER keep BEFORE DELETE ON download_queue BEGIN SELECT RAISE(ABORT, 'kept'); END");
    ExpectMessageBox("ダウンロードキューの削除に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK, [this] {
        // These two ticks run inside the open box. Had either tried the delete again, a second box
        // would have come that nobody scripted.
        Tick();
        Tick();
    });
    Tick();
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    EXPECT_EQ(Queued(), Texts{"動画"});
    EXPECT_TRUE(Tasks().empty());
}

TEST_F(ScheduleDownloadTest, ATaskOfTheQueueRunsToItsEndAndItsVideoEntersTheTransferQueue) {
    // The conversion leaves a video and a thumbnail. Only the video gets a row of its own; the
    // thumbnail travels with it when it is copied.
    threads->Conversions.Default.OutputExtensions = {L".MP4", L".jpg"};
    Queue("港の朝", "http://www.youtube.com/watch?v=clip1", kPspFormat, L"PSP");
    Tick();
    ASSERT_EQ(Tasks().size(), 1u);
    const std::shared_ptr<TTask> task = Tasks().front();
    // The task needs several ticks of the task list and the messages of its threads to get from
    // download to completion.
    ASSERT_TRUE(PumpMainThreadUntil([&] {
        TranscodingForm->tmTickTimer(TranscodingForm->tmTick);
        return task->State == tsCompleted;
    }));
    SettleWrites();
    ASSERT_EQ(Transfers().size(), 1u);
    EXPECT_EQ(ExtractFileExtW(W(Column(form->vstCopyQueue, 0)[0])), L".MP4");
    EXPECT_EQ(Column(form->vstCopyQueue, 1), Texts{"転送待ち"});
    EXPECT_EQ(Column(form->vstCopyQueue, 2), Texts{"PSP"});
    const auto video = std::find_if(task->OutputFiles.begin(), task->OutputFiles.end(),
                                    [](const std::wstring& file) { return ExtractFileExtW(file) == L".MP4"; });
    ASSERT_NE(video, task->OutputFiles.end());
    EXPECT_EQ(Column(form->vstCopyQueue, 3), Texts{platform::WideToUtf8(*video)});
    TDownloadHistory::Record record{L"http://www.youtube.com/watch?v=clip1", TDateTime()};
    EXPECT_TRUE(MainForm->GetDownloadHistory()->Find(&record));
}

// --- Finished tasks -----------------------------------------------------------------------------

class FinishedTaskTest : public ScheduleDownloadTest {
protected:
    // A task is built without being run: it gets a request and a set of output files, of which the
    // .MP4 and the .avi are for the transfer and the .jpg and the .mp3 are not. The manager it
    // refers to must outlive it.
    std::shared_ptr<TTask> Finished(const std::string& url, std::uint32_t transferMode) {
        TTaskRequest request;
        request.Url = url;
        request.ScheduleTransferMode = transferMode;
        auto task = std::make_shared<TTask>(&TranscodingForm->GetTaskManager(), request);
        task->OutputFiles = {W(folders / "X.MP4"), W(folders / "X.jpg"), W(folders / "Y.avi"), W(folders / "Z.mp3")};
        return task;
    }
    static bool InHistory(const std::string& url) {
        // Find looks the record up by its address, so the date can be left at its default.
        TDownloadHistory::Record record{W(url), TDateTime()};
        return MainForm->GetDownloadHistory()->Find(&record);
    }
};

TEST_F(FinishedTaskTest, ACompletedPspTaskQueuesItsMp4AndAviFilesAndEntersTheHistory) {
    const std::shared_ptr<TTask> task = Finished("http://www.youtube.com/watch?v=港", 1);
    // Neither a finished download, a finished conversion nor a failed download is the end of the
    // task, so all three must leave the queue and the history alone.
    for (int event : {teDownloadCompleted, teConversionCompleted, teDownloadFailed}) {
        form->OnTaskFinished(task.get(), event);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Sql("SELECT count(*) FROM copy_queue"), "0");
    EXPECT_FALSE(InHistory("http://www.youtube.com/watch?v=港"));

    form->OnTaskFinished(task.get(), teTaskCompleted);
    // The history is written before OnTaskFinished returns, while the list waits for a posted
    // message, which SettleWrites lets through.
    EXPECT_TRUE(InHistory("http://www.youtube.com/watch?v=港"));
    EXPECT_TRUE(Transfers().empty()) << "the list reloads on its message";
    EXPECT_EQ(Sql("SELECT file_name, destination, path, status, message, strftime('%Y-%m-%d %H:%M', date + "
                  "2415018.5) FROM copy_queue"),
              "X.MP4|PSP|" + folders / "X.MP4" + "|0||2015-02-01 09:30\nY.avi|PSP|" + folders / "Y.avi" +
                  "|0||2015-02-01 09:30");
    SettleWrites();
    EXPECT_EQ(Transfers(), (Texts{"X.MP4 転送待ち", "Y.avi 転送待ち"}));
}

TEST_F(FinishedTaskTest, ATaskWithoutTransferOnlyReloadsTheListAndEntersTheHistory) {
    QueueCopy(folders / "earlier.mp4");
    // This row comes from outside the window, so it can get into the list only if the finished
    // task causes a reload from the file, even with transfer mode 0.
    Sql("INSERT INTO copy_queue (file_name, destination, status, message, path, date) VALUES ('other.mp4', 'PSP', 0, "
        "'', '/other.mp4', 0)");
    form->OnTaskFinished(Finished("http://www.youtube.com/watch?v=1", 0).get(), teTaskCompleted);
    EXPECT_EQ(Sql("SELECT count(*) FROM copy_queue"), "2");
    QCoreApplication::processEvents();
    EXPECT_EQ(Transfers(), (Texts{"earlier.mp4 転送待ち", "other.mp4 転送待ち"}));
    EXPECT_TRUE(InHistory("http://www.youtube.com/watch?v=1"));
}

TEST_F(FinishedTaskTest, AFileTheTransferQueueRefusesIsShownAndTheNextIsTried) {
    SqliteTestConnection other(Database());
    other.Exec("BEGIN EXCLUSIVE");
    // One box for the .MP4 and one for the .avi: the first refusal does not end the loop, and the
    // video enters the history all the same.
    ExpectMessageBox("転送キューの追加に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    ExpectMessageBox("転送キューの追加に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    form->OnTaskFinished(Finished("http://www.youtube.com/watch?v=1", 1).get(), teTaskCompleted);
    SettleWrites();
    other.Exec("ROLLBACK");
    EXPECT_EQ(Sql("SELECT count(*) FROM copy_queue"), "0");
    EXPECT_TRUE(InHistory("http://www.youtube.com/watch?v=1"));
}

// --- The queue menus ----------------------------------------------------------------------------

TEST_F(ScheduleDownloadTest, TheQueueMenusOfferWhatTheirListsHold) {
    const auto downloads = [this] {
        return MenuState(form->pmDownloadQueue, &TScheduleDownloadForm::pmDownloadQueuePopup);
    };
    const auto copies = [this] { return MenuState(form->pmCopyQueue, &TScheduleDownloadForm::pmCopyQueuePopup); };
    EXPECT_EQ(downloads(), (std::vector<bool>{false, false}));
    EXPECT_EQ(copies(), (std::vector<bool>{false, false}));
    Queue("動画", "http://www.youtube.com/watch?v=1");
    QueueCopy(folders / "X.MP4");
    // Deleting the selection needs a selected row, whereas deleting everything needs a list that
    // is not empty.
    EXPECT_EQ(downloads(), (std::vector<bool>{false, true}));
    EXPECT_EQ(copies(), (std::vector<bool>{false, true}));
    Select(form->vstDownloadQueue, {0});
    Select(form->vstCopyQueue, {0});
    EXPECT_EQ(downloads(), (std::vector<bool>{true, true}));
    EXPECT_EQ(copies(), (std::vector<bool>{true, true}));
}

TEST_F(ScheduleDownloadTest, TheQueueMenusDeleteTheSelectedOrEveryRowWithoutAQuestion) {
    for (const char* title : {"a", "b", "c"}) Queue(title, std::string("http://www.youtube.com/watch?v=") + title);
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) QueueCopy(folders / name);
    // The first and the last row are taken and the middle one stays, so removing rows one after
    // the other must not shift the remaining index.
    Select(form->vstDownloadQueue, {0, 2});
    form->miDownloadQueueDeleteClick(form->miDownloadQueueDelete);
    EXPECT_EQ(Queued(), Texts{"b"});
    EXPECT_EQ(Sql("SELECT title FROM download_queue"), "b");
    Select(form->vstCopyQueue, {1});
    form->miCopyQueueDeleteClick(form->miCopyQueueDelete);
    EXPECT_EQ(Column(form->vstCopyQueue, 0), (Texts{"a.mp4", "c.mp4"}));
    form->miCopyQueueDeleteAllClick(form->miCopyQueueDeleteAll);
    EXPECT_TRUE(Transfers().empty());
    form->miDownloadQueueDeleteAllClick(form->miDownloadQueueDeleteAll);
    EXPECT_TRUE(Queued().empty());
    // The two counts are joined as text, so "00" means that both tables are empty.
    EXPECT_EQ(Sql("SELECT count(*) FROM download_queue") + Sql("SELECT count(*) FROM copy_queue"), "00");
}

TEST_F(ScheduleDownloadTest, HoweverManyRowsAQueueMenuDeletesThemInOneCommit) {
    SqliteTestConnection other(Database());
    // The recursive query counts from 1 to 538, so a single statement fills a table.
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 538) ";
    other.Exec(numbers +
               "INSERT INTO download_queue (title, url) SELECT 'v' || i, 'http://www.youtube.com/watch?v=' || i "
               "FROM n");
    other.Exec(numbers +
               "INSERT INTO copy_queue (file_name, destination, status) SELECT 'c' || i || '.mp4', 'PSP', 0 "
               "FROM n");
    // The rows were written by another connection, so the window has to be told to read them.
    form->ReloadDownloadQueue();
    form->ReloadCopyQueue();
    const struct {
        const char* table;
        TVirtualList* list;
        std::function<void()> deleteSelected;
        std::function<void()> deleteAll;
    } queues[] = {
        {"download_queue", form->vstDownloadQueue,
         [this] { form->miDownloadQueueDeleteClick(form->miDownloadQueueDelete); },
         [this] { form->miDownloadQueueDeleteAllClick(form->miDownloadQueueDeleteAll); }},
        {"copy_queue", form->vstCopyQueue, [this] { form->miCopyQueueDeleteClick(form->miCopyQueueDelete); },
         [this] { form->miCopyQueueDeleteAllClick(form->miCopyQueueDeleteAll); }},
    };
    for (const auto& q : queues) {
        const std::string count = std::string("SELECT count(*) FROM ") + q.table;
        ASSERT_EQ(q.list->RootNodeCount(), 538u);
        // The commit counter of the write-ahead log is read before and after. Three selected rows
        // may raise it by 1, and the remaining 535 by 1 more.
        const unsigned long commits = ReadLogIndex(Database()).commits;
        Select(q.list, {0, 100, 537});
        q.deleteSelected();
        EXPECT_EQ(q.list->RootNodeCount(), 535u) << q.table;
        EXPECT_EQ(Sql(count), "535") << q.table;
        EXPECT_EQ(ReadLogIndex(Database()).commits, commits + 1) << q.table;
        q.deleteAll();
        EXPECT_EQ(q.list->RootNodeCount(), 0u) << q.table;
        EXPECT_EQ(Sql(count), "0") << q.table;
        EXPECT_EQ(ReadLogIndex(Database()).commits, commits + 2) << q.table;
    }
}

TEST_F(ScheduleDownloadTest, ADeleteRefusedPartWayIsShownAndTheRowsBeforeItLeaveTheFileAndTheListAlike) {
    // The trigger keeps "d". Selecting a, d and e removes a, stops at d and leaves e untried;
    // deleting everything removes a, b and c and stops at the same place. In both cases the
    // outside row "f" is listed at the end.
    const struct {
        const char* name;
        TVirtualList* list;
        std::string table;
        std::string column;  // the listed name
        std::function<void(const char*)> queue;
        std::function<void()> click;
        std::vector<unsigned> selected;
        const char* message;
        Texts listed;
        std::string inTheFile;
    } cases[] = {
        {"downloads, selected",
         form->vstDownloadQueue,
         "download_queue",
         "title",
         [this](const char* name) { Queue(name, std::string("http://www.youtube.com/watch?v=") + name); },
         [this] { form->miDownloadQueueDeleteClick(form->miDownloadQueueDelete); },
         {0, 3, 4},
         "ダウンロードキューの削除に失敗しました。",
         {"b", "c", "d", "e", "f"},
         "b,c,d,e,f"},
        {"downloads, all",
         form->vstDownloadQueue,
         "download_queue",
         "title",
         [this](const char* name) { Queue(name, std::string("http://www.youtube.com/watch?v=") + name); },
         [this] { form->miDownloadQueueDeleteAllClick(form->miDownloadQueueDeleteAll); },
         {},
         "ダウンロードキューの削除に失敗しました。",
         {"d", "e", "f"},
         "d,e,f"},
        {"transfers, selected",
         form->vstCopyQueue,
         "copy_queue",
         "file_name",
         [this](const char* name) { QueueCopy(folders / name); },
         [this] { form->miCopyQueueDeleteClick(form->miCopyQueueDelete); },
         {0, 3, 4},
         "転送キューの削除に失敗しました。",
         {"b", "c", "d", "e", "f"},
         "b,c,d,e,f"},
        {"transfers, all",
         form->vstCopyQueue,
         "copy_queue",
         "file_name",
         [this](const char* name) { QueueCopy(folders / name); },
         [this] { form->miCopyQueueDeleteAllClick(form->miCopyQueueDeleteAll); },
         {},
         "転送キューの削除に失敗しました。",
         {"d", "e", "f"},
         "d,e,f"},
    };
    for (const auto& c : cases) {
        // The trigger goes first, as it would otherwise stop this DELETE at the "d" left by the
        // case before.
        Sql("DROP TRIGGER IF EXISTS keep; DELETE FROM " + c.table);
        for (const char* name : {"a", "b", "c", "d", "e"}) c.queue(name);
        Sql("CREATE TRIGGER keep BEFORE DELETE ON " + c.table + " WHEN old." + c.column +
            " = 'd' BEGIN SELECT RAISE(ABORT, 'kept'); END");
        // The other program's row: the reload that follows the delete lists it.
        Sql("INSERT INTO " + c.table + " (" + c.column + ") VALUES ('f')");
        Select(c.list, c.selected);
        ExpectMessageBox(c.message, "orbitClip3", kErrorBox, platform::IDOK);
        c.click();
        SettleWrites();
        EXPECT_EQ(Column(c.list, 0), c.listed) << c.name;
        EXPECT_EQ(Sql("SELECT group_concat(" + c.column + ") FROM " + c.table), c.inTheFile) << c.name;
    }
}

// A pass without a device asks for every row's cleared mark at once: the program's end, coming
// before any was written (the Scheduler holds the file until the end has begun), makes them all.
TEST_F(ScheduleDownloadTest, EveryMarkAPassWithoutADeviceClearsIsMadeWhenTheProgramEndsRightAfterIt) {
    // All hundred rows carry status 1 and an error text, which a pass without a device resets to
    // 0.
    Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) INSERT INTO copy_queue "
        "(file_name, destination, path, status, message) SELECT 'v' || i || '.mp4', 'PSP', '/v' || i || '.mp4', 1, "
        "'転送エラー' FROM n");
    WaitLongForTheScheduler();
    form->ReloadCopyQueue();
    SettleWrites();
    ASSERT_EQ(Transfers().size(), 100u);
    SqliteTestConnection scheduler(Database());
    scheduler.Exec("BEGIN IMMEDIATE");
    // The lock is released from within the shutdown, so the writes can succeed only if the end of
    // the program waits for them.
    application.OnShutdown = [&scheduler] { scheduler.Exec("ROLLBACK"); };
    // The handler is called directly because AutoCopy would also settle the writes, and those
    // cannot finish while the lock is held.
    form->tmAutoCopyTimer(form->tmAutoCopy);
    End();
    EXPECT_EQ(Sql("SELECT count(*) FROM copy_queue WHERE status <> 0"), "0");
}

// --- Transfers to a PSP -------------------------------------------------------------------------

// A PSP whose root is a folder of the test's own, found after the drives changed, and a video
// with its thumbnail waiting for the transfer.
class TransferTest : public ScheduleDownloadTest {
protected:
    TransferTest() {
        // Vendor and model are padded with spaces to 8 and 16 characters, as a drive reports them,
        // so recognising the device has to cope with the padding.
        drives.emplace(device.path(), std::vector<DriveRow>{{.bus = "usb",
                                                             .vendor = "Sony    ",
                                                             .model = "PSP             ",
                                                             .mountPoint = "psp",
                                                             .files = {"PSP/", "MEMSTICK.IND"}}});
        root = drives->MountPoint(0) + "/";
        // The drive table was replaced after the window had been made. The message makes the
        // window look for a device again, as it does when a real drive is plugged in.
        PostFormMessage(form, WM_DRIVES_CHANGED, 0, 0);
        QCoreApplication::processEvents();
        // The video has 10 bytes and the thumbnail 5; the free-space test below depends on the sum
        // of 15.
        WriteTextFile(folders / "X.MP4", "0123456789");
        WriteTextFile(folders / "X.jpg", "jpeg!");
        QueueCopy(folders / "X.MP4");
    }

    // Free space answers; the folders asked.
    void AnswerFreeSpace(std::optional<std::uint64_t> bytes) {
        // An empty answer means that the free space cannot be read, which is a different failure
        // from too little of it. The recorded folders also show how many rows a pass has tried.
        platform::SetFreeBytesSourceForTesting([this, bytes](const std::string& folder) {
            asked.push_back(folder);
            return bytes;
        });
    }
    std::string Stored() { return Sql("SELECT status, message FROM copy_queue"); }

    ScratchFolder device;
    std::optional<DriveTableScope> drives;
    std::string root;
    Texts asked;
};

TEST_F(TransferTest, TheVideoAndItsThumbnailAreCopiedIntoANewVideoFolder) {
    EXPECT_EQ(form->DeviceRoot(), W(root));
    // The VIDEO folder does not exist yet, so the pass has to create it before it copies.
    AutoCopy();
    EXPECT_EQ(ReadTextFile(root + "VIDEO/X.MP4"), "0123456789");
    EXPECT_EQ(ReadTextFile(root + "VIDEO/X.jpg"), "jpeg!");
    EXPECT_TRUE(std::filesystem::exists(folders / "X.MP4")) << "the source stays";
    EXPECT_TRUE(Transfers().empty());
    EXPECT_EQ(Sql("SELECT count(*) FROM copy_queue"), "0");
    EXPECT_TRUE(form->tmAutoCopy->Enabled());
}

TEST_F(TransferTest, ANameTakenOnTheDeviceGivesTheCopyAnotherName) {
    std::filesystem::create_directory(root + "VIDEO");
    WriteTextFile(root + "VIDEO/X.MP4", "older");
    AutoCopy();
    EXPECT_EQ(ReadTextFile(root + "VIDEO/X.MP4"), "older");
    // A file of that name on the device is not overwritten. The copy gets "(1)" in front of its
    // extension, and the row is still finished.
    EXPECT_EQ(ReadTextFile(root + "VIDEO/X(1).MP4"), "0123456789");
    EXPECT_TRUE(Transfers().empty());
}

TEST_F(TransferTest, TheFreeSpaceMustHoldTheVideoAndItsCompanions) {
    // The files need 10 + 5 = 15 bytes, so 14 is one too few although the video alone would fit.
    AnswerFreeSpace(14);
    AutoCopy();
    EXPECT_EQ(Transfers(), Texts{"X.MP4 転送先の空き容量が足りません。"});
    EXPECT_EQ(Stored(), "1|転送先の空き容量が足りません。");
    EXPECT_EQ(asked, Texts{root}) << "the device's root while \"VIDEO/\" is no folder";

    AnswerFreeSpace(std::nullopt);
    // The row marked as failed a moment ago is tried again, and the new reason replaces the old
    // one.
    AutoCopy();
    EXPECT_EQ(Transfers(), Texts{"X.MP4 転送先の空き容量を取得できません。"});

    asked.clear();
    AnswerFreeSpace(15);
    AutoCopy();
    EXPECT_TRUE(Transfers().empty()) << "exactly enough";
    EXPECT_TRUE(std::filesystem::exists(root + "VIDEO/X.jpg"));

    WriteTextFile(folders / "Y.mp4", "video");
    QueueCopy(folders / "Y.mp4");
    asked.clear();
    AutoCopy();
    // The first transfer created the folder, so from now on the question about free space goes to
    // VIDEO itself.
    EXPECT_EQ(asked, Texts{root + "VIDEO/"});
}

TEST_F(TransferTest, AVideoFolderThatIsAFileFailsTheCopy) {
    WriteTextFile(root + "VIDEO", "not a folder");
    AutoCopy();
    EXPECT_EQ(Transfers(), Texts{"X.MP4 転送エラー"});
    EXPECT_EQ(Stored(), "1|転送エラー");
}

TEST_F(TransferTest, AVideoThatIsGoneLeavesItsRowWaiting) {
    std::filesystem::remove(folders / "X.MP4");
    std::filesystem::remove(folders / "X.jpg");
    AutoCopy();
    // A missing source is not an error to show: the row keeps status 0 and no message, so a later
    // pass can still find the file.
    EXPECT_EQ(Transfers(), Texts{"X.MP4 転送待ち"});
    EXPECT_EQ(Stored(), "0|");
}

TEST_F(TransferTest, WithoutADeviceFailedRowsWaitAgain) {
    AnswerFreeSpace(0);
    AutoCopy();
    EXPECT_EQ(Transfers(), Texts{"X.MP4 転送先の空き容量が足りません。"});
    // The drives go first and the message follows, since the window learns of the loss only by
    // looking again.
    drives.reset();
    PostFormMessage(form, WM_DRIVES_CHANGED, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->DeviceRoot(), L"");
    // With no device the pass copies nothing, but it clears the error, so that the row starts
    // afresh when a device returns.
    AutoCopy();
    EXPECT_EQ(Transfers(), Texts{"X.MP4 転送待ち"});
    EXPECT_EQ(Stored(), "0|");
}

// A pass that finds a video gone passes over its row and ends as any other: the timer comes back,
// and the next pass copies the video once it is back.
TEST_F(TransferTest, APassOverAVideoThatIsGoneEndsAndTheNextCopiesItOnceItIsBack) {
    const std::string away = folders / "away";
    std::filesystem::create_directory(away);
    // Both files move to a subfolder, which leaves the stored path of the row pointing at nothing.
    for (const char* name : {"X.MP4", "X.jpg"}) std::filesystem::rename(folders / name, away + "/" + name);
    WriteTextFile(folders / "Y.mp4", "video");
    QueueCopy(folders / "Y.mp4");
    AutoCopy();
    EXPECT_TRUE(form->tmAutoCopy->Enabled());
    EXPECT_EQ(Transfers(), Texts{"X.MP4 転送待ち"});
    EXPECT_EQ(ReadTextFile(root + "VIDEO/Y.mp4"), "video") << "the row after it";

    for (const char* name : {"X.MP4", "X.jpg"}) std::filesystem::rename(away + "/" + name, folders / name);
    AutoCopy();
    EXPECT_EQ(ReadTextFile(root + "VIDEO/X.MP4"), "0123456789");
    EXPECT_TRUE(Transfers().empty());
    EXPECT_TRUE(form->tmAutoCopy->Enabled());
}

// A row's write is asked for as soon as its copy has been made: the program's end, coming while the
// write waits (the Scheduler holds the file until the end has begun), makes it; the copy not yet
// made stays waiting.
TEST_F(TransferTest, TheWriteOfACopyMadeIsMadeWhenTheProgramEndsBeforeTheNextCopy) {
    WriteTextFile(folders / "Y.mp4", "video");
    QueueCopy(folders / "Y.mp4");
    WaitLongForTheScheduler();
    SqliteTestConnection scheduler(Database());
    scheduler.Exec("BEGIN IMMEDIATE");
    application.OnShutdown = [&scheduler] { scheduler.Exec("ROLLBACK"); };
    // The handler runs without settling, since the first row's write is blocked. Y.mp4 would be
    // copied only after that write, so the program ends between the two copies.
    form->tmAutoCopyTimer(form->tmAutoCopy);
    End();
    EXPECT_EQ(ReadTextFile(root + "VIDEO/X.MP4"), "0123456789");
    EXPECT_FALSE(std::filesystem::exists(root + "VIDEO/Y.mp4"));
    EXPECT_EQ(Sql("SELECT group_concat(file_name) FROM copy_queue"), "Y.mp4");
}

// A PSP goes first, then a memory stick a PSP prepared, in a card reader; the caption beside the
// queue names the device.
TEST_F(ScheduleDownloadTest, TheTransfersGoToAPspElseToAMemoryStick) {
    // Both the PSP folder and the index file mark a prepared stick. The plain disk has a VIDEO
    // folder instead, and that alone must not make it a target.
    const std::vector<std::string> stickLayout = {"PSP/", "MEMSTICK.IND"};
    const DriveRow stick{
        .bus = "usb", .vendor = "Generic ", .model = "Card Reader     ", .mountPoint = "a-stick", .files = stickLayout};
    const DriveRow psp{
        .bus = "usb", .vendor = "Sony    ", .model = "PSP             ", .mountPoint = "b-psp", .files = stickLayout};
    const DriveRow plain{
        .bus = "usb", .vendor = "Generic ", .model = "Flash Disk      ", .mountPoint = "c-plain", .files = {"VIDEO/"}};
    struct Case {
        const char* name;
        std::vector<DriveRow> rows;
        int chosen;  // the row that takes the transfers, -1 for none
        std::string device;
    };
    // In the second case the stick stands first in the table and its mount point sorts first, yet
    // the PSP is chosen, so the order of the drives does not decide.
    const Case cases[] = {
        {"a stick", {stick, plain}, 0, "PSP メモリースティック"},
        {"a stick and a PSP", {stick, psp}, 1, "PSP"},
        {"neither", {plain}, -1, ""},
    };
    for (const Case& c : cases) {
        ScratchFolder device;
        const DriveTableScope drives(device.path(), c.rows);
        // Each case replaces the drives, so the window must look for its device again before its
        // root and caption are compared.
        PostFormMessage(form, WM_DRIVES_CHANGED, 0, 0);
        QCoreApplication::processEvents();
        const std::string root = c.chosen < 0 ? "" : drives.MountPoint(static_cast<std::size_t>(c.chosen)) + "/";
        EXPECT_EQ(form->DeviceRoot(), W(root)) << c.name;
        EXPECT_EQ(form->lblCopyStatus->text().toStdString(), root.empty() ? "" : c.device + " (" + root + ")")
            << c.name;

        WriteTextFile(folders / "X.MP4", "0123456789");
        QueueCopy(folders / "X.MP4");
        AutoCopy();
        if (root.empty()) {
            EXPECT_EQ(Transfers(), Texts{"X.MP4 転送待ち"}) << c.name;
        } else {
            EXPECT_EQ(ReadTextFile(root + "VIDEO/X.MP4"), "0123456789") << c.name;
            EXPECT_TRUE(Transfers().empty()) << c.name;
        }
    }
}

// --- Re-entry -----------------------------------------------------------------------------------

TEST_F(ScheduleDownloadTest, ATickInsideTheTicksOwnBoxDoesNothing) {
    Queue("消えた", "http://www.youtube.com/watch?v=1", kMissingFormat);
    Queue("次", "http://www.youtube.com/watch?v=2");
    const TScheduleTableRow row = AddSchedule({});
    // While the box is open a search is queued and another tick is made. It must neither start the
    // search nor touch a video, and the video with the missing format is still in the queue.
    ExpectMessageBox(kMissingFormatText, "エラー", kErrorBox, platform::IDOK, [&] {
        form->EnqueueSchedule(row);
        Tick();
        EXPECT_TRUE(collectors->Runs().empty());
        EXPECT_TRUE(Tasks().empty());
        EXPECT_EQ(Queued().size(), 2u);
    });
    Tick();
    EXPECT_EQ(Queued(), Texts{"次"});
    // Queuing the search during the box does not bring it into the tick that is already under way;
    // the tick after it starts the search and takes the next video.
    EXPECT_TRUE(collectors->Runs().empty());
    Tick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return collectors->Runs().size() == 1; }, 30000)) << "the next tick ran it";
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Tasks().size(), 1u);
    WaitForTheRunToEnd();
}

TEST_F(ScheduleDownloadTest, RowsReloadedDuringTheTicksBoxLoseTheRightRow) {
    // The busy host keeps the first video in the queue, so the one with the missing format sits at
    // index 1 when the tick reaches it.
    OccupyHost("busy.example");
    Queue("混んだ", "http://busy.example/watch?v=1");
    Queue("消えた", "http://www.youtube.com/watch?v=2", kMissingFormat);
    Queue("次", "http://www.youtube.com/watch?v=3");
    ExpectMessageBox(kMissingFormatText, "エラー", kErrorBox, platform::IDOK, [this] {
        // Deleting the row in front moves the missing one from index 1 to 0. A tick that went on
        // by the remembered index would now remove "次".
        Sql("DELETE FROM download_queue WHERE title = '混んだ'");
        PostFormMessage(form, WM_DOWNLOAD_QUEUE_CHANGED, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(Queued(), (Texts{"消えた", "次"}));
    });
    Tick();
    EXPECT_EQ(Queued(), Texts{"次"});
    EXPECT_EQ(Sql("SELECT title FROM download_queue"), "次");
}

// A row's mark that the file refuses is shown once its write has failed, which ends the pass, and
// each pass marks the row anew. The refusal is shown once, as the pass comes again every 10 s; once
// a pass was written whole, the next refusal is shown again.
TEST_F(TransferTest, AMarkTheFileRefusesIsShownOnceUntilAPassIsWrittenAndEachPassMarksTheRowAnew) {
    AnswerFreeSpace(std::nullopt);
    SqliteTestConnection other(Database());
    other.Exec("BEGIN EXCLUSIVE");
    // The box belongs to the first pass, when one question about free space has been asked. The
    // second pass asks again but fails silently.
    ExpectMessageBox("転送キューの更新に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK,
                     [this] { EXPECT_EQ(asked.size(), 1u); });
    AutoCopy();
    AutoCopy();
    other.Exec("ROLLBACK");
    EXPECT_EQ(ExpectedMessageBoxesLeft(), 0);
    EXPECT_EQ(asked.size(), 2u) << "a pass each time";
    EXPECT_EQ(Stored(), "0|") << "nothing of the refused marks";
    // The third pass is written, so the mark finally appears in the file, and the refusal of the
    // fourth is shown anew.
    AutoCopy();
    EXPECT_EQ(Stored(), "1|転送先の空き容量を取得できません。");

    other.Exec("BEGIN EXCLUSIVE");
    ExpectMessageBox("転送キューの更新に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    AutoCopy();
    other.Exec("ROLLBACK");
    EXPECT_EQ(asked.size(), 4u);
}

// A pass makes its rows' writes one after the other, each once the one before it has been written:
// the first the file refuses ends the pass, as a write that raised did, and the rows after it are
// left as they are; the pass's box shows with the timer still off. So for the pass with a device,
// which marks the rows it cannot copy, and for the pass without, which clears every mark.
TEST_F(TransferTest, APassEndsAtItsFirstRefusedWriteAndItsBoxHoldsTheTimer) {
    for (const char* name : {"b.mp4", "c.mp4"}) {
        WriteTextFile(folders / name, "video");
        QueueCopy(folders / name);
    }
    // The third row already carries an error, which tells a row that was not reached from one that
    // was marked again.
    Sql("UPDATE copy_queue SET status = 1, message = '転送エラー' WHERE file_name = 'c.mp4'");
    Sql("CREATE TRIGGER refuse BEFORE UPDATE ON copy_queue WHEN old.file_name = 'b.mp4' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    form->ReloadCopyQueue();
    SettleWrites();
    AnswerFreeSpace(std::nullopt);
    const auto whileShown = [this] {
        EXPECT_FALSE(form->tmAutoCopy->Enabled());
        // A pass started inside the box must do nothing. Otherwise the list of questions would be
        // longer than the two for X.MP4 and b.mp4.
        AutoCopy();
    };
    ExpectMessageBox("転送キューの更新に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK, whileShown);
    AutoCopy();
    EXPECT_EQ(Sql("SELECT file_name, status, message FROM copy_queue"),
              "X.MP4|1|転送先の空き容量を取得できません。\nb.mp4|0|\nc.mp4|1|転送エラー");
    EXPECT_EQ(asked.size(), 2u) << "the row after the refused one is not taken";
    EXPECT_EQ(Transfers(), (Texts{"X.MP4 転送先の空き容量を取得できません。", "b.mp4 転送待ち", "c.mp4 転送エラー"}));
    EXPECT_TRUE(form->tmAutoCopy->Enabled());

    drives.reset();
    PostFormMessage(form, WM_DRIVES_CHANGED, 0, 0);
    QCoreApplication::processEvents();
    // A pass written whole, so that the next refusal is shown again.
    Sql("DROP TRIGGER refuse");
    AutoCopy();
    // Now all three rows carry an error, and the pass without a device clears them in order: X.MP4
    // is reset, b.mp4 is refused by the trigger and c.mp4 keeps its mark because the pass ended
    // before it.
    Sql("UPDATE copy_queue SET status = 1, message = '転送エラー'");
    Sql("CREATE TRIGGER refuse BEFORE UPDATE ON copy_queue WHEN old.file_name = 'b.mp4' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    form->ReloadCopyQueue();
    SettleWrites();
    ExpectMessageBox("転送キューの更新に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK, whileShown);
    AutoCopy();
    EXPECT_EQ(Sql("SELECT file_name, status, message FROM copy_queue"),
              "X.MP4|0|\nb.mp4|1|転送エラー\nc.mp4|1|転送エラー");
    EXPECT_EQ(Transfers(), (Texts{"X.MP4 転送待ち", "b.mp4 転送エラー", "c.mp4 転送エラー"}));
    EXPECT_TRUE(form->tmAutoCopy->Enabled());
}

// --- Companion files ----------------------------------------------------------------------------

TEST(CompanionFilesTest, AreTheFilesOfTheBaseNameTakenLiterallyWithAnyExtension) {
    ScratchFolder folder;
    for (const char* name : {"clip.mp4", "clip.jpg", "clip", "clip.part2.mp4", "clipper.mp4", "Clip.jpg", "a*b.mp4",
                             "a*b.jpg", "axb.jpg", "a?.mp4", "ab.mp4"}) {
        WriteTextFile(folder / name, name);
    }
    const auto companions = [&folder](const std::string& name) {
        // The entry "kept" shows that the found files are appended and that earlier content stays.
        std::vector<std::wstring> files{L"kept"};
        TScheduleDownloadForm::ListCompanionFiles(W(folder / name), files);
        Texts names;
        for (const std::wstring& file : files) names.push_back(platform::WideToUtf8(ExtractFileNameW(file)));
        // A folder is read in no fixed order, so the names are sorted behind the first entry.
        std::sort(names.begin() + 1, names.end());
        return names;
    };
    // The base name must be followed by a dot or by nothing: "clip.part2.mp4" belongs,
    // "clipper.mp4" does not, and neither does "Clip.jpg" with its capital. "*" and "?" are
    // ordinary characters, so "a*b" does not bring in "axb".
    EXPECT_EQ(companions("clip.mp4"), (Texts{"kept", "clip", "clip.jpg", "clip.mp4", "clip.part2.mp4"}));
    EXPECT_EQ(companions("a*b.mp4"), (Texts{"kept", "a*b.jpg", "a*b.mp4"}));
    EXPECT_EQ(companions("a?.mp4"), (Texts{"kept", "a?.mp4"}));
    EXPECT_EQ(companions("gone.mp4"), Texts{"kept"});
    std::vector<std::wstring> files;
    TScheduleDownloadForm::ListCompanionFiles(W(folder / "clip.mp4"), files);
    EXPECT_EQ(ExtractFilePathW(files.at(0)), W(folder.path() + "/")) << "folder and name";
}

// --- The real collectors ------------------------------------------------------------------------

TEST_F(ScheduleDownloadTest, TheRealCollectorsQueueWhatTheirSitesList) {
    // The scripted collectors are taken away first, so that the window uses the real ones. The
    // routes then send the sites' host names to the local server.
    collectors.reset();
    FreshCookieStore cookies;
    FixtureWebServer web;
    HostOverrideScope routes(web.Routes());
    web.Script("www.nicovideo.jp", "/search/harbor",
               FixtureAnswer::Text(ReadFixture("collector/nico/results-col1.html")));
    web.Script("www.youtube.com", "/music", FixtureAnswer::Text(ReadFixture("collector/youtube/browse-music.html")));
    Start(AddSchedule({.command = NicoSearch(L"harbor", L"Keyword"), .maxCount = 3}));
    WaitForTheRunToEnd();
    Start(AddSchedule({.command = YoutubeCategory(L"音楽")}));
    WaitForTheRunToEnd();
    EXPECT_EQ(Sql("SELECT url FROM download_queue"),
              "http://www.nicovideo.jp/watch/sm101\nhttp://www.nicovideo.jp/watch/sm102\n"
              "http://www.nicovideo.jp/watch/sm105\nhttp://www.youtube.com/watch?v=Music000001\n"
              "http://www.youtube.com/watch?v=Music000002");
    EXPECT_EQ(Sql("SELECT title, duration FROM download_queue WHERE id = 1"), "港の朝|12:34");
    // One request means that no second results page was fetched: the maximum of 3 was reached on
    // the first.
    EXPECT_EQ(web.Requests("/search/harbor").size(), 1u) << "stopped at the fourth video";
}

}  // namespace
