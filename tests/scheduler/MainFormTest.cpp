/*
 * Builds the Scheduler's form inside the test process, with a fresh settings folder, a clock set
 * by hand and scripted message boxes, and checks what reaches the schedule database, a fake main
 * window and the tray icon. A test adds a schedule through a second connection, sets the time and
 * calls the timer's handler directly. The tick's database write finishes later, so tests first
 * wait for it, then drain CheckSynchronize, and only then look at the posted messages.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtTest/QTest>
#include <atomic>
#include <filesystem>

#include "common/SettingsFolder.h"
#include "common/TimeConversion.h"
#include "platform/debug/DebugTrace.h"
#include "platform/gui/GuiApplication.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "platform/ui/MessageBox.h"
#include "platform/vcl/PathUtils.h"
#include "scheduler/MainForm.h"
#include "scheduler/SchedulerEntry.h"
#include "tests/scheduler/MondaySearch.h"
#include "tests/support/AdoptedProcesses.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/SqliteTestConnection.h"

using scheduler::MainForm;
using namespace std::chrono_literals;

namespace {

// The settings folder of a fresh user, and a clock the test sets.
class SchedulerStartTest : public testing::Test {
protected:
    std::string SettingsFile(const std::string& name) {
        return platform::WideToUtf8(GetSettingsFolder().Text()) + name;
    }
    void SetNow(TDateTime local) { clock.local = DateTimeToSystemTime(local); }

    BriefSqliteLockWait briefLockWait;
    ScratchFolder data;
    // Has to stay below data, whose path it takes, since members are built in the order of their
    // declaration.
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    ManualClock clock;
};

TEST_F(SchedulerStartTest, AScheduleDatabaseThatIsNoDatabaseIsShownAndTheProgramEndsWith0) {
    ASSERT_TRUE(ForceDirectories(AnsiString(SettingsFile(""))));
    // The file exists and has a plausible size but lacks SQLite's header, so it is the content
    // that is refused.
    WriteTextFile(SettingsFile("Schedules.db"), std::string(4096, 'x'));
    ExpectMessageBox("スケジュールデータの初期化に失敗しました。", "orbitClip3 スケジューラー",
                     platform::MB_OK | platform::MB_ICONERROR, platform::IDOK);
    EXPECT_EQ(RunScheduler(), 0);
    EXPECT_EQ(MainForm, nullptr);
}

// The form as the program makes it, with a second connection to its schedule database.
class SchedulerFormTest : public SchedulerStartTest {
protected:
    SchedulerFormTest() {
        // Set before SetUp makes the form, because the tray icon's tip is expected to be this
        // title.
        application.Title = "orbitClip3 スケジューラー";
        application.ShowMainForm = false;
    }
    void SetUp() override {
        application.CreateForm(MainForm);
        ASSERT_NE(MainForm, nullptr);
        // Its tables are made before a test takes the file's lock.
        MainForm->WaitForWrites();
        scheduleDB.Open(GetSettingsFolder().Text() + L"Schedules.db");
    }

    std::int64_t NextExecutionMs(std::int64_t id) {
        TScheduleTableRow row;
        EXPECT_TRUE(scheduleDB.SelectSchedule(id, &row));
        // Moments are compared in whole milliseconds: a TDateTime is a fraction of a day, and two
        // ways of computing the same moment can differ in the last bits.
        return DateTimeToMilliseconds(row.next_execution);
    }
    // The timer's tick, run at once.
    void Tick() { MainForm->tmTick->OnTimer(MainForm->tmTick); }

    TGuiApplication application;
    TScheduleDB scheduleDB;
};

// Gives the hex text that the started program writes for a request: four fixed bytes, then the id
// with its lowest byte first. Id 258 (0x0102) ends in 0201000000000000.
std::string RequestHex(std::int64_t id) {
    char hex[17];
    std::string text = "0c000000";
    for (int i = 0; i < 8; ++i) {
        std::snprintf(hex, sizeof hex, "%02x",
                      static_cast<unsigned>((static_cast<std::uint64_t>(id) >> (8 * i)) & 0xFF));
        text += hex;
    }
    return text;
}

TEST_F(SchedulerFormTest, TheFormStaysHiddenWithItsTickItsMenuAndItsIcon) {
    EXPECT_EQ(MainForm->objectName(), "MainForm");
    EXPECT_EQ(MainForm->Caption(), "orbitClip3 Scheduler");
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_EQ(MainForm->tmTick->Interval(), 30000);
    EXPECT_TRUE(MainForm->tmTick->Enabled());
    EXPECT_TRUE(std::filesystem::exists(SettingsFile("LiveSchedules.db")));
    auto* tray = MainForm->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QString::fromUtf8("orbitClip3 スケジューラー"));
    EXPECT_EQ(tray->contextMenu(), MainForm->pmMenu);
    ASSERT_EQ(MainForm->pmMenu->actions().size(), 1);
    EXPECT_EQ(MainForm->pmMenu->actions()[0], MainForm->X1);
    EXPECT_EQ(MainForm->X1->text(), QString::fromUtf8("終了(&X)"));

    MainForm->X1->trigger();
    EXPECT_TRUE(application.Terminated()) << "the menu item ends the program";
}

TEST_F(SchedulerFormTest, AWriteThatMeetsALockShowsOneBoxAndTheTimerGoesOn) {
    // Atomic, so that the handler may count on another thread while the test polls the value.
    std::atomic<int> requests{0};
    FakeMainWindow window([&](const platform::WindowMessage&) {
        ++requests;
        return 1;
    });
    // Added before the lock is taken, because AddMondaySearch waits for its own write.
    const std::int64_t id = AddMondaySearch(scheduleDB, At(10, 0));
    SqliteTestConnection other(SettingsFile("Schedules.db"));
    // Takes SQLite's write lock without writing anything, so the tick can still read the schedule
    // but cannot update it.
    other.Exec("BEGIN IMMEDIATE");
    SetNow(At(10, 0, 20));
    ExpectMessageBox("スケジュールデータの更新に失敗しました。", "orbitClip3 スケジューラー",
                     platform::MB_OK | platform::MB_ICONERROR, platform::IDOK);
    Tick();
    // The box comes once the write has failed, after the tick.
    ASSERT_TRUE(QTest::qWaitFor([] { return ExpectedMessageBoxesLeft() == 0; }, 30000));
    EXPECT_EQ(requests, 1) << "sent before the write failed";
    // The row still says 10:00 on the 2nd, which is what makes the next tick find it due again.
    EXPECT_EQ(NextExecutionMs(id), DateTimeToMilliseconds(At(10, 0)));
    EXPECT_TRUE(MainForm->tmTick->Enabled());

    // The next tick, still within the minute, comes from the timer itself and sends it again.
    other.Exec("COMMIT");
    SetNow(At(10, 0, 50));
    // The timer fires while qWaitFor runs the event loop. At its usual 30000 ms it would take as
    // long as the whole wait allows.
    MainForm->tmTick->SetInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 2; }, 30000));
    // Stopped first, so that no further tick starts a write while this one is waited for.
    MainForm->tmTick->SetEnabled(false);
    MainForm->WaitForWrites();
    // Day 9 is the Monday seven days after the run that was sent.
    EXPECT_EQ(NextExecutionMs(id), DateTimeToMilliseconds(At(10, 0, 0, 0, 9)));
    // Once a tick's write has run (the first one's failed), the main program hears of it.
    while (platform::CheckSynchronize()) {}
    EXPECT_EQ(window.SettledPostNames(),
              (std::vector<std::string>{"orbitClip3_ScheduleUpdated", "orbitClip3_ScheduleUpdated"}));
}

// The Scheduler's writes wait for another connection's lock for as long as the test takes.
class SchedulerLongLockTest : public SchedulerFormTest {
protected:
    // Runs after the base class has built briefLockWait and before SetUp makes the form, so this
    // value of ten minutes (600000 ms) is the one in force when the form opens its databases.
    SchedulerLongLockTest() { TSqliteConnection::SetBusyTimeoutForTesting(600000); }
};

// The main window hears that a schedule changed once the tick's write is in the file: before it,
// the favourite-search window would reload the row as it was, with the run just made as its next.
TEST_F(SchedulerLongLockTest, TheScheduleUpdatedMessageFollowsTheTicksWrite) {
    FakeMainWindow window;
    const std::int64_t id = AddMondaySearch(scheduleDB, At(10, 0));
    SqliteTestConnection other(SettingsFile("Schedules.db"));
    other.Exec("BEGIN IMMEDIATE");
    SetNow(At(10, 0, 20));
    Tick();
    EXPECT_EQ(window.SettledPostNames(), std::vector<std::string>{}) << "the write waits for the other's";
    // Frees the lock, so the write that has been waiting since the tick can go on.
    other.Exec("ROLLBACK");
    MainForm->WaitForWrites();
    while (platform::CheckSynchronize()) {}
    EXPECT_EQ(window.SettledPostNames(), std::vector<std::string>{"orbitClip3_ScheduleUpdated"});
    EXPECT_EQ(NextExecutionMs(id), DateTimeToMilliseconds(At(10, 0, 0, 0, 9)));
}

TEST_F(SchedulerFormTest, ADoubleOrMiddleClickOnTheIconAsksForTheReservationWindow) {
    FakeMainWindow window;
    auto* tray = MainForm->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    // The signals are emitted by hand, so the test needs no real notification area. Trigger is a
    // single click and Context the request for the menu.
    emit tray->activated(QSystemTrayIcon::Trigger);
    emit tray->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.Settle().empty()) << "a click and the menu ask nothing";
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    emit tray->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(window.SettledPostNames(),
              (std::vector<std::string>{"orbitClip3_OpenReservationForm", "orbitClip3_OpenReservationForm"}));
}

TEST_F(SchedulerFormTest, AMissingMainProgramIsStartedFromTheOwnFolderWithNoSplash) {
    AdoptedProcessesScope adopted;
    ScratchFolder programs;
    // The link puts the fake program under the name that the Scheduler looks for in its own
    // folder.
    std::filesystem::create_symlink(FAKE_MAIN_PROGRAM, programs / "orbitClip3");
    platform::SetProgramFolderForTesting(programs.path());
    ScopedEnv trace(platform::kTraceFileVariable, data / "trace");
    const std::int64_t id = AddMondaySearch(scheduleDB, At(10, 0));
    SetNow(At(10, 0, 30));
    Tick();
    // The start lies within Tick, so the folder is no longer needed once that has returned.
    platform::SetProgramFolderForTesting("");
    MainForm->WaitForWrites();

    // Can be read without waiting: the fake program renames this file into place before it serves
    // its window, and the tick has already had its request answered.
    const std::string started = ReadTextFile(programs / "started");
    const std::size_t pid = started.find("pid ");
    ASSERT_NE(pid, std::string::npos) << started;
    // Skips the four characters of "pid "; stoi stops at the line's end. The process would
    // otherwise live on for up to a minute.
    adopted.KillAtEnd(std::stoi(started.substr(pid + 4)));
    // The only argument is /nosplash, and the program's current folder is the one it was started
    // from.
    EXPECT_EQ(started.substr(0, pid), "/nosplash\nfolder " + programs.path() + "\n");
    EXPECT_EQ(ReadTextFile(programs / "requests"), "1 " + RequestHex(id) + "\n");
    EXPECT_NE(ReadTextFile(data / "trace").find("balloon \"orbitClip3\": 月曜の猫 を開始します。"), std::string::npos)
        << "without a notification area the balloon goes to the trace";
    EXPECT_EQ(NextExecutionMs(id), DateTimeToMilliseconds(At(10, 0, 0, 0, 9)));
}

}  // namespace
