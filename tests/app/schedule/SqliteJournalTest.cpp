#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/NetworkFileSystem.h"
#include "platform/text/Encoding.h"
#include "tests/app/schedule/ProgramWrites.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/DatabaseWrites.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/SyncCountingVfs.h"

// How the connections keep their files: a write-ahead log whose commits flush nothing, written on
// a thread of the database's own, copied back into the file beside the program, and the rollback
// journal where the log cannot be used. The thread that opens, writes and reads never flushes, nor
// waits for a flush made elsewhere.
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kPageBytes = 4096;
// The log's size from which a commit asks for a checkpoint (TSqliteWriter).
constexpr unsigned long kCheckpointPages = 1000;

std::uintmax_t SizeOf(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

// With the writer idle and a checkpoint due: returns once a checkpoint has copied the whole log
// (one that began before the last commits may have left it a part).
void WaitForWholeCopy(const std::string& file) {
    for (int checkpoints = 0;; ++checkpoints) {
        ASSERT_LT(checkpoints, 100) << "the log was never copied whole";
        const int copies = SyncCountingVfs::SyncsOf(file);
        const LogIndex index = ReadLogIndex(file);
        if (index.copied == index.frames) return;
        ASSERT_TRUE(SyncCountingVfs::WaitForSyncsOf(file, copies + 1)) << "the checkpoint asked for never came";
    }
}

// Writes rounds from `round` on until a checkpoint has copied the log whole, as each round's
// commits ask for one once the log has reached its size.
void WriteUntilCopied(ProgramDatabases& databases, const std::string& file, int& round) {
    for (int rounds = 0;; ++rounds) {
        ASSERT_LT(rounds, 200) << "the log never grew to a checkpoint's size";
        WriteLikeTheProgram(databases, round++);
        databases.Settle();
        if (ReadLogIndex(file).frames >= kCheckpointPages) return WaitForWholeCopy(file);
    }
}

class SqliteJournalTest : public testing::Test {
protected:
    // Files left in the log by a first run, as the program's end leaves them (no log beside them).
    void FirstRun() {
        databases.emplace(folder.path());
        databases->Settle();
        databases.reset();
    }

    SyncCountingVfs vfs;  // first made, last gone: the connections close before it
    ScratchFolder folder;
    std::optional<ProgramDatabases> databases;
};

TEST_F(SqliteJournalTest, NoFlushComesOnTheThreadThatOpensWritesReadsAndClosesAndTheLogIsCopiedBesideIt) {
    FirstRun();
    for (const char* file : {"Schedules.db", "LiveSchedules.db", "Downloads.db"}) {
        EXPECT_EQ(SqliteCli(folder / file, "PRAGMA journal_mode"), "wal") << file;
        EXPECT_FALSE(fs::exists(folder / file + "-wal")) << file << ": the end copies the log and removes it";
    }
    const std::string file = folder / "Schedules.db";
    const int copies = SyncCountingVfs::SyncsOf(file);
    // The first run's reads may have met its writers' switch of the new files to the log, once.
    const int waits = SyncCountingVfs::CallingThreadWaits();
    databases.emplace(folder.path());
    // Enough to grow the queue's log past a checkpoint.
    for (int round = 0; round < 60; ++round) WriteLikeTheProgram(*databases, round);
    databases->Settle();
    EXPECT_TRUE(SyncCountingVfs::WaitForSyncsOf(file, copies + 1)) << "no checkpoint flushed the log into the file";
    std::vector<TDownloadTableRow> rows;
    databases->schedules.SelectDownloadQueue(&rows);
    EXPECT_EQ(rows.size(), 60u * kQueuedPerRound);
    databases.reset();
    EXPECT_EQ(SyncCountingVfs::CallingThreadSyncs(), 0);
    EXPECT_EQ(SyncCountingVfs::CallingThreadWaits(), waits);
}

// The first commit after a whole copy starts the log over, so its file stays near a checkpoint's
// size however often it grows to it.
TEST_F(SqliteJournalTest, TheLogStartsOverOnceCopiedSoItsFileStaysBounded) {
    databases.emplace(folder.path());
    const std::string file = folder / "Schedules.db";
    int round = 0;
    // About 25 pages a round; the first after a whole copy starts the log over.
    for (int checkpoint = 0; checkpoint < 5; ++checkpoint) {
        WriteUntilCopied(*databases, file, round);
        if (HasFatalFailure()) return;
    }
    // A round beyond the checkpoint's size at most.
    EXPECT_LT(SizeOf(file + "-wal"), (kCheckpointPages + 200) * (kPageBytes + 24));
    EXPECT_EQ(SqliteCli(file, "PRAGMA integrity_check"), "ok");
}

// What keeps a power cut from damaging a file: the log is flushed before a checkpoint copies it
// into the file, the file before the log goes at the end, and a log started over has its new
// header flushed before anything follows it.
TEST_F(SqliteJournalTest, TheLogIsFlushedBeforeItIsCopiedAndTheFileBeforeTheLogGoes) {
    FirstRun();
    databases.emplace(folder.path());
    const std::string file = folder / "Schedules.db";
    const std::string log = file + "-wal";
    int round = 0;
    for (int checkpoint = 0; checkpoint < 2; ++checkpoint) {
        WriteUntilCopied(*databases, file, round);
        if (HasFatalFailure()) return;
    }
    // A round on the log started over.
    WriteLikeTheProgram(*databases, round);
    databases.reset();
    ASSERT_FALSE(fs::exists(log));

    struct Flushed {
        bool journal = false;  // the log or the rollback journal, since this thread last flushed the file
        bool file = true;      // since this thread last wrote into it
        bool header = true;    // since this thread last wrote a new header into the log
    };
    std::map<std::thread::id, Flushed> threads;
    int copied = 0;
    int headers = 0;
    for (const SyncCountingVfs::Event& event : SyncCountingVfs::Events()) {
        Flushed& flushed = threads[event.thread];
        if (event.file == log) {
            if (event.kind == SyncCountingVfs::Event::Sync) {
                flushed.journal = true;
                flushed.header = true;
            } else if (event.kind == SyncCountingVfs::Event::Write) {
                ASSERT_TRUE(flushed.header) << "the log's new header was not flushed before the next write";
                if (event.offset == 0) {
                    flushed.header = false;
                    ++headers;
                }
            } else {
                EXPECT_TRUE(flushed.file) << "the log went before the file was flushed";
            }
        } else if (event.file == file + "-journal") {
            // A new file takes its first pages, and the log's mark, under the rollback journal.
            if (event.kind == SyncCountingVfs::Event::Sync) flushed.journal = true;
        } else if (event.file == file) {
            if (event.kind == SyncCountingVfs::Event::Write) {
                ASSERT_TRUE(flushed.journal) << "the log was copied into the file before it was flushed";
                flushed.file = false;
                ++copied;
            } else if (event.kind == SyncCountingVfs::Event::Sync) {
                flushed.file = true;
                flushed.journal = false;
            }
        }
    }
    EXPECT_GT(copied, 0);
    EXPECT_GE(headers, 3) << "the log started once and over after each copy";
}

// Where the log cannot be used, the connection keeps the rollback journal, flushes every commit as
// before (on the writer's thread), and the trace says why. (A file switched back from the log
// flushes on the thread that opens it, once.)
TEST_F(SqliteJournalTest, WhereTheLogCannotBeUsedCommitsFlushAsBeforeAndTheTraceSaysWhy) {
    const std::string trace = folder / "trace.txt";
    const ScopedEnv tracing(platform::kTraceFileVariable, trace);
    const struct {
        const char* name;
        std::function<void(const std::string& file)> before;  // what keeps the log out
        std::string why;
    } cases[] = {
        {"a network file system", [](const std::string&) { platform::SetNetworkFileSystemForTesting("NFS"); },
         "its folder lies on a network file system (NFS)"},
        // A file that kept the log from a run on a local disk leaves it too.
        {"a network file system, the file in the log",
         [](const std::string& file) {
             TScheduleDB local;
             local.Open(platform::Utf8ToWide(file));
             local.Close();
             EXPECT_EQ(SqliteCli(file, "PRAGMA journal_mode"), "wal");
             platform::SetNetworkFileSystemForTesting("SMB/CIFS");
         },
         "its folder lies on a network file system (SMB/CIFS)"},
    };
    for (const auto& c : cases) {
        const std::string file = folder / (std::string(c.name) + ".db");
        c.before(file);
        TScheduleDB db;
        db.Open(platform::Utf8ToWide(file));
        Settle(db);  // the journal picked
        platform::SetNetworkFileSystemForTesting("");
        const int flushed = SyncCountingVfs::SyncsOf(file);
        db.AddSchedule(TScheduleTableRow());
        Settle(db);
        EXPECT_GT(SyncCountingVfs::SyncsOf(file), flushed) << c.name << ": the commit was not flushed";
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
        Settle(history);  // the journal picked while the other holds the file
        other.Exec("COMMIT");
    }
    EXPECT_NE(ReadTextFile(trace).find(file + ": the rollback journal, every commit flushed: the switch to the "
                                              "write-ahead log failed: database is locked"),
              std::string::npos)
        << ReadTextFile(trace);
    EXPECT_TRUE(history.CreateTable());
    const int flushed = SyncCountingVfs::SyncsOf(file);
    EXPECT_TRUE(history.Add({L"http://x", 1}));
    Settle(history);
    EXPECT_GT(SyncCountingVfs::SyncsOf(file), flushed);
    history.Close();
    EXPECT_EQ(SqliteCli(file, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(SqliteCli(file, "SELECT source FROM downloads"), "http://x");
}

// Another program's connection (the Scheduler's, say) that commits with every commit flushed.
class FlushingWriter {
public:
    explicit FlushingWriter(const std::string& file) : connection_(file) {
        connection_.Exec("PRAGMA synchronous=FULL");
    }
    // Commits a row on a thread of its own, which holds the file's write lock while it flushes.
    void CommitBeside() {
        thread_ = std::thread([this] { connection_.Exec("INSERT INTO schedules (name) VALUES ('other')"); });
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    ~FlushingWriter() { Join(); }

private:
    SqliteTestConnection connection_;
    std::thread thread_;
};

// While a flush made by another thread lasts (its disk as slow as the test likes), the thread that
// asks for writes, reads, and opens the files as the Scheduler does, returns at once: it never
// flushes and never waits for a lock. A watchdog ends a wait that should not be, so that it fails
// rather than hangs the test.
TEST_F(SqliteJournalTest, NoThreadThatAsksForWritesReadsOrOpensWaitsForAFlushMadeElsewhere) {
    const std::string file = folder / "Schedules.db";
    const struct {
        const char* name;
        // Makes another thread flush, and answers once it does.
        std::function<void(SyncCountingVfs::HeldFlushes& held, FlushingWriter& other)> flushElsewhere;
    } flushes[] = {
        // A commit that starts a new log (the first one of a run) flushes its header.
        {"the writer's first commit",
         [&](SyncCountingVfs::HeldFlushes& held, FlushingWriter&) {
             databases->schedules.AddSchedule(TScheduleTableRow());
             ASSERT_TRUE(held.WaitUntilHolding());
         }},
        {"a checkpoint",
         [&](SyncCountingVfs::HeldFlushes& held, FlushingWriter&) {
             // The logs started, a commit flushes nothing until the checkpoint does.
             for (int round = 1; !held.WaitUntilHolding(0); ++round) {
                 ASSERT_LT(round, 200) << "no checkpoint came";
                 WriteLikeTheProgram(*databases, round);
                 databases->schedules.WaitForWrites();
             }
         }},
        {"the other program's commit",
         [&](SyncCountingVfs::HeldFlushes& held, FlushingWriter& other) {
             other.CommitBeside();
             ASSERT_TRUE(held.WaitUntilHolding());
         }},
    };
    for (const auto& flush : flushes) {
        SCOPED_TRACE(flush.name);
        FirstRun();
        databases.emplace(folder.path());
        if (std::string(flush.name) == "a checkpoint") WriteLikeTheProgram(*databases, 0);
        databases->Settle();
        FlushingWriter other(file);
        std::optional<TScheduleDB> scheduler;
        {
            SyncCountingVfs::HeldFlushes held(file + "-wal");
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            bool releasedByWatchdog = false;
            std::thread watchdog([&] {
                std::unique_lock lock(mutex);
                if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
                    releasedByWatchdog = true;
                    held.Release();
                }
            });
            flush.flushElsewhere(held, other);

            // What the windows do meanwhile, and the Scheduler's start.
            const int syncs = SyncCountingVfs::CallingThreadSyncs();
            const int waits = SyncCountingVfs::CallingThreadWaits();
            WriteLikeTheProgram(*databases, 1000);
            std::vector<TScheduleTableRow> schedules;
            databases->schedules.SelectSchedules(&schedules);
            std::vector<TDownloadTableRow> queued;
            databases->schedules.SelectDownloadQueue(&queued);
            TDownloadHistory::Record record{L"http://www.youtube.com/watch?v=0", 0};
            databases->history.Find(&record);
            scheduler.emplace();
            scheduler->Open(platform::Utf8ToWide(file));
            scheduler->SelectSchedules(&schedules);
            EXPECT_EQ(SyncCountingVfs::CallingThreadSyncs(), syncs);
            EXPECT_EQ(SyncCountingVfs::CallingThreadWaits(), waits);
            {
                std::lock_guard lock(mutex);
                finished = true;
            }
            done.notify_all();
            watchdog.join();
            EXPECT_FALSE(releasedByWatchdog) << "the thread waited for the flush";
        }
        // Nothing was lost meanwhile.
        other.Join();
        EXPECT_NO_THROW(databases->Settle());
        std::vector<TScheduleTableRow> schedules;
        databases->schedules.SelectSchedules(&schedules);
        EXPECT_TRUE(std::any_of(schedules.begin(), schedules.end(),
                                [](const TScheduleTableRow& row) { return row.name == L"検索 1000"; }));
        scheduler.reset();
        databases.reset();
        EXPECT_EQ(SqliteCli(file, "PRAGMA integrity_check"), "ok");
    }
}

}  // namespace
