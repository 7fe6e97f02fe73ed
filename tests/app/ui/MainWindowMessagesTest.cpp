/*
 * Drives the program's main window through its message channel, as another program would, and
 * checks what reaches its windows, its task list and its SQLite files. The fixture creates the
 * windows over new databases; a test adds rows through its own connections, sends a request from a
 * Sender thread while the test thread runs the event loop, and then reads the answer, the listed
 * rows and the recordings. Writes can finish after the answer, so SettleWrites comes between a
 * request and a check of what it wrote. A message box has to be announced with ExpectMessageBox
 * before the step that raises it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <QApplication>
#include <QTest>

#include "app/schedule/LiveScheduleDB.h"
#include "app/schedule/ScheduleDB.h"
#include "app/ui/FormMain.h"
#include "app/ui/FormTranscoding.h"
#include "app/ui/ProgramEntry.h"
#include "app/ui/collector/FormMovieCollector.h"
#include "app/ui/collector/FormScheduleDownload.h"
#include "app/ui/controls/KxPaintButton.h"
#include "app/ui/schedule/FormReservation.h"
#include "common/CopyDataRequest.h"
#include "common/SettingsFolder.h"
#include "common/WindowMessageNames.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Timer.h"
#include "platform/ipc/WindowChannel.h"
#include "platform/ipc/WindowChannelClient.h"
#include "platform/text/Encoding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/ParamStr.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FreshRegistry.h"
#include "tests/support/HostOverrideScope.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedCollectors.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

// The box for a request whose size field is not 12.
constexpr const char* kVersionText =
    "スケジューラーのバージョンが違います。\norbitClipが正しくインストールされていません。\n再インストールして下さい。";
// The box for a request whose size is right but whose id has no row.
constexpr const char* kNoDataText = "データベースからデータを取得できません。";
constexpr unsigned kErrorBox = platform::MB_OK | platform::MB_ICONERROR;

// Null when no channel of the main window can be opened, as after the window has closed; callers
// check for it.
std::unique_ptr<platform::WindowChannelClient> FindMainWindow() {
    return platform::WindowChannelClient::Find(windowmessages::kMainWindowClass, windowmessages::kMainWindowCaption);
}

// A connection of another program to the main window, used on a thread of its own while the test
// runs the event loop, as the Scheduler's sending thread waits for the main window.
class Sender {
public:
    explicit Sender(std::function<void(platform::WindowChannelClient&)> body)
        : thread_([this, body = std::move(body)] {
              // The body is skipped when there is no window, but done_ is set either way, so
              // Finish does not sit out its time limit. The client is gone before done_ is set.
              if (const auto window = FindMainWindow()) body(*window);
              done_ = true;
          }) {}
    // A std::thread destroyed while joinable ends the process, so the destructor finishes too. A
    // Sender that merely leaves its scope therefore still runs the event loop until its body is
    // done.
    ~Sender() { Finish(); }
    // The thread holds this object's address, so the object has to stay where it is. Deleting the
    // copies rules out moves as well.
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Runs the event loop until the body returned.
    void Finish() {
        // Makes a second call harmless: the destructor calls Finish again after a test has done
        // so.
        if (!thread_.joinable()) return;
        // Joining straight away would deadlock: the body waits for an answer that the window gives
        // from this thread's event loop.
        EXPECT_TRUE(QTest::qWaitFor([this] { return done_.load(); }, 60000));
        thread_.join();
    }

private:
    // Declared before thread_, because members are initialised in this order and the thread may
    // set the flag as soon as it starts.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The program's windows as the entry makes them, serving their channel; the databases are real
// files in the test's settings folder, written through a connection of the test's own as the
// Scheduler writes them.
class MainWindowMessagesTest : public testing::Test {
protected:
    MainWindowMessagesTest() {
        const std::wstring folder = GetSettingsFolder().Text();
        for (const wchar_t* file : {L"Downloads.db", L"Schedules.db", L"LiveSchedules.db"}) {
            // Has to happen before the windows open the databases. Starting from no file is also
            // what makes the ids count from 1. A file that does not exist is no error here.
            std::filesystem::remove(platform::WideToUtf8(folder + file));
        }
        // Set before the windows are made, so that their creation sees these arguments and not the
        // test runner's.
        platform::SetCommandLineForTesting({"orbitClip3", "/nosplash"});
        CreateProgramWindows(application);
        TranscodingForm->tmTick->SetEnabled(false);  // recordings are added, never started
        MainForm->ServeWindowChannel();
        // The window's writer has made the new files' tables before the test's own connections come.
        SettleWrites();
        schedules.Open(folder + L"Schedules.db");
        reservations.Open(folder + L"LiveSchedules.db");
        // The favourite searches asked for keep waiting.
        ScheduleDownloadForm->tmTick->SetInterval(0);
        SettleWrites();
    }
    // The check is here and not in the constructor because ASSERT macros need a function returning
    // void. A fatal failure in SetUp also keeps the test's body from running.
    void SetUp() override {
        ASSERT_NE(FindMainWindow(), nullptr)
            << "the main window's channel cannot be opened; is the socket path too long? "
            << platform::WindowChannelPath(windowmessages::kMainWindowClass, windowmessages::kMainWindowCaption)
                   .value_or("(no path: no runtime folder, or longer than a socket address holds)");
    }
    ~MainWindowMessagesTest() override {
        // Runs in the destructor's body, while the registry, the host overrides and the scripted
        // collectors still exist; members are destroyed only afterwards.
        application.Shutdown();
        platform::SetCommandLineForTesting({});
    }

    // The title and URL of every recording the task list holds.
    static std::vector<std::string> Recordings() {
        std::vector<std::string> recordings;
        for (const auto& task : TranscodingForm->GetTaskManager().Tasks) {
            // Other tasks in the list are passed over, so an empty result means no live recording,
            // not an empty task list.
            if (task->Request.LiveRecording) {
                recordings.push_back(platform::WideToUtf8(task->Request.Title) + " " + task->Request.Url);
            }
        }
        return recordings;
    }
    // Title and URL of the row that AddReservation writes, joined by a blank as Recordings does.
    // Comparing with this one-element list also proves that the reservation was not recorded
    // twice.
    static inline const std::vector<std::string> kRecorded{"夜の生放送 http://live.nicovideo.jp/watch/lv100"};

    // The main window's answer; nullopt when it did not answer.
    static std::optional<std::int64_t> SendCopyData(std::uint64_t kind, const std::string& data) {
        // Written on the sender's thread and read on this one without a lock, which works because
        // Finish joins the thread first. Leaving the join to the destructor could return the
        // answer before it was set.
        std::optional<std::int64_t> answer;
        Sender sender([&](platform::WindowChannelClient& window) { answer = window.SendCopyData(kind, data); });
        sender.Finish();
        return answer;
    }
    static std::optional<std::int64_t> SendRequest(std::uint64_t kind, std::int64_t id) {
        // 12 is the only size the window accepts: four bytes of size and eight of id, low byte
        // first. Id 5 begins 0C 00 00 00 05 00 00 00.
        return SendCopyData(kind, EncodeCopyDataRequest({12, id}));
    }
    // Posts the message; the answer to a request of no kind that follows on the same connection
    // shows that the window has handled it.
    static void Post(const std::string& name) {
        // The sender leaves its scope at once, and its destructor runs the event loop, so Post
        // returns only when the body has ended.
        Sender sender([&](platform::WindowChannelClient& window) {
            window.PostMessage(name, 0, 0);
            window.SendCopyData(3, "");
        });
    }

    // A disabled favourite search, listed by the favourite-search window.
    std::int64_t AddSchedule() {
        TScheduleTableRow row;
        row.name = L"月曜の猫";
        row.week_flag = L"0100000";
        schedules.AddSchedule(row);
        // The row is written in the background; without this wait the select below could miss it.
        schedules.WaitForWrites();
        std::vector<TScheduleTableRow> rows;
        schedules.SelectSchedules(&rows);
        // The window does not watch the test's connection, so it is told to read the table again
        // before NextRuns looks at it.
        ScheduleDownloadForm->ReloadSchedules();
        // Takes the last row selected as the one just added.
        return rows.back().id;
    }
    // The favourite-search window's "次回実行" of each listed schedule: "実行待機中" once queued.
    static std::vector<std::string> NextRuns() {
        std::vector<std::string> texts;
        QAbstractItemModel* model = ScheduleDownloadForm->vstSchedules->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.push_back(model->data(model->index(row, 1), Qt::DisplayRole).toString().toStdString());
        }
        return texts;
    }
    // Writes the row whose title and URL kRecorded expects; only the format is left to the caller.
    std::int64_t AddReservation(const std::wstring& format) {
        TLiveScheduleDBRow row;
        row.title = L"夜の生放送";
        row.url = "http://live.nicovideo.jp/watch/lv100";
        // A date counts whole days and a time is a fraction of a day, so 21:00 adds 0.875 to 2
        // February 2015.
        row.datetime = EncodeDate(2015, 2, 2) + EncodeTime(21, 0, 0, 0);
        row.format_name = format;
        reservations.Add(row);
        reservations.WaitForWrites();
        std::vector<TLiveScheduleDBRow> rows;
        reservations.SelectAll(&rows);
        return rows.back().id;
    }
    // Asks the database through the test's own connection, so it tells what is stored and not what
    // a window lists.
    bool ReservationExists(std::int64_t id) {
        TLiveScheduleDBRow row;
        return reservations.SelectById(id, &row);
    }

    // The order of these members matters: the lock wait, registry, hosts and collectors are set up
    // before the application and outlive it. The short lock wait lets a write blocked by another
    // connection fail within a test.
    BriefSqliteLockWait briefLockWait;
    FreshRegistry registry;
    HostOverrideScope noHosts{{}};
    ScriptedCollectors collectors;
    TGuiApplication application;
    TScheduleDB schedules;
    TLiveScheduleDB reservations;
};

TEST_F(MainWindowMessagesTest, ARunRequestQueuesTheFavouriteSearchOfAnExistingRow) {
    // A first row that is not asked for: it has to stay at "なし", which shows that the id picks the
    // row.
    AddSchedule();
    const std::int64_t id = AddSchedule();
    EXPECT_EQ(SendRequest(kCopyDataRunSchedule, id), 1);
    EXPECT_EQ(NextRuns(), (std::vector<std::string>{"なし", "実行待機中"}));

    ExpectMessageBox(kNoDataText, "orbitClip3", kErrorBox, platform::IDOK);
    // No row has id 99, so the request is answered 0 and the queue stays as it was.
    EXPECT_EQ(SendRequest(kCopyDataRunSchedule, 99), 0);
    EXPECT_EQ(NextRuns(), (std::vector<std::string>{"なし", "実行待機中"}));
}

TEST_F(MainWindowMessagesTest, TheRecordIsReadFromTheBytesThatArrivedAndItsSizeFieldIsChecked) {
    struct Case {
        // A function, because the id is known only once the loop has added the case's schedule.
        std::function<std::string(std::int64_t id)> bytes;
        const char* box;  // nullptr: carried out
    };
    // Sizes 13 and 11 lie on either side of the accepted 12. The later cases cut or lengthen the
    // bytes themselves: missing bytes count as 0 and extra ones are ignored, so only the size
    // field decides whether the record is refused.
    const Case cases[] = {
        {[](std::int64_t id) {
             return EncodeCopyDataRequest({13, id});
         },
         kVersionText},
        {[](std::int64_t id) {
             return EncodeCopyDataRequest({11, id});
         },
         kVersionText},
        // A short record: the id's missing high bytes read as 0.
        {[](std::int64_t id) {
             return EncodeCopyDataRequest({12, id}).substr(0, 8);
         },
         nullptr},
        {[](std::int64_t id) {
             return EncodeCopyDataRequest({12, id}) + "more";
         },
         nullptr},
        // The size's missing last byte reads as 0, so the size is 12, and the id is 0.
        {[](std::int64_t) { return std::string("\x0C\x00\x00", 3); }, kNoDataText},
        {[](std::int64_t) { return std::string(); }, kVersionText},
    };
    for (const Case& c : cases) {
        // A schedule of its own, whose row shows whether the request queued it.
        const std::int64_t id = AddSchedule();
        const std::string bytes = c.bytes(id);
        if (c.box) ExpectMessageBox(c.box, "orbitClip3", kErrorBox, platform::IDOK);
        // A box goes with answer 0, no box with 1. The byte count in the message helps to tell
        // which case failed.
        EXPECT_EQ(SendCopyData(kCopyDataRunSchedule, bytes), c.box ? 0 : 1) << bytes.size();
        EXPECT_EQ(NextRuns().back(), c.box ? "なし" : "実行待機中") << bytes.size();
    }
    // The size check comes before the row is looked for, for both kinds.
    ExpectMessageBox(kVersionText, "orbitClip3", kErrorBox, platform::IDOK);
    EXPECT_EQ(SendCopyData(kCopyDataRecordLive, ""), 0);
}

TEST_F(MainWindowMessagesTest, EightBytesOfTheSizeAndALowIdAreCarriedOut) {
    std::int64_t id = 0;
    // In a new file the fifth row gets id 5, the value written into the bytes below.
    for (int i = 0; i < 5; ++i) id = AddSchedule();
    ASSERT_EQ(id, 5);
    // The length is given because the text contains zero bytes; without it the string would end
    // after 0C. The first four bytes are the size 12, the next four the low half of the id, and
    // the absent high half reads as 0, which gives 5.
    EXPECT_EQ(SendCopyData(kCopyDataRunSchedule, std::string("\x0C\x00\x00\x00\x05\x00\x00\x00", 8)), 1);
    EXPECT_EQ(NextRuns(), (std::vector<std::string>{"なし", "なし", "なし", "なし", "実行待機中"}));
}

TEST_F(MainWindowMessagesTest, ARecordRequestDeletesTheReservationBeforeItIsRecordedAndFiresOnce) {
    const std::int64_t id = AddReservation(L"ダウンロードのみ");
    // Opened before the request, so that the window has a listed row which the request must
    // remove.
    MainForm->pbtnReservationClick(nullptr);
    auto* window = MainForm->findChild<TReservationForm*>("ReservationForm");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->ReservationRows().size(), 1u);
    EXPECT_EQ(window->ReservationRows()[0].id, id);
    EXPECT_EQ(window->vstSchedules->RootNodeCount(), 1u);
    // The 1 says only that the request was taken. The delete and the recording that depends on it
    // are complete after SettleWrites.
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 1);
    SettleWrites();
    EXPECT_FALSE(ReservationExists(id));
    EXPECT_TRUE(window->ReservationRows().empty());
    EXPECT_EQ(window->vstSchedules->RootNodeCount(), 0u);
    EXPECT_EQ(Recordings(), kRecorded);

    ExpectMessageBox(kNoDataText, "orbitClip3", kErrorBox, platform::IDOK);
    // The same id again finds no row, so there is a box, an answer of 0 and no second recording.
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 0);
    EXPECT_EQ(Recordings(), kRecorded);
}

TEST_F(MainWindowMessagesTest, WithoutAReservationWindowNothingIsRefreshed) {
    // No reservation window has been opened here, so the request has to delete and record without
    // one to refresh.
    const std::int64_t id = AddReservation(L"ダウンロードのみ");
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 1);
    SettleWrites();
    EXPECT_EQ(Recordings(), kRecorded);
}

// The request is taken; the recording waits for the row's delete, which fails.
TEST_F(MainWindowMessagesTest, AReservationThatCannotBeDeletedIsKeptAndNotRecorded) {
    MainForm->pbtnReservationClick(nullptr);
    const std::int64_t id = AddReservation(L"ダウンロードのみ");
    SqliteTestConnection other(platform::WideToUtf8(GetSettingsFolder().Text() + L"LiveSchedules.db"));
    // Takes SQLite's write lock at once but still lets others read. The main window can therefore
    // find the row and answer 1, while its delete cannot be written.
    other.Exec("BEGIN IMMEDIATE");
    ExpectMessageBox("予約録画データの削除に失敗しました。", "orbitClip3", kErrorBox, platform::IDOK);
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 1);
    SettleWrites();
    // Releases the lock without having changed anything, so the second request meets the same row.
    other.Exec("ROLLBACK");
    EXPECT_TRUE(ReservationExists(id));
    EXPECT_TRUE(Recordings().empty());

    // The Scheduler asks again on its next tick, and this time it is taken.
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 1);
    SettleWrites();
    EXPECT_FALSE(ReservationExists(id));
    EXPECT_EQ(Recordings(), kRecorded);
}

// The main window's writes wait for another connection's lock for as long as the test takes.
class LongLockWaitTest : public MainWindowMessagesTest {
protected:
    LongLockWaitTest() {
        // The base class has already opened both databases with the short wait, so they are opened
        // again below to take on this one: 600000 ms, ten minutes.
        TSqliteConnection::SetBusyTimeoutForTesting(600000);
        MainForm->GetScheduleDB()->Open(GetSettingsFolder().Text() + L"Schedules.db");
        MainForm->GetLiveScheduleDB()->Open(GetSettingsFolder().Text() + L"LiveSchedules.db");
        SettleWrites();
    }
    static std::string File(const wchar_t* name) { return platform::WideToUtf8(GetSettingsFolder().Text() + name); }
};

// While the reservation's delete waits for the other program's write, the Scheduler's next tick
// asks again: the request is taken once, and recorded once the row is gone.
TEST_F(LongLockWaitTest, ARequestRepeatedWhileTheDeleteIsWrittenRecordsOnce) {
    const std::int64_t id = AddReservation(L"ダウンロードのみ");
    SqliteTestConnection other(platform::WideToUtf8(GetSettingsFolder().Text() + L"LiveSchedules.db"));
    other.Exec("BEGIN IMMEDIATE");
    // Answered while the lock is still held, so the answer does not wait for the delete.
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 1);
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 1) << "taken already";
    // Gives a recording that was queued too early the chance to appear before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Recordings().empty()) << "not before the row is gone";
    // Lets the waiting delete through, and with it the one recording that both requests asked for.
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_EQ(Recordings(), kRecorded);
    EXPECT_FALSE(ReservationExists(id));
}

// The Scheduler asks for a search that the user has just deleted here, while the delete waits for
// the other program's write: the row is looked for once the delete is written, and is missing.
TEST_F(LongLockWaitTest, ARequestForASearchDeletedHereMeanwhileFindsItGone) {
    const std::int64_t id = AddSchedule();
    SettleWrites();
    SqliteTestConnection other(File(L"Schedules.db"));
    other.Exec("BEGIN IMMEDIATE");
    TVirtualList* list = ScheduleDownloadForm->vstSchedules;
    // The menu handler works on the selection, so the only row is selected first.
    list->SetSelected(list->GetFirst(), true);
    ScheduleDownloadForm->miDeleteScheduleClick(ScheduleDownloadForm->miDeleteSchedule);
    EXPECT_EQ(SendRequest(kCopyDataRunSchedule, id), 1) << "taken; the row is read once the delete is written";
    // Announced only now because the box comes after the delete, which cannot be written before
    // the ROLLBACK below.
    ExpectMessageBox(kNoDataText, "orbitClip3", kErrorBox, platform::IDOK);
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_TRUE(NextRuns().empty());
}

// The same for a reservation deleted in the reservation window: nothing is recorded.
TEST_F(LongLockWaitTest, ARequestForAReservationDeletedHereMeanwhileRecordsNothing) {
    const std::int64_t id = AddReservation(L"ダウンロードのみ");
    MainForm->pbtnReservationClick(nullptr);
    auto* window = MainForm->findChild<TReservationForm*>("ReservationForm");
    ASSERT_NE(window, nullptr);
    SettleWrites();
    SqliteTestConnection other(File(L"LiveSchedules.db"));
    other.Exec("BEGIN IMMEDIATE");
    window->vstSchedules->SetSelected(window->vstSchedules->GetFirst(), true);
    // Starts the user's delete, which stays blocked by the lock, so the request below arrives
    // while the row is still in the file.
    window->miDeleteLiveSchedule->trigger();
    EXPECT_EQ(SendRequest(kCopyDataRecordLive, id), 1);
    ExpectMessageBox(kNoDataText, "orbitClip3", kErrorBox, platform::IDOK);
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_FALSE(ReservationExists(id));
    // The request was answered 1, yet it records nothing, because its row is gone by the time it
    // is looked for.
    EXPECT_TRUE(Recordings().empty());
    EXPECT_TRUE(window->ReservationRows().empty());
}

TEST_F(MainWindowMessagesTest, OtherKindsAreAnswered0AndChangeNothing) {
    const std::int64_t id = AddReservation(L"ダウンロードのみ");
    // 0x100000002 has 2 in its low 32 bits, so a kind cut down to 32 bits would pass for 2. The
    // whole value has to be compared.
    for (const std::uint64_t kind : {0ull, 3ull, 0x100000002ull}) {
        EXPECT_EQ(SendRequest(kind, id), 0) << kind;
    }
    EXPECT_TRUE(ReservationExists(id));
    EXPECT_TRUE(Recordings().empty());
}

TEST_F(MainWindowMessagesTest, WhileARequestsBoxIsOpenAnotherConnectionIsServed) {
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    MainForm->showMinimized();
    QCoreApplication::processEvents();
    bool activated = false;
    // The function runs while the box is open, that is, while the first request is still
    // unanswered. The second connection has to be served by the event loop running inside that
    // request.
    ExpectMessageBox(kNoDataText, "orbitClip3", kErrorBox, platform::IDOK, [&] {
        Sender other([](platform::WindowChannelClient& window) { window.Activate(); });
        other.Finish();
        // The sender does not wait for an answer to Activate, so the restored window is polled
        // for, up to 30 s.
        activated = QTest::qWaitFor([] { return !MainForm->isMinimized(); }, 30000);
    });
    EXPECT_EQ(SendRequest(kCopyDataRunSchedule, 99), 0);
    EXPECT_TRUE(activated);
}

TEST_F(MainWindowMessagesTest, AnActivationShowsAMinimisedMainWindowAndLeavesAHiddenOneHidden) {
    // The window has not been shown yet. The request of kind 3 after the activation is answered
    // only once the activation was handled, so the check below does not come too early.
    Sender early([](platform::WindowChannelClient& window) {
        window.Activate();
        window.SendCopyData(3, "");
    });
    early.Finish();
    EXPECT_FALSE(MainForm->isVisible());

    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    MainForm->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(MainForm->isMinimized());
    Sender second([](platform::WindowChannelClient& window) {
        window.Activate();
        window.SendCopyData(3, "");
    });
    second.Finish();
    EXPECT_FALSE(MainForm->isMinimized());
    EXPECT_TRUE(MainForm->isVisible());
    // The window system reports the active window later, so this waits for it instead of asking
    // once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(MainForm));
}

TEST_F(MainWindowMessagesTest, PostedNamesReachTheirWindows) {
    const std::string database = platform::WideToUtf8(GetSettingsFolder().Text() + L"Schedules.db");
    const std::string insert = "INSERT INTO schedules (name, enabled) VALUES ('夜の犬', 0)";
    // Written past the program's own connections, so the window can learn of the row only from the
    // posted name.
    SqliteCli(database, insert);
    Post(windowmessages::kScheduleUpdated);
    SettleWrites();
    EXPECT_EQ(NextRuns(), std::vector<std::string>{"なし"}) << "the row written by the other program is listed";

    // While the main window does not count as initialised, the same message must be ignored: the
    // file then holds two rows but the list still one.
    MainForm->SetInitialisedForTesting(false);
    SqliteCli(database, insert);
    Post(windowmessages::kScheduleUpdated);
    QCoreApplication::processEvents();
    EXPECT_EQ(NextRuns().size(), 1u);
    MainForm->SetInitialisedForTesting(true);

    Post(windowmessages::kOpenSchedule);
    EXPECT_EQ(MainForm->ActiveTab(), 4);
    EXPECT_TRUE(MovieCollectorForm->pbtnSchedule->Down()) << "the fourth page";
    EXPECT_EQ(ScheduleDownloadForm->parentWidget(), MovieCollectorForm->pnlScheduleDockSite);
    // The main window is not shown in this test, so isVisible would be false for its children.
    // isVisibleTo asks whether the panel would appear if the main window did.
    EXPECT_TRUE(MovieCollectorForm->pnlScheduleDockSite->isVisibleTo(MainForm));
    EXPECT_TRUE(MovieCollectorForm->vstMovieList->isHidden());

    Post(windowmessages::kOpenReservationForm);
    // The second message has to find the window that the first one opened, not make another.
    Post(windowmessages::kOpenReservationForm);
    const QList<QWidget*> windows = MainForm->findChildren<QWidget*>("ReservationForm");
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());

    // A name the window does not know leaves the active tab as it was.
    Post("orbitClip3_Unknown");
    QCoreApplication::processEvents();
    EXPECT_EQ(MainForm->ActiveTab(), 4);
}

TEST_F(MainWindowMessagesTest, AChangeOfTheDrivesReachesOnlyTheFavouriteSearchWindow) {
    ScratchFolder scratch;
    {
        // While this scope lasts, the program sees a single USB drive. Its folder and file are
        // what make the favourite-search window take it as a device.
        const DriveTableScope drives(scratch.path(), {{.bus = "usb",
                                                       .vendor = "Sony    ",
                                                       .model = "PSP             ",
                                                       .mountPoint = "psp",
                                                       .files = {"PSP/", "MEMSTICK.IND"}}});
        MainForm->WMDeviceChange();
        EXPECT_EQ(ScheduleDownloadForm->DeviceRoot(), L"") << "posted, not handled yet";
        QCoreApplication::processEvents();
        EXPECT_EQ(ScheduleDownloadForm->DeviceRoot(), platform::Utf8ToWide(drives.MountPoint(0) + "/"));
    }
    // The drive table went with the scope above, so this change finds no drive and the root has to
    // become empty again.
    MainForm->WMDeviceChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(ScheduleDownloadForm->DeviceRoot(), L"");
}

TEST_F(MainWindowMessagesTest, TheChannelClosesWhenTheCloseIsAllowed) {
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    // Shows that the channel was open until now, so that the null below is the work of the close.
    ASSERT_NE(FindMainWindow(), nullptr);
    // Qt delivers the close event within this call, so the channel can be checked without running
    // the event loop.
    MainForm->close();
    EXPECT_EQ(FindMainWindow(), nullptr);
}

}  // namespace
