/*
 * Runs TScheduleDB against real files and checks both what it reads back and what another
 * connection finds in the file. Writes are queued and run later, so the tests call Written to wait
 * for them and collect the messages of those that failed; the selects see only what is committed.
 * The fixtures build on one another: a database in a scratch folder, then open batches of queue
 * rows, then other writes that meet such a batch, and deletes of many rows. A second SQLite
 * connection plays the other program, which holds locks, adds triggers or stores rows of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/schedule/ScheduleDB.h"
#include "platform/text/Encoding.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/DatabaseWrites.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RollbackJournal.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

// The order of the members matters. The path is built from the folder, and db comes last so that
// it is destroyed first, while the folder and the error list its handler writes to still exist.
class ScheduleDBTest : public testing::Test {
protected:
    // The handler goes in before Open, because opening already queues a write, the creation of the
    // tables, and its failure must be caught as well.
    void SetUp() override {
        db.SetWriteErrorHandler(errors.Handler());
        db.Open(platform::Utf8ToWide(path));
    }
    // The leading "::" reaches the helper of the same name, which this member hides. Taking the
    // messages also empties the list, so each call reports only what failed since the one before.
    std::vector<std::string> Written() { return ::Written(errors); }
    using Messages = std::vector<std::string>;

    BriefSqliteLockWait briefLockWait;
    ScratchFolder folder;
    std::string path = folder / "Schedules.db";
    WriteErrors errors;
    TScheduleDB db;
};

// Gives the columns different values, so that two of them swapped in a statement would show. The
// times are fractions a double holds exactly: 0.75 is 18:00, and 42037.75 is 18:00 on Monday
// 2015-02-02, one of the two days flagged in "0100010".
TScheduleTableRow Schedule(const std::wstring& name) {
    TScheduleTableRow row;
    row.enabled = true;
    row.max_count = 30;
    row.name = name;
    row.command = L"Query=猫\\;犬;";
    row.format_name = L"iPod (H.264)";
    row.week_flag = L"0100010";
    row.auto_copy_destination = L"PSP";
    row.start_time = 0.75;
    row.next_execution = 42037.75;
    return row;
}

// Leaves the id out, since a stored row gets its own whatever the source row carried. The times
// are compared as raw doubles, so a detour through text or rounding on the way to the file would
// fail here.
void ExpectSameSchedule(const TScheduleTableRow& a, const TScheduleTableRow& b) {
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.max_count, b.max_count);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.command, b.command);
    EXPECT_EQ(a.format_name, b.format_name);
    EXPECT_EQ(a.week_flag, b.week_flag);
    EXPECT_EQ(a.auto_copy_destination, b.auto_copy_destination);
    EXPECT_EQ(a.start_time.Val, b.start_time.Val);
    EXPECT_EQ(a.next_execution.Val, b.next_execution.Val);
}

TEST_F(ScheduleDBTest, SchedulesRoundTripAndTakeTheNextFreeIdWhateverTheRowSays) {
    TScheduleTableRow first = Schedule(L"週末のアニメ 🎬");
    first.id = 77;
    db.AddSchedule(first);
    TScheduleTableRow second = Schedule(L"second");
    // This id is already taken by the first row. If the insert used it, the write would collide
    // instead of getting id 2.
    second.id = 1;
    second.enabled = false;
    second.max_count = -5;
    db.AddSchedule(second);
    ASSERT_EQ(Written(), Messages());

    // Starts with three rows, so a select that appended to the vector would return five.
    std::vector<TScheduleTableRow> rows(3);
    db.SelectSchedules(&rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);
    ExpectSameSchedule(rows[0], first);
    ExpectSameSchedule(rows[1], second);

    TScheduleTableRow one;
    ASSERT_TRUE(db.SelectSchedule(2, &one));
    EXPECT_EQ(one.id, 2);
    ExpectSameSchedule(one, second);

    // Two fields change, but the comparison below covers the whole row, so an update that dropped
    // or blanked another column would fail too.
    rows[0].name = L"renamed";
    rows[0].next_execution = 42100.25;
    db.UpdateSchedule(rows[0]);
    ASSERT_EQ(Written(), Messages());
    ASSERT_TRUE(db.SelectSchedule(1, &one));
    ExpectSameSchedule(one, rows[0]);

    db.DeleteSchedule(1);
    ASSERT_EQ(Written(), Messages());
    db.SelectSchedules(&rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 2);
}

TEST_F(ScheduleDBTest, EmptySelectsClearTheVectorAndAMissLeavesTheRecord) {
    // The tables are made by a queued write. Without this wait the selects below could come back
    // empty merely because no table was there yet.
    ASSERT_EQ(Written(), Messages()) << "the tables";
    std::vector<TScheduleTableRow> schedules(2);
    db.SelectSchedules(&schedules);
    EXPECT_TRUE(schedules.empty());
    std::vector<TDownloadTableRow> downloads(2);
    db.SelectDownloadQueue(&downloads);
    EXPECT_TRUE(downloads.empty());
    std::vector<TCopyTableRow> copies(2);
    db.SelectCopyQueue(&copies);
    EXPECT_TRUE(copies.empty());

    // Holds the very id that is looked up, so the miss comes from the empty table, and a select
    // that cleared the record first would be noticed.
    TScheduleTableRow kept = Schedule(L"kept");
    kept.id = 9;
    EXPECT_FALSE(db.SelectSchedule(9, &kept));
    EXPECT_EQ(kept.id, 9);
    EXPECT_EQ(kept.name, L"kept");
}

TEST_F(ScheduleDBTest, UpdatesAndDeletesOfMissingIdsSucceedAndChangeNothing) {
    db.AddSchedule(Schedule(L"only"));
    TScheduleTableRow ghost = Schedule(L"ghost");
    ghost.id = 500;
    db.UpdateSchedule(ghost);
    db.DeleteSchedule(500);
    db.DeleteDownloadQueue(500);
    db.DeleteCopyQueue(500);
    db.UpdateCopyQueueStatus(500, 1, L"x");
    // One wait covers all five writes above. SQLite treats an UPDATE or DELETE that matches no row
    // as a success, so no message may arrive.
    EXPECT_EQ(Written(), Messages());
    std::vector<TScheduleTableRow> rows;
    db.SelectSchedules(&rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, L"only");
}

TEST_F(ScheduleDBTest, ValuesOtherProgramsStoredReadAsTheProgramExpects) {
    ASSERT_EQ(Written(), Messages()) << "the tables";
    // A separate connection stores values this program does not write itself. Row 5 names no text
    // columns, which leaves them NULL, and has 2 as its flag; row 6 sets NULL outright.
    SqliteTestConnection other(path);
    other.Exec("INSERT INTO schedules (id, enabled) VALUES (5, 2)");
    other.Exec("INSERT INTO schedules (id, enabled, week_flag) VALUES (6, 0, NULL)");
    std::vector<TScheduleTableRow> rows;
    db.SelectSchedules(&rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].enabled) << "any non-zero value is true";
    EXPECT_FALSE(rows[1].enabled);
    EXPECT_EQ(rows[0].name, L"") << "NULL reads as the empty text";
    EXPECT_EQ(rows[1].week_flag, L"");
}

TEST_F(ScheduleDBTest, TextsEndAtTheirFirstNul) {
    // The length has to be given, as the constructor would otherwise stop at the NUL and the test
    // would prove nothing. The 7 counts three letters, the NUL and three more letters.
    TScheduleTableRow row = Schedule(std::wstring(L"abc\0def", 7));
    db.AddSchedule(row);
    ASSERT_EQ(Written(), Messages());
    TScheduleTableRow back;
    ASSERT_TRUE(db.SelectSchedule(1, &back));
    EXPECT_EQ(back.name, L"abc");

    TDownloadTableRow download;
    // Eleven bytes: nine up to the last slash, the NUL and the "b". Only the first nine come back.
    download.url = std::string("http://a/\0b", 11);
    db.AddDownloadQueue(download);
    ASSERT_EQ(Written(), Messages());
    std::vector<TDownloadTableRow> downloads;
    db.SelectDownloadQueue(&downloads);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].url, "http://a/");
}

TEST_F(ScheduleDBTest, TheDownloadQueueKeepsItsUtf8Url) {
    TDownloadTableRow row;
    row.id = 40;
    row.title = L"タイトル";
    row.duration = L"3:25";
    row.description = L"説明;\\";
    // The url is a byte string while the other texts are wide. The escapes are one three-byte and
    // one four-byte UTF-8 sequence, which must return byte for byte.
    row.url = "http://www.nicovideo.jp/watch/sm9?q=\xE3\x81\x82\xF0\x9F\x8E\xAC";
    row.format_name = L"ダウンロードのみ";
    row.auto_copy_destination = L"PSP";
    db.AddDownloadQueue(row);
    // The same row again is a second entry with an id of its own: the queue does not reject a
    // repeated url, and the 40 set above is ignored both times.
    db.AddDownloadQueue(row);
    ASSERT_EQ(Written(), Messages());

    std::vector<TDownloadTableRow> rows;
    db.SelectDownloadQueue(&rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[0].title, row.title);
    EXPECT_EQ(rows[0].duration, row.duration);
    EXPECT_EQ(rows[0].description, row.description);
    EXPECT_EQ(rows[0].url, row.url);
    EXPECT_EQ(rows[0].format_name, row.format_name);
    EXPECT_EQ(rows[0].auto_copy_destination, row.auto_copy_destination);

    db.DeleteDownloadQueue(1);
    ASSERT_EQ(Written(), Messages());
    db.SelectDownloadQueue(&rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 2);
}

// --- Batches ------------------------------------------------------------------------------------

class ScheduleDBBatchTest : public ScheduleDBTest {
protected:
    // Leaves the batch open on purpose; the caller decides whether it is committed, cut off by a
    // close or ended by another write.
    void AddBatchOf(int count) {
        db.BeginBatch();
        for (int n = 0; n < count; ++n) db.AddDownloadQueue(TDownloadTableRow());
    }
    // Asks the file through a connection of its own, so rows of a batch that is still open do not
    // count.
    std::string QueuedInTheFile() { return SqliteCli(path, "SELECT count(*) FROM download_queue"); }
};

TEST_F(ScheduleDBBatchTest, ABatchReachesTheFileWholeAtItsCommitAndNotBefore) {
    EXPECT_FALSE(db.InBatch());
    AddBatchOf(3);
    EXPECT_TRUE(db.InBatch());
    // Waits until the inserts have run without committing them. The zeros below therefore mean
    // that the rows are held back by the transaction, not that they are still queued.
    ASSERT_EQ(Written(), Messages());
    std::vector<TDownloadTableRow> rows;
    db.SelectDownloadQueue(&rows);
    EXPECT_EQ(rows.size(), 0u) << "the reads see what is committed";
    EXPECT_EQ(QueuedInTheFile(), "0");
    db.CommitBatch();
    EXPECT_FALSE(db.InBatch());
    ASSERT_EQ(Written(), Messages());
    EXPECT_EQ(QueuedInTheFile(), "3");
    db.SelectDownloadQueue(&rows);
    EXPECT_EQ(rows.size(), 3u);
}

TEST_F(ScheduleDBBatchTest, ABatchLeftOpenWhenTheConnectionEndsIsLostWholeAndNothingElse) {
    // Written outside the batch, so it commits on its own and is the one row that must survive the
    // close.
    db.AddDownloadQueue(TDownloadTableRow());
    AddBatchOf(2);
    db.Close();
    EXPECT_EQ(QueuedInTheFile(), "1");
}

// Only under the rollback journal (a network file system) can the other program hold up a commit:
// with the log, the batch's first insert took all that its commit needs.
TEST_F(ScheduleDBBatchTest, ACommitTheOtherProgramBlocksRollsTheBatchBackAndRaises) {
    // Has to exist before the Open below, which is where the new file gets its journal mode. The
    // path changes as well, since SetUp has already opened the first file without it.
    const RollbackJournal journal;
    path = folder / "rollback.db";
    db.Open(platform::Utf8ToWide(path));
    AddBatchOf(2);
    ASSERT_EQ(Written(), Messages());
    SqliteTestConnection other(path);
    // A reader in a transaction keeps its shared lock, which a commit must wait out.
    other.Exec("BEGIN; SELECT count(*) FROM download_queue;");
    db.CommitBatch();
    // A failed commit is reported with the message of the queue insert, because inserts into the
    // queue are what the batch was made of.
    EXPECT_EQ(Written(), Messages{"ダウンロードキューの追加に失敗しました。"})
        << "the commit went through a reader's lock";
    EXPECT_FALSE(db.InBatch());
    other.Exec("ROLLBACK");
    EXPECT_EQ(QueuedInTheFile(), "0");
    db.AddDownloadQueue(TDownloadTableRow());
    EXPECT_EQ(Written(), Messages());
    EXPECT_EQ(QueuedInTheFile(), "1") << "the connection writes on its own again";
}

// Every write but a queue insert, on a file holding one row of each table: what it changes.
struct OtherWrite {
    // Names the case in the failure messages and also the database file that Prepare creates for
    // it.
    const char* name;
    std::function<void(TScheduleDB&)> write;
    std::string check;  // a query of the file
    std::string before;
    std::string after;
    std::string queuedAfter;  // the download queue's ids once the write and the batch are in
};

// Prepare stores queue row 1 and its batch adds 2 and 3, hence "1,2,3", or "2,3" where the write
// deletes row 1. The status query joins two columns, so "0" is status 0 with an empty message.
// CreateTables finds its three tables in place and must leave the schema at three entries.
const OtherWrite kOtherWrites[] = {
    {"AddSchedule", [](TScheduleDB& db) { db.AddSchedule(Schedule(L"added")); },
     "SELECT group_concat(name) FROM schedules", "stored", "stored,added", "1,2,3"},
    {"UpdateSchedule",
     [](TScheduleDB& db) {
         TScheduleTableRow row = Schedule(L"renamed");
         row.id = 1;
         db.UpdateSchedule(row);
     },
     "SELECT name FROM schedules", "stored", "renamed", "1,2,3"},
    {"DeleteSchedule", [](TScheduleDB& db) { db.DeleteSchedule(1); }, "SELECT count(*) FROM schedules", "1", "0",
     "1,2,3"},
    {"DeleteDownloadQueue", [](TScheduleDB& db) { db.DeleteDownloadQueue(1); },
     "SELECT count(*) FROM download_queue WHERE id = 1", "1", "0", "2,3"},
    {"DeleteDownloadQueueRows", [](TScheduleDB& db) { db.DeleteDownloadQueueRows({1}); },
     "SELECT count(*) FROM download_queue WHERE id = 1", "1", "0", "2,3"},
    {"AddCopyQueue", [](TScheduleDB& db) { db.AddCopyQueue(TCopyTableRow()); }, "SELECT count(*) FROM copy_queue", "1",
     "2", "1,2,3"},
    {"DeleteCopyQueue", [](TScheduleDB& db) { db.DeleteCopyQueue(1); }, "SELECT count(*) FROM copy_queue", "1", "0",
     "1,2,3"},
    {"DeleteCopyQueueRows", [](TScheduleDB& db) { db.DeleteCopyQueueRows({1}); }, "SELECT count(*) FROM copy_queue",
     "1", "0", "1,2,3"},
    {"UpdateCopyQueueStatus", [](TScheduleDB& db) { db.UpdateCopyQueueStatus(1, 2, L"転送エラー"); },
     "SELECT status || message FROM copy_queue", "0", "2転送エラー", "1,2,3"},
    {"CreateTables", [](TScheduleDB& db) { db.CreateTables(); }, "SELECT count(*) FROM sqlite_master", "3", "3",
     "1,2,3"},
};

class ScheduleDBOtherWriteTest : public ScheduleDBBatchTest {
protected:
    // A fresh file per write holding one row of each table, and a batch of two queue rows open.
    void Prepare(const OtherWrite& w) {
        // A file per write keeps the ids predictable: the stored rows get id 1 in each table
        // whatever the earlier cases did.
        path = folder / (std::string(w.name) + ".db");
        db.Open(platform::Utf8ToWide(path));
        db.AddSchedule(Schedule(L"stored"));
        db.AddDownloadQueue(TDownloadTableRow());
        db.AddCopyQueue(TCopyTableRow());
        AddBatchOf(2);
    }
    std::string QueuedIds() { return SqliteCli(path, "SELECT group_concat(id) FROM download_queue"); }
};

TEST_F(ScheduleDBOtherWriteTest, AnotherWriteCommitsTheOpenBatchFirstSoAKillLosesNeither) {
    for (const OtherWrite& w : kOtherWrites) {
        Prepare(w);
        w.write(db);
        // Checked before anything has waited, so the batch must count as ended as soon as the
        // other write is asked for.
        EXPECT_FALSE(db.InBatch()) << w.name;
        EXPECT_EQ(Written(), Messages()) << w.name;
        // Closed before the file is read, so that the results cannot depend on a transaction this
        // connection still holds.
        db.Close();
        EXPECT_EQ(SqliteCli(path, w.check), w.after) << w.name << ": the write survives the connection";
        EXPECT_EQ(QueuedIds(), w.queuedAfter) << w.name << ": and so does the batch before it";
    }
}

// As a commit the other program blocks, under the rollback journal: the batch goes whole, and
// the write comes after it on its own, never inside it.
TEST_F(ScheduleDBOtherWriteTest, ABatchThatCannotCommitRollsBackWholeAndTheWriteIsNotPartOfIt) {
    const RollbackJournal journal;
    for (const OtherWrite& w : kOtherWrites) {
        Prepare(w);
        ASSERT_EQ(Written(), Messages()) << w.name;
        SqliteTestConnection other(path);
        // A reader in a transaction keeps its shared lock, which a commit must wait out.
        other.Exec("BEGIN; SELECT count(*) FROM download_queue;");
        w.write(db);
        EXPECT_FALSE(db.InBatch()) << w.name;
        // The list may hold more than one message: the reader that blocks the batch's commit also
        // blocks a write that follows on its own. Only the first is compared, and it has to be the
        // batch's.
        const Messages messages = Written();
        ASSERT_FALSE(messages.empty()) << w.name << " went ahead inside the batch";
        EXPECT_EQ(messages.front(), "ダウンロードキューの追加に失敗しました。") << w.name;
        other.Exec("ROLLBACK");
        db.Close();
        // Rows 2 and 3 went with the batch. Row 1 stays even where the write was to delete it, as
        // that delete could not commit past the reader either.
        EXPECT_EQ(QueuedIds(), "1") << w.name;
    }
}

// --- Deleting many rows -------------------------------------------------------------------------

// A queue's table, how to fill it, and its delete of many rows.
struct QueueTable {
    std::string table;
    // Only the tail of a statement: Fill puts the WITH clause that defines n in front of it.
    std::string insert;  // of the numbers n(i) from 1
    // A call through a member pointer gets no default arguments, so Delete has to pass an empty
    // TWriteDone itself.
    void (TScheduleDB::*deleteRows)(const std::vector<std::int64_t>&, TWriteDone);
    std::string error;
};

const QueueTable kQueueTables[] = {
    {"download_queue", "INSERT INTO download_queue (title, url) SELECT 'video ' || i, 'http://v/' || i FROM n",
     &TScheduleDB::DeleteDownloadQueueRows, "ダウンロードキューの削除に失敗しました。"},
    {"copy_queue", "INSERT INTO copy_queue (file_name, status) SELECT 'clip' || i || '.mp4', 0 FROM n",
     &TScheduleDB::DeleteCopyQueueRows, "転送キューの削除に失敗しました。"},
};

class ScheduleDBDeleteRowsTest : public ScheduleDBTest {
protected:
    // Rows with the ids 1 to `rows`, written by the other program in one transaction.
    void Fill(const QueueTable& q, int rows) {
        // The insert below comes from another connection and needs the tables, which this database
        // creates in a queued write.
        ASSERT_EQ(Written(), Messages()) << "the tables";
        SqliteTestConnection other(path);
        other.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
                   ") " + q.insert);
    }
    std::string IdsInTheFile(const QueueTable& q) { return SqliteCli(path, "SELECT group_concat(id) FROM " + q.table); }
    // Deletes and answers the message it reported, "" for none.
    std::string Delete(const QueueTable& q, const std::vector<std::int64_t>& ids) {
        (db.*q.deleteRows)(ids, {});
        const Messages messages = Written();
        return messages.empty() ? "" : messages.front();
    }
};

// Writes ids the way group_concat does, with bare commas: 7, 14 gives "7,14". The order is the
// caller's, so it has to match the order in which the query returns the rows.
std::string Joined(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (const std::int64_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

TEST_F(ScheduleDBDeleteRowsTest, ManyRowsLeaveInOneCommit) {
    for (const QueueTable& q : kQueueTables) {
        Fill(q, 1000);
        std::vector<std::int64_t> gone;
        std::vector<std::int64_t> kept;
        // Multiples of 7 stay, which keeps 142 of the 1000 rows scattered among the deleted ones.
        // Counting down hands the ids over in descending order, so the delete cannot rely on
        // sorted input.
        for (std::int64_t id = 1000; id >= 1; --id) (id % 7 == 0 ? kept : gone).push_back(id);
        gone.push_back(5000);  // no such row: nothing to delete, no error
        // Collected from 994 down to 7, but the file lists its ids upwards.
        std::reverse(kept.begin(), kept.end());
        // Read after Fill, whose own commit must not be counted.
        const unsigned long commits = ReadLogIndex(path).commits;
        EXPECT_EQ(Delete(q, gone), "") << q.table;
        EXPECT_EQ(ReadLogIndex(path).commits, commits + 1) << q.table;
        EXPECT_EQ(IdsInTheFile(q), Joined(kept)) << q.table;

        EXPECT_EQ(Delete(q, {}), "") << q.table;
        EXPECT_EQ(ReadLogIndex(path).commits, commits + 1) << q.table << ": nothing to delete, nothing written";
    }
}

TEST_F(ScheduleDBDeleteRowsTest, ADeleteThatFailsPartWayKeepsTheDeletesBeforeItAndReportsItsError) {
    for (const QueueTable& q : kQueueTables) {
        Fill(q, 10);
        SqliteCli(path, "CREATE TRIGGER keep BEFORE DELETE ON " + q.table +
                            " WHEN old.id = 6 BEGIN SELECT RAISE(ABORT, 'kept'); END");
        const unsigned long commits = ReadLogIndex(path).commits;
        // Rows 9 and 2 go, the trigger refuses 6, and 4 and 8 are not tried, although nothing
        // would have stopped them. ABORT undoes just the failing statement and keeps the
        // transaction open, so the two earlier deletes can still be committed, as the single extra
        // commit below shows.
        EXPECT_EQ(Delete(q, {9, 2, 6, 4, 8}), q.error);
        EXPECT_EQ(IdsInTheFile(q), "1,3,4,5,6,7,8,10") << q.table;
        EXPECT_EQ(ReadLogIndex(path).commits, commits + 1) << q.table;
        EXPECT_FALSE(db.InBatch()) << q.table << ": no transaction is left open";
        // Proves that the connection works again once the cause is gone, and frees the trigger's
        // name for the next table.
        SqliteCli(path, "DROP TRIGGER keep");
        EXPECT_EQ(Delete(q, {4, 8}), "") << q.table;
        EXPECT_EQ(IdsInTheFile(q), "1,3,5,6,7,10") << q.table;
    }
}

TEST_F(ScheduleDBDeleteRowsTest, WhileTheOtherProgramHoldsTheFileNothingIsDeletedAndTheFileIsFreedAgain) {
    const struct {
        const char* name;
        std::string lock;
        bool rollbackJournal;
    } locks[] = {
        // Its write lock refuses the first delete.
        {"writer", "BEGIN IMMEDIATE", false},
        {"writer, rollback journal", "BEGIN IMMEDIATE", true},
        // Its shared lock refuses the commit, which must write the file: only under the rollback
        // journal (a network file system).
        {"reader, rollback journal", "BEGIN; SELECT count(*) FROM sqlite_master;", true},
    };
    for (const auto& lock : locks) {
        // Built only for the cases that need it, before the Open below, and kept until the end of
        // this turn so that the whole case runs in one journal mode.
        std::optional<RollbackJournal> journal;
        if (lock.rollbackJournal) journal.emplace();
        path = folder / (std::string(lock.name) + ".db");
        db.Open(platform::Utf8ToWide(path));
        for (const QueueTable& q : kQueueTables) {
            Fill(q, 5);
            SqliteTestConnection other(path);
            other.Exec(lock.lock);
            EXPECT_EQ(Delete(q, {1, 2, 3}), q.error) << q.table << ", " << lock.name;
            EXPECT_FALSE(db.InBatch()) << q.table << ", " << lock.name;
            other.Exec("ROLLBACK");
            // In the reader's case the deletes themselves were accepted and just the commit
            // failed, so all five ids here show that they were rolled back.
            EXPECT_EQ(IdsInTheFile(q), "1,2,3,4,5") << q.table << ", " << lock.name;
            // Fails the test when this connection kept a lock.
            other.Exec("UPDATE " + q.table + " SET id = id WHERE id = 5");
        }
    }
}

TEST_F(ScheduleDBDeleteRowsTest, ADiskThatFillsPartWayTakesEveryDeleteBack) {
    // The child writes alone, and is forked with no writer thread of the test's in it.
    db.Close();
    for (const QueueTable& q : kQueueTables) {
        // Rows over many pages, so that the log or the journal of the deletes outgrows the limit.
        Fill(q, 4000);
        // The limit is 32768 bytes, eight pages of 4096. The check below wants the file to be more
        // than four times that, over 32 pages, so that the deletes have far more to record than
        // may be written.
        const std::uintmax_t limit = 8 * 4096;
        ASSERT_GT(std::stoull(SqliteCli(path, "PRAGMA page_count")) * 4096, 4 * limit);
        std::vector<std::int64_t> ids;
        // Every second row, 2000 in all, spreads the deletes over the whole table, so nearly all
        // of its pages change.
        for (std::int64_t id = 1; id <= 4000; id += 2) ids.push_back(id);
        const bool reported = ThrowsUnderFileSizeLimit(limit, [&] {
            WriteErrors childErrors;
            TScheduleDB child;
            child.SetWriteErrorHandler(childErrors.Handler());
            child.Open(platform::Utf8ToWide(path));
            (child.*q.deleteRows)(ids, {});
            SettleWrites();
            // What the child collects stays in the child process, so an exception is how it tells
            // the test that exactly the expected message arrived. Any other outcome leaves
            // reported false.
            if (childErrors.Take() == Messages{q.error}) throw EScheduleDBError(q.error);
        });
        EXPECT_TRUE(reported) << q.table;
        EXPECT_EQ(SqliteCli(path, "SELECT count(*) FROM " + q.table), "4000") << q.table;
        SqliteCli(path, "DELETE FROM " + q.table);
    }
}

// Writes asked for in turn are asked for at once, each its own statement: the first the file
// refuses ends them, with its own message, and those after it are not made; and the close makes
// them all, with no turn of the main thread between them.
TEST_F(ScheduleDBTest, WritesInTurnEndAtTheFirstRefusedOneAndTheCloseMakesThemAll) {
    SqliteCli(path,
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
              "INSERT INTO copy_queue (file_name, status) SELECT 'clip' || i || '.mp4', 1 FROM n; "
              "CREATE TRIGGER keep BEFORE UPDATE ON copy_queue WHEN old.id = 6 BEGIN SELECT RAISE(ABORT, 'kept'); END");
    // Odd rows leave the queue, even ones wait again.
    const auto writes = [](std::int64_t from) {
        std::vector<TDatabaseWrite> writes;
        for (std::int64_t id = from; id <= 10; ++id) {
            writes.push_back(id % 2 ? TScheduleDB::DeleteCopyQueueWrite(id)
                                    : TScheduleDB::UpdateCopyQueueStatusWrite(id, 0, L""));
        }
        return writes;
    };
    Messages told;
    // The callback is told once for the whole series, with null for success. The failure goes to
    // it and not to the general error handler, which is why Written stays empty below.
    db.WriteInTurn(writes(1), [&told](const Exception* failure) { told.push_back(failure ? failure->Message : ""); });
    EXPECT_EQ(Written(), Messages());
    EXPECT_EQ(told, Messages{"転送キューの更新に失敗しました。"});
    EXPECT_EQ(SqliteCli(path, "SELECT group_concat(id || ':' || status) FROM copy_queue"),
              "2:0,4:0,6:1,7:1,8:1,9:1,10:1");

    SqliteCli(path, "DROP TRIGGER keep");
    // Resumes at the row that was refused: 6, 8 and 10 are updated, 7 and 9 deleted. Close follows
    // directly, so it has to carry out the queued series itself.
    db.WriteInTurn(writes(6));
    db.Close();
    EXPECT_EQ(SqliteCli(path, "SELECT group_concat(id || ':' || status) FROM copy_queue"), "2:0,4:0,6:0,8:0,10:0");
}

TEST_F(ScheduleDBTest, TheCopyQueueStampsTheTimeOfTheAdd) {
    ManualClock clock;
    // The third number is the day of the week and the fourth the day: Sunday 2015-02-01,
    // 21:15:30.250.
    clock.local = {2015, 2, 0, 1, 21, 15, 30, 250};
    TCopyTableRow row;
    row.file_name = L"clip.mp4";
    row.destination = L"PSP";
    row.path = L"/home/u/ビデオ/clip.mp4";
    row.status = 0;
    row.message = L"待機中";
    row.date = 1234.5;
    const double called = Now().Val;
    db.AddCopyQueue(row);
    // The clock moves on before the write has been waited for, so a time taken when the write runs
    // could show up an hour late.
    clock.local.Hour = 22;
    ASSERT_EQ(Written(), Messages());

    std::vector<TCopyTableRow> rows;
    db.SelectCopyQueue(&rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].file_name, row.file_name);
    EXPECT_EQ(rows[0].destination, row.destination);
    EXPECT_EQ(rows[0].path, row.path);
    EXPECT_EQ(rows[0].message, row.message);
    EXPECT_EQ(rows[0].date.Val, called) << "the time of the call, not the row's date nor the write's";

    // Changes status and message alone; the file name is checked afterwards to show that the rest
    // of the row is left as it was.
    db.UpdateCopyQueueStatus(1, 2, L"転送しました");
    ASSERT_EQ(Written(), Messages());
    db.SelectCopyQueue(&rows);
    EXPECT_EQ(rows[0].status, 2);
    EXPECT_EQ(rows[0].message, L"転送しました");
    EXPECT_EQ(rows[0].file_name, row.file_name);
    db.DeleteCopyQueue(1);
    ASSERT_EQ(Written(), Messages());
    db.SelectCopyQueue(&rows);
    EXPECT_TRUE(rows.empty());
}

// The descriptors of this process that are open on the file.
int OpenDescriptorsOn(const std::string& file) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == std::filesystem::path(file)) ++count;
    }
    return count;
}

TEST_F(ScheduleDBTest, ASecondOpenLeavesTheConnectionsOfTheSecondFileOnly) {
    db.AddSchedule(Schedule(L"in the first file"));
    const std::string second = folder / "Other.db";
    EXPECT_TRUE(db.Open(platform::Utf8ToWide(second)));
    // Looked at before any call to Written, so Open itself must have finished the queued write and
    // closed the first file.
    EXPECT_EQ(OpenDescriptorsOn(path), 0) << "the first file's write was made, and its connections closed";
    ASSERT_EQ(Written(), Messages());
    EXPECT_EQ(OpenDescriptorsOn(second), 2) << "the reads' connection and the writer's";
    std::vector<TScheduleTableRow> rows;
    db.SelectSchedules(&rows);
    EXPECT_TRUE(rows.empty());
    db.AddSchedule(Schedule(L"in the second file"));
    ASSERT_EQ(Written(), Messages());
    EXPECT_EQ(SqliteCli(second, "SELECT name FROM schedules"), "in the second file");
    EXPECT_EQ(SqliteCli(path, "SELECT name FROM schedules"), "in the first file");
}

// The other program's write refuses this one's writes, each with its message once its wait is
// over; its selects see the committed rows in the log, and come back empty under the rollback
// journal (a network file system), whose writer locks them out.
TEST_F(ScheduleDBTest, WhileTheOtherProgramWritesWritesFailWithTheirMessagesAndSelectsSeeTheLastCommit) {
    for (const bool rollbackJournal : {false, true}) {
        // Destroyed at the end of each turn; in the first turn it stays empty and the file uses
        // the log.
        std::optional<RollbackJournal> journal;
        if (rollbackJournal) journal.emplace();
        path = folder / (rollbackJournal ? "rollback.db" : "log.db");
        db.Open(platform::Utf8ToWide(path));
        const char* name = rollbackJournal ? "rollback journal" : "log";
        db.AddSchedule(Schedule(L"stored"));
        TDownloadTableRow download;
        db.AddDownloadQueue(download);
        TCopyTableRow copy;
        db.AddCopyQueue(copy);
        ASSERT_EQ(Written(), Messages()) << name;

        SqliteTestConnection other(path);
        // In log mode an exclusive transaction still lets others read, while under the rollback
        // journal it shuts them out. The deletes stay uncommitted, so a reader that gets through
        // must still find the old rows.
        other.Exec("BEGIN EXCLUSIVE; DELETE FROM schedules; DELETE FROM download_queue; DELETE FROM copy_queue;");
        const struct {
            const char* message;
            std::function<void()> write;
            bool readsOnly = false;  // refused only where the writer locks reads out
        } writes[] = {
            // The tables exist: it only reads the schema.
            {"スケジュールデータの初期化に失敗しました。", [&] { db.CreateTables(); }, true},
            {"スケジュールデータの追加に失敗しました。", [&] { db.AddSchedule(Schedule(L"new")); }},
            {"スケジュールデータの更新に失敗しました。", [&] { db.UpdateSchedule(Schedule(L"new")); }},
            {"スケジュールデータの削除に失敗しました。", [&] { db.DeleteSchedule(1); }},
            {"ダウンロードキューの追加に失敗しました。", [&] { db.AddDownloadQueue(download); }},
            {"ダウンロードキューの削除に失敗しました。", [&] { db.DeleteDownloadQueue(1); }},
            {"転送キューの追加に失敗しました。", [&] { db.AddCopyQueue(copy); }},
            {"転送キューの削除に失敗しました。", [&] { db.DeleteCopyQueue(1); }},
            {"ダウンロードキューの削除に失敗しました。", [&] { db.DeleteDownloadQueueRows({1}); }},
            {"転送キューの削除に失敗しました。", [&] { db.DeleteCopyQueueRows({1}); }},
            {"転送キューの更新に失敗しました。", [&] { db.UpdateCopyQueueStatus(1, 1, L"m"); }},
        };
        for (const auto& w : writes) {
            w.write();
            // Settled after each write, so that a message can be matched to the call that caused
            // it. CreateTables is the one entry with two outcomes: no message with the log, its
            // own message under the rollback journal.
            EXPECT_EQ(Written(), w.readsOnly && !rollbackJournal ? Messages() : Messages{w.message}) << name;
        }
        const std::size_t seen = rollbackJournal ? 0 : 1;
        std::vector<TScheduleTableRow> schedules(2);
        db.SelectSchedules(&schedules);
        EXPECT_EQ(schedules.size(), seen) << name;
        TScheduleTableRow row;
        EXPECT_EQ(db.SelectSchedule(1, &row), seen == 1) << name;
        std::vector<TDownloadTableRow> downloads;
        db.SelectDownloadQueue(&downloads);
        EXPECT_EQ(downloads.size(), seen) << name;
        std::vector<TCopyTableRow> copies;
        db.SelectCopyQueue(&copies);
        EXPECT_EQ(copies.size(), seen) << name;

        // Takes back the other program's deletes, so the one row found below is the original, and
        // the add after it shows that the refused writes left the connection usable.
        other.Exec("ROLLBACK");
        db.SelectSchedules(&schedules);
        ASSERT_EQ(schedules.size(), 1u) << name << ": nothing of the failed statements remains";
        EXPECT_EQ(schedules[0].name, L"stored") << name;
        db.AddSchedule(Schedule(L"after"));
        EXPECT_EQ(Written(), Messages()) << name;
    }
}

TEST(ScheduleDBClosedTest, AClosedDatabaseFailsItsWritesAtOnceAndReadsNothing) {
    WriteErrors errors;
    TScheduleDB db;
    db.SetWriteErrorHandler(errors.Handler());
    db.AddSchedule(TScheduleTableRow());
    // Takes the messages without waiting for any writes: with no file open, the failure has to be
    // reported before AddSchedule returns.
    EXPECT_EQ(errors.Take(), std::vector<std::string>{"スケジュールデータの追加に失敗しました。"});
    std::vector<TScheduleTableRow> rows(1);
    db.SelectSchedules(&rows);
    EXPECT_TRUE(rows.empty());
    // Closing a database that was not opened must be accepted as well.
    db.Close();
}

}  // namespace
