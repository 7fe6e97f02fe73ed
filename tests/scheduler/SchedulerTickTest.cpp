/*
 * Drives the Scheduler's tick with two real databases, a fake main window and a clock set by hand,
 * but without the form or a started program. The client's start and sleep calls and the tick's
 * balloon are callbacks that add to one list of events, as does the window's answer, so a test can
 * check their order. The sleeps return at once, so waits of many seconds cost no time. The tick's
 * writes finish after Run has returned, so tests settle them before they read a row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "common/MutexNames.h"
#include "common/TimeConversion.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "scheduler/SchedulerTick.h"
#include "tests/scheduler/MondaySearch.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/DatabaseWrites.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RollbackJournal.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/TimeZoneScope.h"

using platform::WindowMessage;

namespace {

class SchedulerTickTest : public testing::Test {
protected:
    void SetUp() override {
        // Given before Open, so the handler is in place before the first write.
        scheduleDB.SetWriteErrorHandler(errors.Handler());
        scheduleDB.Open(platform::Utf8ToWide(folder / "Schedules.db"));
        liveScheduleDB.Open(platform::Utf8ToWide(folder / "LiveSchedules.db"));
        // Makes the path of the main program predictable: it is looked for as orbitClip3 in the
        // scratch folder.
        platform::SetProgramFolderForTesting(folder.path());
    }
    // The folder is set for the whole process, so it has to be taken back before another test
    // runs.
    void TearDown() override { platform::SetProgramFolderForTesting(""); }

    void SetNow(TDateTime local) { clock.local = DateTimeToSystemTime(local); }

    // What happened, in order: "start <program> <argument> <folder>", "sleep <ms>",
    // "balloon <title>|<text>", and "answer" when the window answered a request.
    std::vector<std::string> Events() {
        // Hands out a copy made under the lock, since the window's handler may record while a test
        // compares.
        std::lock_guard lock(mutex);
        return events;
    }
    void Record(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    void StartWindow() {
        window = std::make_unique<FakeMainWindow>([this](const WindowMessage&) {
            // Recorded before the handler returns, so "answer" is in the list before the sender
            // learns of it and goes on.
            Record("answer");
            return 1;
        });
    }

    std::int64_t AddSchedule(TDateTime next, bool enabled = true) { return AddMondaySearch(scheduleDB, next, enabled); }
    // Once the tick's writes have run.
    TDateTime NextExecution(std::int64_t id) {
        SettleWrites();
        TScheduleTableRow row;
        EXPECT_TRUE(scheduleDB.SelectSchedule(id, &row));
        return row.next_execution;
    }

    BriefSqliteLockWait briefLockWait;
    ScratchFolder folder;
    ManualClock clock;
    WriteErrors errors;
    TScheduleDB scheduleDB;
    TLiveScheduleDB liveScheduleDB;
    std::unique_ptr<FakeMainWindow> window;
    std::mutex mutex;
    std::vector<std::string> events;
    // Starting a program fails unless a test says otherwise.
    std::function<bool()> onStart = [] { return false; };
    std::function<void(int)> onSleep = [](int) {};
    // The callbacks reach onStart and onSleep through this at the time of the call, so a test may
    // replace either one after the client has been built. The client and the tick come last
    // because they use the members above them.
    TMainProgramClient mainProgram{
        [this](const std::string& program, const std::vector<std::string>& arguments, const std::string& where) {
            Record("start " + program + " " + arguments.at(0) + " " + where);
            return onStart();
        },
        [this](int ms) {
            Record("sleep " + std::to_string(ms));
            onSleep(ms);
        }};
    TSchedulerTick tick{scheduleDB, liveScheduleDB, mainProgram,
                        [this](const std::wstring& title, const std::wstring& text) {
                            Record("balloon " + platform::WideToUtf8(title) + "|" + platform::WideToUtf8(text));
                        }};
};

std::string RequestBytes(std::int64_t id) {
    // The length is given because the bytes contain zeros, at the first of which a plain string
    // literal would end.
    std::string bytes("\x0C\0\0\0", 4);
    // The cast keeps the lowest eight bits of each shift, so id 1 becomes 01 followed by seven
    // zero bytes.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(id) >> (8 * i)));
    return bytes;
}

TEST_F(SchedulerTickTest, ADueSearchIsRequestedOnceAndMovedToItsNextRun) {
    StartWindow();
    const std::int64_t id = AddSchedule(At(10, 0));
    SetNow(At(10, 0, 40));
    EXPECT_TRUE(tick.Run()) << "a schedule moved on";

    auto messages = window->Settle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, WindowMessage::Type::CopyData);
    EXPECT_EQ(messages[0].kind, 1u);
    EXPECT_EQ(messages[0].data, RequestBytes(id));
    EXPECT_EQ(DateTimeToMilliseconds(NextExecution(id)), DateTimeToMilliseconds(At(10, 0, 0, 0, 9))) << "next Monday";
    // The balloon comes after the answer: a run is announced once the main program has taken the
    // request.
    EXPECT_EQ(Events(), (std::vector<std::string>{"answer", "balloon orbitClip3|月曜の猫 を開始します。"}));

    SetNow(At(10, 1, 10));
    EXPECT_FALSE(tick.Run());
    // Settle returns the messages since the window was made, not just the new ones, so an
    // unchanged count of 1 means that this tick sent nothing.
    EXPECT_EQ(window->Settle().size(), 1u) << "no longer due";
}

TEST_F(SchedulerTickTest, OnlyAnEnabledSearchDueAtMostAMinuteAgoRuns) {
    StartWindow();
    // The half second keeps the late cases off whole seconds. A search 60001 ms late was due at
    // 10:00:00.499, and one 60500 ms late at exactly 10:00:00.
    const TDateTime now = At(10, 1, 0, 500);
    SetNow(now);
    // A search is requested when it is more than 0 and at most 60000 ms late. Being later costs
    // the request but not the move to the next run, and a search due at this very moment waits for
    // a later tick.
    const struct {
        const char* what;
        int lateMs;
        bool enabled;
        bool requested;
        bool moved;
    } cases[] = {
        {"40 s late", 40000, true, true, true},
        {"exactly a minute late", 60000, true, true, true},
        {"a millisecond late", 1, true, true, true},
        {"a minute and a millisecond late", 60001, true, false, true},
        {"a minute and half a second late", 60500, true, false, true},
        {"due now", 0, true, false, false},
        {"due later", -1, true, false, false},
        {"disabled", 3600000, false, false, false},
    };
    for (const auto& c : cases) {
        // A day has 86400000 ms, so the quotient is in TDateTime's unit. The lateness of -1 puts
        // the run one millisecond after now.
        const TDateTime next = now - c.lateMs / 86400000.0;
        const std::int64_t id = AddSchedule(next, c.enabled);
        // The window keeps the messages of the earlier cases, so only the growth of the list
        // belongs to this one.
        const auto before = window->Settle().size();
        EXPECT_EQ(tick.Run(), c.moved) << c.what;
        const auto messages = window->Settle();
        ASSERT_EQ(messages.size() - before, c.requested ? 1u : 0u) << c.what;
        if (c.requested) {
            EXPECT_EQ(messages[before].data, RequestBytes(id)) << c.what;
        }
        if (c.moved) {
            // The next run is 10:00:00 on the 9th whatever the lateness: it follows from the start
            // time and the weekdays, not from adding a week to the old moment, which may have been
            // 10:00:20.5.
            EXPECT_EQ(DateTimeToMilliseconds(NextExecution(id)), DateTimeToMilliseconds(At(10, 0, 0, 0, 9))) << c.what;
        } else {
            // Compared bit for bit, as a row that is not moved must not be rewritten with a
            // recomputed time.
            EXPECT_EQ(NextExecution(id).Val, next.Val) << c.what << " is left alone";
        }
        // Removed so that the next case's tick finds only its own search.
        scheduleDB.DeleteSchedule(id);
    }
}

TEST_F(SchedulerTickTest, ASearchWithoutWeekdaysIsDisabledWhenItsTimePasses) {
    StartWindow();
    const std::int64_t id = AddSchedule(At(10, 0));
    TScheduleTableRow row;
    ASSERT_TRUE(scheduleDB.SelectSchedule(id, &row));
    row.week_flag = L"0000000";
    scheduleDB.UpdateSchedule(row);
    // The row without weekdays must be in the file before the tick reads it; otherwise the tick
    // could still see the Monday.
    SettleWrites();
    SetNow(At(10, 0, 30));
    // Disabling counts as a change too, so Run answers true although there is no next run.
    EXPECT_TRUE(tick.Run());
    SettleWrites();
    ASSERT_TRUE(scheduleDB.SelectSchedule(id, &row));
    EXPECT_FALSE(row.enabled);
    // The time that passed stays in the row; only the enabled flag shows that it will not run
    // again.
    EXPECT_EQ(row.next_execution.Val, At(10, 0).Val);
}

TEST_F(SchedulerTickTest, AReservationIsRequestedOnEveryTickOfItsFirstHalfHour) {
    StartWindow();
    TimeZoneScope zone("JST-9");
    TLiveScheduleDBRow reservation;
    reservation.title = L"生放送";
    reservation.url = "http://live.nicovideo.jp/watch/lv1";
    // Reservations are stored in UTC. POSIX zone strings count westwards, so JST-9 is nine hours
    // ahead and 20:00 local is stored as 11:00.
    reservation.datetime = LocalToUtc(At(20, 0));
    liveScheduleDB.Add(reservation);
    SettleWrites();

    // Both ends of the half hour belong to it: 20:00:00.000 and 20:30:00.000 send a request,
    // 20:30:00.001 does not. Nothing in the row is moved on, so each tick in between asks again.
    const struct {
        TDateTime now;
        bool requested;
    } ticks[] = {
        {At(19, 59, 59, 999), false}, {At(20, 0), true},         {At(20, 15), true},
        {At(20, 30), true},           {At(20, 30, 0, 1), false}, {At(20, 30, 1), false},
    };
    std::size_t requests = 0;
    for (const auto& t : ticks) {
        SetNow(t.now);
        tick.Run();
        const auto messages = window->Settle();
        requests += t.requested ? 1 : 0;
        ASSERT_EQ(messages.size(), requests);
        if (t.requested) {
            EXPECT_EQ(messages.back().kind, 2u);
            // The reservation is the first row of a fresh database, hence id 1.
            EXPECT_EQ(messages.back().data, RequestBytes(1));
        }
    }
    EXPECT_EQ(Events().back(), "balloon orbitClip3|生放送 を開始します。");

    // The same moment seen from another zone.
    TimeZoneScope otherZone("EST5");
    // One second before the start, as a fraction of a day.
    SetNow(UtcToLocal(reservation.datetime) - 1.0 / 86400);
    tick.Run();
    EXPECT_EQ(window->Settle().size(), requests);
    SetNow(UtcToLocal(reservation.datetime));
    tick.Run();
    EXPECT_EQ(window->Settle().size(), requests + 1);
    // EST5 is five hours behind UTC, so the stored 11:00 reads as 6:00 here. The stored moment
    // decides, not the local hour at which it was reserved.
    EXPECT_EQ(DateTimeToSystemTime(UtcToLocal(reservation.datetime)).Hour, 6);
}

TEST_F(SchedulerTickTest, AMissingMainProgramIsStartedAndWaitedForBeforeTheRequest) {
    AddSchedule(At(10, 0));
    SetNow(At(10, 0, 30));
    std::unique_ptr<platform::NamedMutex> ready;
    bool started = false;
    int sleeps = 0;
    onStart = [&] {
        started = true;
        return true;
    };
    // The program gets ready after three seconds; its window answers at the second look.
    onSleep = [&](int) {
        // Sleeps one to three are the wait for the ready mutex, a second each. From then on the
        // client looks for the window every 100 ms, and finds it after the fifth sleep.
        ++sleeps;
        if (sleeps == 3) ready = platform::NamedMutex::Create(mutexnames::kReady);
        if (sleeps == 5) StartWindow();
    };
    EXPECT_TRUE(tick.Run());
    ASSERT_TRUE(started);
    const std::string programFolder = folder.path();
    EXPECT_EQ(Events(), (std::vector<std::string>{"start " + programFolder + "/orbitClip3 /nosplash " + programFolder,
                                                  "sleep 1000", "sleep 1000", "sleep 1000", "sleep 100", "sleep 100",
                                                  "answer", "balloon orbitClip3|月曜の猫 を開始します。"}));
}

TEST_F(SchedulerTickTest, AnUnreachableMainProgramCostsTheRunButNotTheReschedule) {
    // The sleeps show how long each stage is tried: none if the start fails, 30 while the ready
    // mutex is missing, 50 when the mutex is there but no window answers.
    const struct {
        const char* what;
        bool starts;
        bool getsReady;
        std::size_t sleeps;
    } cases[] = {
        {"cannot be started", false, false, 0},
        {"never ready", true, false, 30},
        {"ready without a window", true, true, 50},
    };
    for (const auto& c : cases) {
        events.clear();
        const std::int64_t id = AddSchedule(At(10, 0));
        SetNow(At(10, 0, 30));
        std::unique_ptr<platform::NamedMutex> ready;
        // Held before the tick begins, so the wait for readiness is over at its first look.
        if (c.getsReady) ready = platform::NamedMutex::Create(mutexnames::kReady);
        onStart = [&] { return c.starts; };
        tick.Run();
        const auto happened = Events();
        ASSERT_FALSE(happened.empty()) << c.what;
        EXPECT_EQ(happened.size(), 1 + c.sleeps) << c.what << ": a start, the sleeps, and no balloon";
        EXPECT_EQ(happened.front().rfind("start ", 0), 0u) << c.what;
        // The run moves to the next Monday although nobody took the request, so it is lost and not
        // tried again.
        EXPECT_EQ(DateTimeToMilliseconds(NextExecution(id)), DateTimeToMilliseconds(At(10, 0, 0, 0, 9))) << c.what;
        scheduleDB.DeleteSchedule(id);
    }
}

TEST_F(SchedulerTickTest, ADoubleClickAsksForTheReservationWindow) {
    StartWindow();
    mainProgram.OpenReservationForm();
    EXPECT_EQ(window->SettledPostNames(), std::vector<std::string>{"orbitClip3_OpenReservationForm"});
    EXPECT_EQ(Events(), std::vector<std::string>{"sleep 100"});

    // With the window gone and onStart answering false, opening the reservation window records one
    // start and no sleep. The schedule message is simply dropped, since it is not worth starting
    // the program for.
    window.reset();
    events.clear();
    mainProgram.OpenReservationForm();
    mainProgram.PostScheduleUpdated();
    EXPECT_EQ(Events().size(), 1u) << "one start for the double-click, none for the post";
}

// The write fails once the lock's wait is over, after the tick; the reservation of the same tick is
// asked for all the same, and the search is sent again by the next tick within the minute.
TEST_F(SchedulerTickTest, AWriteThatMeetsTheMainProgramsLockFailsAndIsRepeatedWithinTheMinute) {
    StartWindow();
    // Makes local time and UTC the same, so the reservation below can take At(10, 0) without a
    // conversion.
    TimeZoneScope zone("UTC0");
    const std::int64_t id = AddSchedule(At(10, 0));
    TLiveScheduleDBRow reservation;
    reservation.title = L"live";
    reservation.datetime = At(10, 0);
    liveScheduleDB.Add(reservation);

    SettleWrites();
    // Locks only the schedule file; the reservations are in a file of their own.
    SqliteTestConnection other(folder / "Schedules.db");
    other.Exec("BEGIN IMMEDIATE");
    SetNow(At(10, 0, 20));
    tick.Run();
    // Waits until the write has given up, so that its error can be taken below.
    SettleWrites();
    EXPECT_EQ(errors.Take(), std::vector<std::string>{"スケジュールデータの更新に失敗しました。"});
    auto messages = window->Settle();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, 1u);
    EXPECT_EQ(messages[1].kind, 2u);
    EXPECT_EQ(DateTimeToMilliseconds(NextExecution(id)), DateTimeToMilliseconds(At(10, 0))) << "still due";

    other.Exec("COMMIT");
    SetNow(At(10, 0, 50));
    tick.Run();
    messages = window->Settle();
    // The two messages of the first tick are still in the list. The reservation is asked for again
    // because it is within its half hour, not because of the failed write.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2].kind, 1u) << "sent again";
    EXPECT_EQ(messages[3].kind, 2u);
    EXPECT_EQ(DateTimeToMilliseconds(NextExecution(id)), DateTimeToMilliseconds(At(10, 0, 0, 0, 9)));
    EXPECT_TRUE(errors.Take().empty());
}

// Only under the rollback journal (a network file system) does the main program's write lock the
// lists out; with the log the tick reads the last commit and meets the lock at its update (above).
TEST_F(SchedulerTickTest, UnderTheRollbackJournalListsLockedByTheMainProgramAreEmptyForThatTick) {
    // Has to come before Open, so that the new database is opened under this journal.
    const RollbackJournal journal;
    scheduleDB.Open(platform::Utf8ToWide(folder / "Rollback.db"));
    StartWindow();
    AddSchedule(At(10, 0));
    SqliteTestConnection other(folder / "Rollback.db");
    // Under the rollback journal an exclusive transaction keeps readers out as well, where BEGIN
    // IMMEDIATE would still let them in.
    other.Exec("BEGIN EXCLUSIVE");
    SetNow(At(10, 0, 20));
    // The tick sees an empty list and thus nothing due, so the row stays as it was.
    EXPECT_FALSE(tick.Run());
    EXPECT_TRUE(window->Settle().empty());
    other.Exec("ROLLBACK");
    // The clock still says 20 seconds past, so the search is within its minute and is sent now.
    EXPECT_TRUE(tick.Run());
    EXPECT_EQ(window->Settle().size(), 1u);
}

}  // namespace
