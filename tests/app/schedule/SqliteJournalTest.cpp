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
#include <vector>

#include "app/schedule/WalCheckpointer.h"
#include "platform/debug/DebugTrace.h"
#include "platform/fs/NetworkFileSystem.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/app/schedule/ProgramWrites.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/DatabaseWrites.h"
#include "tests/support/RollbackJournal.h"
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

// The checkpoints of the files, as their thread tells of them once each has ended.
class Checkpoints {
public:
    Checkpoints() {
        TWalCheckpointer::SetObserverForTesting([this](const std::string& path, int log, int copied) {
            {
                std::lock_guard lock(mutex_);
                Count& count = counts_[path];
                ++count.runs;
                count.ends.push_back(std::chrono::steady_clock::now());
                if (log >= 0 && copied == log) {
                    ++count.whole;
                    count.lastWholePages = log;
                }
            }
            changed_.notify_all();
        });
    }
    ~Checkpoints() { TWalCheckpointer::SetObserverForTesting({}); }

    struct Count {
        int runs = 0;
        int whole = 0;             // of them, those that copied the whole log as they found it
        long lastWholePages = -1;  // the log's pages at the last of those
        std::vector<std::chrono::steady_clock::time_point> ends;  // of each run
    };
    Count Of(const std::string& file) {
        std::lock_guard lock(mutex_);
        return counts_[file];
    }
    // Whether a checkpoint of the file ended after the `runs` ones counted, within a minute: far
    // beyond what a copy of a few megabytes takes.
    bool WaitForRun(const std::string& file, int runs) {
        return WaitUntil(file, [&](const Count& now) { return now.runs > runs; });
    }
    // Whether a checkpoint copied the file's log whole after the `whole` ones counted, within a
    // minute.
    bool WaitForWholeCopy(const std::string& file, int whole) {
        return WaitUntil(file, [&](const Count& now) { return now.whole > whole; });
    }
    // Whether a checkpoint after the `whole` ones counted copied the log whole as it stands at
    // `pages`, which no write changes meanwhile, within a minute.
    bool WaitForWholeCopyOf(const std::string& file, int whole, unsigned long pages) {
        return WaitUntil(file, [&](const Count& now) {
            return now.whole > whole && now.lastWholePages == static_cast<long>(pages);
        });
    }

private:
    template <class Done>
    bool WaitUntil(const std::string& file, Done done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return done(counts_[file]); });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Count> counts_;
};

// Writes rounds from `round` on until the log has grown to a checkpoint's size, then returns once a
// checkpoint has copied it whole as the last write left it (the checkpointer tries again until it
// has), or once it has started over after a whole copy within a round.
void WriteUntilCopied(ProgramDatabases& databases, Checkpoints& checkpoints, const std::string& file, int& round) {
    const int whole = checkpoints.Of(file).whole;
    for (int rounds = 0;; ++rounds) {
        ASSERT_LT(rounds, 200) << "the log never grew to a checkpoint's size";
        WriteLikeTheProgram(databases, round++);
        databases.Settle();
        const LogIndex index = ReadLogIndex(file);
        if (index.frames >= kCheckpointPages) {
            ASSERT_TRUE(checkpoints.WaitForWholeCopyOf(file, whole, index.frames)) << "the log was never copied whole";
            return;
        }
        // A log below its size after a whole copy has started over.
        if (checkpoints.Of(file).whole > whole) return;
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
    Checkpoints checkpoints;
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
        WriteUntilCopied(*databases, checkpoints, file, round);
        if (HasFatalFailure()) return;
    }
    // A round beyond the checkpoint's size at most.
    EXPECT_LT(SizeOf(file + "-wal"), (kCheckpointPages + 200) * (kPageBytes + 24));
    EXPECT_EQ(SqliteCli(file, "PRAGMA integrity_check"), "ok");
}

// A reader of the other program that holds the file as it was keeps a checkpoint from copying the
// log past that point. The rest is copied once the reader has gone, with no commit to ask for it.
TEST_F(SqliteJournalTest, ALogLeftInPartIsCopiedWholeOnceTheReaderHasGoneWithoutAnotherWrite) {
    databases.emplace(folder.path());
    const std::string file = folder / "Schedules.db";
    int round = 0;
    WriteLikeTheProgram(*databases, round++);
    SqliteTestConnection reader(file);
    reader.Exec("BEGIN");
    reader.QueryText("SELECT count(*) FROM schedules");
    const Checkpoints::Count before = checkpoints.Of(file);
    for (int rounds = 0; ReadLogIndex(file).frames < kCheckpointPages; ++rounds) {
        ASSERT_LT(rounds, 200) << "the log never grew to a checkpoint's size";
        WriteLikeTheProgram(*databases, round++);
    }
    ASSERT_TRUE(checkpoints.WaitForRun(file, before.runs)) << "no checkpoint was asked for";
    ASSERT_EQ(checkpoints.Of(file).whole, before.whole) << "the reader did not hold the checkpoint back";
    const LogIndex held = ReadLogIndex(file);
    EXPECT_LT(held.copied, held.frames);

    reader.Exec("COMMIT");
    EXPECT_TRUE(checkpoints.WaitForWholeCopy(file, before.whole)) << "the rest of the log was left in it";
    const LogIndex index = ReadLogIndex(file);
    EXPECT_EQ(index.commits, held.commits) << "no write asked for it";
    EXPECT_EQ(index.copied, index.frames);
}

// A file in the log, written by another program's connection, whose reader holds the file as it
// stood before the log's last pages: a checkpoint copies the log only up to them, and a checkpointer
// of a log of 1 page or more tries again.
class HeldLog {
public:
    explicit HeldLog(const std::string& file) : writer_(file), reader_(file) {
        writer_.Exec("PRAGMA journal_mode=WAL; CREATE TABLE pages (b BLOB); INSERT INTO pages VALUES (zeroblob(3000))");
        reader_.Exec("BEGIN");
        reader_.QueryText("SELECT count(*) FROM pages");
        writer_.Exec("INSERT INTO pages VALUES (zeroblob(3000))");
    }
    void Release() { reader_.Exec("COMMIT"); }

private:
    SqliteTestConnection writer_;
    SqliteTestConnection reader_;
};

// A checkpoint that met another program's (its lock held while that one waits for its flush) is
// tried again once the other has ended, however the log then stands: here copied whole by the other.
TEST_F(SqliteJournalTest, ACheckpointThatMetAnotherIsTriedAgain) {
    const std::string file = folder / "Schedules.db";
    SqliteTestConnection writer(file);
    writer.Exec("PRAGMA journal_mode=WAL; CREATE TABLE pages (b BLOB); INSERT INTO pages VALUES (zeroblob(3000))");
    SyncCountingVfs::HeldFlushes held(file + "-wal");
    std::thread scheduler([&file] { SqliteTestConnection(file).Exec("PRAGMA wal_checkpoint(PASSIVE)"); });
    ASSERT_TRUE(held.WaitUntilHolding());
    TWalCheckpointer checkpointer(file, 1);
    checkpointer.Request();
    const bool ran = checkpoints.WaitForRun(file, 0);
    const Checkpoints::Count busy = checkpoints.Of(file);
    held.Release();
    scheduler.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(busy.whole, 0) << "it copied while the other held its lock";
    EXPECT_TRUE(checkpoints.WaitForWholeCopy(file, 0)) << "it was not tried again";
}

// A checkpoint that leaves a part of the log is tried again after 50 ms, then after twice as long
// each time: a reader holding the log a long time costs a few checkpoints, not one every 50 ms.
TEST_F(SqliteJournalTest, ACheckpointThatLeftAPartWaitsTwiceAsLongEachTime) {
    const std::string file = folder / "Schedules.db";
    HeldLog log(file);
    TWalCheckpointer checkpointer(file, 1);
    checkpointer.Request();
    ASSERT_TRUE(checkpoints.WaitForRun(file, 4)) << "not tried again four times";
    const Checkpoints::Count held = checkpoints.Of(file);
    EXPECT_EQ(held.whole, 0);
    std::chrono::milliseconds wait(50);
    for (std::size_t run = 1; run < 5; ++run, wait *= 2) {
        EXPECT_GE(held.ends[run] - held.ends[run - 1], wait) << "before run " << run;
    }
    log.Release();
    EXPECT_TRUE(checkpoints.WaitForWholeCopy(file, 0)) << "the rest was left in the log";
}

// The checkpointer's end, at a program's close, does not wait for the reader that keeps it trying
// again (the Scheduler's read), nor does it try again meanwhile.
TEST_F(SqliteJournalTest, ACheckpointerWaitingToTryAgainEndsAtOnce) {
    const std::string file = folder / "Schedules.db";
    HeldLog log(file);
    std::optional<TWalCheckpointer> checkpointer(std::in_place, file, 1);
    checkpointer->Request();
    ASSERT_TRUE(checkpoints.WaitForRun(file, 1)) << "not tried again";
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    int runs = 0;  // before the end
    std::thread closing([&] {
        runs = checkpoints.Of(file).runs;
        checkpointer.reset();
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    });
    bool endedWhileHeld = false;
    {
        std::unique_lock lock(mutex);
        // Far beyond a thread's end; a checkpointer that spins ends only with the reader.
        endedWhileHeld = changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended; });
    }
    log.Release();
    closing.join();
    EXPECT_TRUE(endedWhileHeld) << "its end waited for the reader";
    // The one it may have been running, not a new one every moment.
    EXPECT_LT(checkpoints.Of(file).runs, runs + 5) << "it kept trying again while ending";
}

// The writer counts as busy while it sets its connection up (here the switch of a file of the
// previous version to the log, which holds the file while it flushes it): a read that waits for
// the writes runs once that is done, never meeting the switch on the main thread.
TEST_F(SqliteJournalTest, AReadAfterTheWritesWaitsForTheWritersSetUp) {
    {
        const RollbackJournal previousVersion;
        ProgramDatabases previous(folder.path());
        WriteLikeTheProgram(previous, 0);
        previous.Settle();
    }
    const BriefSqliteLockWait briefLockWait;
    const std::string file = folder / "Schedules.db";
    SyncCountingVfs::HeldFlushes held(file);
    TScheduleDB schedules;
    schedules.Open(platform::Utf8ToWide(file));
    while (platform::CheckSynchronize()) {}
    ASSERT_TRUE(held.WaitUntilHolding());
    const int waits = SyncCountingVfs::CallingThreadWaits();
    std::optional<std::vector<TScheduleTableRow>> read;
    schedules.AfterWrites([&] { schedules.SelectSchedules(&read.emplace()); });
    while (platform::CheckSynchronize()) {}
    EXPECT_FALSE(read) << "read while the writer set its connection up";
    held.Release();
    SettleWrites();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 1u);
    EXPECT_EQ(SyncCountingVfs::CallingThreadWaits(), waits);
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
        WriteUntilCopied(*databases, checkpoints, file, round);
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
        SettleWrites();  // the journal picked
        platform::SetNetworkFileSystemForTesting("");
        const int flushed = SyncCountingVfs::SyncsOf(file);
        db.AddSchedule(TScheduleTableRow());
        SettleWrites();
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
        SettleWrites();  // the journal picked while the other holds the file
        other.Exec("COMMIT");
    }
    EXPECT_NE(ReadTextFile(trace).find(file + ": the rollback journal, every commit flushed: the switch to the "
                                              "write-ahead log failed: database is locked"),
              std::string::npos)
        << ReadTextFile(trace);
    EXPECT_TRUE(history.CreateTable());
    const int flushed = SyncCountingVfs::SyncsOf(file);
    EXPECT_TRUE(history.Add({L"http://x", 1}));
    SettleWrites();
    EXPECT_GT(SyncCountingVfs::SyncsOf(file), flushed);
    history.Close();
    EXPECT_EQ(SqliteCli(file, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(SqliteCli(file, "SELECT source FROM downloads"), "http://x");
}

// The first start on files of the previous version (the rollback journal): the reads the program
// starts with come before the writers switch the files to the log, which holds each file while it
// flushes it, and the main thread never waits for that switch.
TEST_F(SqliteJournalTest, TheFirstStartOnFilesOfThePreviousVersionNeverWaitsForTheSwitchToTheLog) {
    const char* const files[] = {"Schedules.db", "LiveSchedules.db", "Downloads.db"};
    {
        const RollbackJournal previousVersion;
        ProgramDatabases previous(folder.path());
        WriteLikeTheProgram(previous, 0);
        previous.Settle();
    }
    for (const char* file : files) ASSERT_EQ(SqliteCli(folder / file, "PRAGMA journal_mode"), "delete") << file;
    const std::size_t events = SyncCountingVfs::Events().size();
    const int waits = SyncCountingVfs::CallingThreadWaits();
    SyncCountingVfs::HeldFlushes held(folder / "Schedules.db");

    // The main window's start, and what its windows read as they are made.
    databases.emplace(folder.path());
    EXPECT_FALSE(databases->history.Trim());
    std::vector<TScheduleTableRow> schedules;
    std::vector<TDownloadTableRow> queued;
    std::vector<TLiveScheduleDBRow> reservations;
    databases->schedules.AfterWrites([&] { databases->schedules.SelectSchedules(&schedules); });
    databases->schedules.AfterWrites([&] { databases->schedules.SelectDownloadQueue(&queued); });
    databases->live.AfterWrites([&] { databases->live.SelectAll(&reservations); });
    TDownloadHistory::Record record{L"http://www.youtube.com/watch?v=0", 0};
    EXPECT_TRUE(databases->history.Find(&record));
    EXPECT_EQ(SyncCountingVfs::Events().size(), events) << "a writer set up during the start";

    // Once the start's turn has ended, the writers set up; a switch holds its file meanwhile.
    while (platform::CheckSynchronize()) {}
    ASSERT_TRUE(held.WaitUntilHolding());
    EXPECT_EQ(schedules.size(), 1u);
    EXPECT_EQ(queued.size(), std::size_t{kQueuedPerRound});
    EXPECT_EQ(reservations.size(), 1u);
    EXPECT_EQ(SyncCountingVfs::CallingThreadWaits(), waits);
    held.Release();
    for (const char* file : files) EXPECT_EQ(SqliteCli(folder / file, "PRAGMA journal_mode"), "wal") << file;
    EXPECT_EQ(SyncCountingVfs::CallingThreadWaits(), waits);
}

// On a new file the writer makes the table, switching the file to the log first, which holds it
// while it flushes: the history's trim at the start does not wait for that.
TEST_F(SqliteJournalTest, TheTrimOfANewHistoryNeverWaitsForItsTableToBeMade) {
    const BriefSqliteLockWait briefLockWait;
    const std::string file = folder / "Downloads.db";
    SyncCountingVfs::HeldFlushes held(file);
    TDownloadHistory history;
    history.Open(platform::Utf8ToWide(file));
    history.CreateTable();
    ASSERT_TRUE(held.WaitUntilHolding());
    const int waits = SyncCountingVfs::CallingThreadWaits();
    EXPECT_FALSE(history.Trim()) << "a table just made holds no rows";
    EXPECT_EQ(SyncCountingVfs::CallingThreadWaits(), waits);
    held.Release();
    EXPECT_TRUE(history.Add({L"http://x", 0}));
    history.Close();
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
