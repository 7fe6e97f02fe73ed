#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/app/schedule/ProgramWrites.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"

// The database classes in programs of their own (tests/app/schedule/DatabaseUser.cpp): killed
// right after their commits, and the main program and the Scheduler at work on the same files.
namespace {

void ExpectIntact(const ScratchFolder& folder, const std::vector<const char*>& files) {
    for (const char* file : files) EXPECT_EQ(SqliteCli(folder / file, "PRAGMA integrity_check"), "ok") << file;
}

// Everything committed before the kill is found by the next program to open the files, also when
// the kill comes while the log is being copied into the file.
TEST(DatabaseProgramsTest, AKillRightAfterACommitLosesNothing) {
    ScratchFolder folder;
    // Past a checkpoint's size of the queue's log, so that its copy may be under way at the kill.
    constexpr int kRounds = 70;
    const ProgramResult killed =
        RunProgram({DATABASE_USER, "commit-and-die", folder.path(), std::to_string(kRounds)}, std::chrono::minutes(2));
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.output;

    ProgramDatabases databases(folder.path());
    std::vector<TDownloadTableRow> queued;
    databases.schedules.SelectDownloadQueue(&queued);
    ASSERT_EQ(queued.size(), static_cast<std::size_t>(kRounds * kQueuedPerRound));
    EXPECT_EQ(queued.back().title, L"動画 " + std::to_wstring(kRounds * 20 - 1)) << "the last batch";
    std::vector<TCopyTableRow> copies;
    databases.schedules.SelectCopyQueue(&copies);
    ASSERT_EQ(copies.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(copies.back().status, 1) << "the last status update";
    std::vector<TScheduleTableRow> schedules;
    databases.schedules.SelectSchedules(&schedules);
    ASSERT_EQ(schedules.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(schedules.back().next_execution.Val, kRounds - 1) << "the last schedule update";
    std::vector<TLiveScheduleDBRow> reservations;
    databases.live.SelectAll(&reservations);
    ASSERT_EQ(reservations.size(), 1u);
    EXPECT_EQ(reservations[0].title, L"予約 " + std::to_wstring(kRounds - 1));
    TDownloadHistory::Record last{L"http://www.youtube.com/watch?v=" + std::to_wstring(kRounds - 1), 0};
    EXPECT_TRUE(databases.history.Find(&last));
    ExpectIntact(folder, {"Schedules.db", "LiveSchedules.db", "Downloads.db"});
}

// The main program and the Scheduler write and read Schedules.db and LiveSchedules.db at once, as
// fast as they can, from their start on fresh files: no write waits out the lock's wait, no read
// comes back short, and every last write is in the files.
TEST(DatabaseProgramsTest, TheMainProgramAndTheSchedulerWriteAndReadTheFilesAtOnce) {
    ScratchFolder folder;
    constexpr int kMainRounds = 200;
    constexpr int kSchedulerRounds = 2000;
    BackgroundProgram main({DATABASE_USER, "main", folder.path(), std::to_string(kMainRounds)});
    BackgroundProgram scheduler({DATABASE_USER, "scheduler", folder.path(), std::to_string(kSchedulerRounds)});
    ASSERT_TRUE(main.Started());
    ASSERT_TRUE(scheduler.Started());
    // As long as they take (under ThreadSanitizer beside a busy disk the main program's rounds
    // outlasted 300 s): the test's time limit ends programs that never end.
    ASSERT_TRUE(main.Wait(-1));
    ASSERT_TRUE(scheduler.Wait(-1));
    EXPECT_EQ(main.ExitCode(), 0) << main.Output();
    EXPECT_EQ(scheduler.ExitCode(), 0) << scheduler.Output();

    const std::string schedules = folder / "Schedules.db";
    EXPECT_EQ(SqliteCli(schedules, "SELECT name || ' ' || next_execution FROM schedules ORDER BY name"),
              "main " + std::to_string(kMainRounds) + ".0\nscheduler " + std::to_string(kSchedulerRounds) + ".0");
    EXPECT_EQ(SqliteCli(schedules, "SELECT count(*) FROM download_queue"), std::to_string(kMainRounds * 5));
    EXPECT_EQ(SqliteCli(schedules, "SELECT count(*) FROM copy_queue"), std::to_string(kMainRounds));
    EXPECT_EQ(SqliteCli(folder / "LiveSchedules.db", "SELECT title FROM liverec"),
              "予約 " + std::to_string(kMainRounds - 1));
    ExpectIntact(folder, {"Schedules.db", "LiveSchedules.db"});
}

}  // namespace
