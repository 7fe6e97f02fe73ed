#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/NetworkFileSystem.h"
#include "platform/text/Encoding.h"
#include "tests/app/schedule/ProgramWrites.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/SyncCountingVfs.h"

// How the connection keeps its files: a write-ahead log whose commits flush nothing, copied back
// into the file beside the program's work, and the rollback journal where the log cannot be used.
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kPageBytes = 4096;
// The log's size from which a commit asks for a checkpoint (TSqliteConnection).
constexpr std::uintmax_t kCheckpointPages = 1000;

// Waits, a bounded while, until `done` says so; whether it did.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::uintmax_t SizeOf(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

class SqliteJournalTest : public testing::Test {
protected:
    SyncCountingVfs vfs;  // first made, last gone: the connections close before it
    ScratchFolder folder;
    std::optional<ProgramDatabases> databases;
};

TEST_F(SqliteJournalTest, CommitsFlushNothingOnTheirThreadAndTheLogIsCopiedBackBesideThem) {
    // The first run makes the files and switches them to the log; its end removes the logs.
    databases.emplace(folder.path());
    databases.reset();
    for (const char* file : {"Schedules.db", "LiveSchedules.db", "Downloads.db"}) {
        EXPECT_EQ(SqliteCli(folder / file, "PRAGMA journal_mode"), "wal") << file;
        EXPECT_FALSE(fs::exists(folder / file + "-wal")) << file;
    }
    // The next run's logs start, and flush their headers, as it opens the files.
    databases.emplace(folder.path());
    const int flushedOpening = SyncCountingVfs::CallingThreadSyncs();
    const int flushedElsewhere = SyncCountingVfs::AllSyncs() - flushedOpening;
    // Enough to grow the queue's log past a checkpoint.
    for (int round = 0; round < 60; ++round) WriteLikeTheProgram(*databases, round);
    EXPECT_EQ(SyncCountingVfs::CallingThreadSyncs(), flushedOpening) << "a commit or a checkpoint flushed here";
    EXPECT_TRUE(WaitUntil([&] {
        return SyncCountingVfs::AllSyncs() - SyncCountingVfs::CallingThreadSyncs() > flushedElsewhere;
    })) << "no checkpoint flushed the log into the file";
    std::vector<TDownloadTableRow> rows;
    databases->schedules.SelectDownloadQueue(&rows);
    EXPECT_EQ(rows.size(), 60u * kQueuedPerRound);
}

// Starting the log over flushes its new header: that happens beside the program too.
TEST_F(SqliteJournalTest, TheLogStartsOverOnceCopiedSoItsFileStaysBoundedAndNoCommitFlushes) {
    databases.emplace(folder.path());
    const int flushedOpening = SyncCountingVfs::CallingThreadSyncs();
    const std::string file = folder / "Schedules.db";
    int round = 0;
    for (int checkpoint = 0; checkpoint < 5; ++checkpoint) {
        // About 25 pages a round; the first after a checkpoint finds the log copied whole.
        for (int rounds = 0; rounds == 0 || ReadLogIndex(file).frames < kCheckpointPages; ++rounds) {
            ASSERT_LT(rounds, 200) << "the log never grew to a checkpoint's size";
            WriteLikeTheProgram(*databases, round++);
        }
        // Copied whole, or already started over.
        ASSERT_TRUE(WaitUntil([&] {
            const LogIndex index = ReadLogIndex(file);
            return index.copied == index.frames || index.frames < kCheckpointPages;
        })) << "a log of "
            << ReadLogIndex(file).frames << " pages was not copied into the file";
    }
    // A round beyond the checkpoint's size at most, however often the log grew to it.
    EXPECT_LT(SizeOf(file + "-wal"), (kCheckpointPages + 200) * (kPageBytes + 24));
    EXPECT_EQ(SqliteCli(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(SyncCountingVfs::CallingThreadSyncs(), flushedOpening) << "a commit flushed here";
}

// Where the log cannot be used, the connection keeps the rollback journal, flushes every commit as
// before, and the trace says why.
TEST_F(SqliteJournalTest, WhereTheLogCannotBeUsedCommitsFlushAsBeforeAndTheTraceSaysWhy) {
    const std::string trace = folder / "trace.txt";
    const ScopedEnv tracing(platform::kTraceFileVariable, trace);
    const struct {
        const char* name;
        std::function<void(const std::string& file)> before;  // what keeps the log out
        std::function<void()> after;
        std::string why;
    } cases[] = {
        {"a network file system", [](const std::string&) { platform::SetNetworkFileSystemForTesting("NFS"); },
         [] { platform::SetNetworkFileSystemForTesting(""); }, "its folder lies on a network file system (NFS)"},
        // A file that kept the log from a run on a local disk leaves it too.
        {"a network file system, the file in the log",
         [](const std::string& file) {
             TScheduleDB local;
             local.Open(platform::Utf8ToWide(file));
             local.Close();
             EXPECT_EQ(SqliteCli(file, "PRAGMA journal_mode"), "wal");
             platform::SetNetworkFileSystemForTesting("SMB/CIFS");
         },
         [] { platform::SetNetworkFileSystemForTesting(""); }, "its folder lies on a network file system (SMB/CIFS)"},
    };
    for (const auto& c : cases) {
        const std::string file = folder / (std::string(c.name) + ".db");
        c.before(file);
        TScheduleDB db;
        db.Open(platform::Utf8ToWide(file));
        c.after();
        const int flushed = SyncCountingVfs::CallingThreadSyncs();
        db.AddSchedule(TScheduleTableRow());
        EXPECT_GT(SyncCountingVfs::CallingThreadSyncs(), flushed) << c.name << ": the commit was not flushed";
        EXPECT_EQ(SqliteCli(file, "PRAGMA journal_mode"), "delete") << c.name;
        EXPECT_EQ(SqliteCli(file, "SELECT count(*) FROM schedules"), "1") << c.name;
        EXPECT_NE(ReadTextFile(trace).find(file + ": the rollback journal, every commit flushed: " + c.why),
                  std::string::npos)
            << c.name << ": " << ReadTextFile(trace);
    }
}

// The other program holds the file for longer than the wait while this one starts: the switch
// to the log is refused, and the connection works on with the rollback journal.
TEST_F(SqliteJournalTest, ASwitchToTheLogThatSQLiteRefusesLeavesTheRollbackJournalAndTheTraceSaysWhy) {
    const std::string trace = folder / "trace.txt";
    const ScopedEnv tracing(platform::kTraceFileVariable, trace);
    const std::string file = folder / "Downloads.db";
    TDownloadHistory history;
    {
        const BriefSqliteLockWait briefLockWait;
        SqliteTestConnection other(file);
        other.Exec("BEGIN EXCLUSIVE; CREATE TABLE other (x)");
        history.Open(platform::Utf8ToWide(file));
        other.Exec("COMMIT");
    }
    EXPECT_NE(ReadTextFile(trace).find(file + ": the rollback journal, every commit flushed: the switch to the "
                                              "write-ahead log failed: database is locked"),
              std::string::npos)
        << ReadTextFile(trace);
    EXPECT_TRUE(history.CreateTable());
    const int flushed = SyncCountingVfs::CallingThreadSyncs();
    EXPECT_TRUE(history.Add({L"http://x", 1}));
    EXPECT_GT(SyncCountingVfs::CallingThreadSyncs(), flushed);
    history.Close();
    EXPECT_EQ(SqliteCli(file, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(SqliteCli(file, "SELECT source FROM downloads"), "http://x");
}

}  // namespace
