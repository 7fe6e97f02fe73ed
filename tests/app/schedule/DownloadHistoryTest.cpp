/*
 * Runs a TDownloadHistory on a real SQLite file in a scratch folder and checks both what it
 * answers and which rows the file ends up with. Add and Remove return before their write has
 * reached the file, so the tests call SettleWrites before they look at the file through a second
 * connection. The fixture opens the history and makes its table, while bulk rows for the trimming
 * tests go in past the history. Two tests take a lock from the second connection, one to keep a
 * write waiting and one to make it fail.
 */
#include <gtest/gtest.h>

#include "app/schedule/DownloadHistory.h"
#include "platform/text/Encoding.h"
#include "platform/thread/MainThread.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SettledWrites.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

class DownloadHistoryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(history.Open(platform::Utf8ToWide(path)));
        ASSERT_TRUE(history.CreateTable());
        // The table must be in the file before a test goes on, since Fill inserts into it over
        // another connection.
        SettleWrites();
    }

    // `rows` rows in one transaction, the i-th stored at `time(i)`, and free pages in the file,
    // which only a compaction gives back.
    void Fill(int rows, double (*time)(int)) {
        SqliteTestConnection other(path);
        other.Exec("BEGIN");
        for (int i = 0; i < rows; ++i) {
            other.Exec("INSERT INTO downloads VALUES ('http://v/" + std::to_string(i) + "', " +
                       std::to_string(time(i)) + ")");
        }
        other.Exec("COMMIT");
        // Dropping the filler table leaves its pages on the file's free list, so a later
        // freelist_count of 0 shows that the file was compacted.
        other.Exec("CREATE TABLE filler (b BLOB); INSERT INTO filler VALUES (zeroblob(200000)); DROP TABLE filler");
    }
    // Each query opens its own connection, so it sees only what is committed in the file and none
    // of the history's waiting writes.
    std::string Query(const std::string& sql) { return SqliteTestConnection(path).QueryText(sql); }

    // The order of these members matters: path is built from folder, and history, declared last,
    // is destroyed before the folder.
    ScratchFolder folder;
    std::string path = folder / "Downloads.db";
    TDownloadHistory history;
};

TEST_F(DownloadHistoryTest, SourcesAreAddedFoundAndRemoved) {
    EXPECT_TRUE(history.Add({L"http://www.youtube.com/watch?v=あ", 42000.5}));
    EXPECT_FALSE(history.Add({L"http://www.youtube.com/watch?v=あ", 42999.0})) << "the source is the key";
    SettleWrites();
    EXPECT_FALSE(history.Add({L"http://www.youtube.com/watch?v=あ", 42999.0})) << "once in the file too";

    TDownloadHistory::Record found{L"http://www.youtube.com/watch?v=あ", 0};
    ASSERT_TRUE(history.Find(&found));
    EXPECT_EQ(found.datetime.Val, 42000.5) << "the first time stays";
    EXPECT_EQ(Query("SELECT datetime FROM downloads"), "42000.5");

    // The time 7 is a marker: a search that finds nothing must leave the caller's record as it
    // was.
    TDownloadHistory::Record missing{L"http://other", 7};
    EXPECT_FALSE(history.Find(&missing));
    EXPECT_EQ(missing.source, L"http://other");
    EXPECT_EQ(missing.datetime.Val, 7);
    EXPECT_FALSE(history.Find(nullptr));

    // True does not mean that a row was deleted, as this source was never stored.
    EXPECT_TRUE(history.Remove(L"http://never-stored"));
    EXPECT_TRUE(history.Remove(L"http://www.youtube.com/watch?v=あ"));
    SettleWrites();
    EXPECT_FALSE(history.Find(&found));
}

// The writes are made on a thread of their own; what the history answers counts those still on
// their way as made, in the order they were asked for.
TEST_F(DownloadHistoryTest, EveryAnswerCountsTheWritesAskedBeforeIt) {
    // Nothing is settled inside the loop, so Find and the second Add must answer correctly whether
    // or not the write has landed yet.
    for (int i = 0; i < 500; ++i) {
        const std::wstring source = L"http://v/" + std::to_wstring(i);
        ASSERT_TRUE(history.Add({source, 40000.0 + i})) << i;
        TDownloadHistory::Record record{source, 0};
        ASSERT_TRUE(history.Find(&record)) << i;
        EXPECT_EQ(record.datetime.Val, 40000.0 + i);
        ASSERT_FALSE(history.Add({source, 1})) << i;
    }
    // One source is removed, added, removed and added again without settling. The count therefore
    // stays at 500, and the time must be 60000, not 50000 or the loop's 40007.
    TDownloadHistory::Record record{L"http://v/7", 0};
    EXPECT_TRUE(history.Remove(L"http://v/7"));
    EXPECT_FALSE(history.Find(&record)) << "removed";
    EXPECT_TRUE(history.Add({L"http://v/7", 50000}));
    EXPECT_TRUE(history.Remove(L"http://v/7"));
    EXPECT_TRUE(history.Add({L"http://v/7", 60000}));
    ASSERT_TRUE(history.Find(&record));
    EXPECT_EQ(record.datetime.Val, 60000) << "the last write of the source counts";
    SettleWrites();
    EXPECT_EQ(Query("SELECT count(*) FROM downloads"), "500");
    EXPECT_EQ(Query("SELECT datetime FROM downloads WHERE source = 'http://v/7'"), "60000.0");
    ASSERT_TRUE(history.Find(&record));
    EXPECT_EQ(record.datetime.Val, 60000);
}

// A finished task's Add and a later Remove of its source, both asked for: a search that looks
// after the Add has answered, while the Remove still waits for the other program's write, finds
// the source removed, not stored as the Add left the file.
TEST_F(DownloadHistoryTest, ASourceRemovedIsNotFoundUntilItsLastWriteHasAnswered) {
    // The long timeout is in force while the history opens again, so that its Remove keeps waiting
    // for the lock below instead of failing.
    TSqliteConnection::SetBusyTimeoutForTesting(600000);
    ASSERT_TRUE(history.Open(platform::Utf8ToWide(path)));
    TSqliteConnection::SetBusyTimeoutForTesting(0);
    const std::wstring source = L"http://www.youtube.com/watch?v=done";
    ASSERT_TRUE(history.Add({source, 42000}));
    // The Add has to be in the file before the other connection takes the write lock, or it would
    // wait behind that lock as well.
    history.WaitForWrites();
    SqliteTestConnection other(path);
    other.Exec("BEGIN IMMEDIATE");
    EXPECT_TRUE(history.Remove(source));
    // Runs the calls queued for the main thread until none is left, which delivers the Add's
    // answer while the Remove is still blocked.
    while (platform::CheckSynchronize()) {}
    TDownloadHistory::Record record{source, 0};
    EXPECT_FALSE(history.Find(&record)) << "found as the Add left the file";
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_FALSE(history.Find(&record));
    EXPECT_EQ(Query("SELECT count(*) FROM downloads"), "0");
}

// An add the file refuses leaves the history as the file has it.
TEST_F(DownloadHistoryTest, AnAddTheFileRefusesIsNotFoundOnceItHasFailed) {
    // The short wait must be set before the connection opens, which is why this test uses a
    // history of its own and not the fixture's.
    const BriefSqliteLockWait briefLockWait;
    TDownloadHistory locked;
    ASSERT_TRUE(locked.Open(platform::Utf8ToWide(path)));
    SqliteTestConnection other(path);
    other.Exec("BEGIN EXCLUSIVE");
    TDownloadHistory::Record record{L"http://refused", 0};
    EXPECT_TRUE(locked.Add({record.source, 42000}));
    EXPECT_TRUE(locked.Find(&record)) << "on its way";
    // The lock is held until the write has failed; a rollback before this wait could let the add
    // succeed.
    locked.WaitForWrites();
    other.Exec("ROLLBACK");
    SettleWrites();
    EXPECT_FALSE(locked.Find(&record));
    EXPECT_TRUE(locked.Add({record.source, 42001})) << "new to the file";
}

TEST_F(DownloadHistoryTest, BelowTwelveThousandRowsTrimChangesNothing) {
    Fill(11999, [](int i) { return 40000.0 + i; });
    // The free pages must exist beforehand, or an unchanged count would not prove that compaction
    // was skipped.
    const std::string freePages = Query("PRAGMA freelist_count");
    ASSERT_NE(freePages, "0");
    EXPECT_FALSE(history.Trim());
    SettleWrites();
    EXPECT_EQ(Query("SELECT count(*) FROM downloads"), "11999");
    EXPECT_EQ(Query("PRAGMA freelist_count"), freePages) << "no compaction";
}

// The times run from 40000 to 51999. The oldest one kept is 41999, and 51999 - 41999 + 1 gives
// 10001 rows: the row at the cut-off stays along with the 10000 newer ones.
TEST_F(DownloadHistoryTest, TwelveThousandRowsAreCutToTheNewestTenThousandAndOne) {
    Fill(12000, [](int i) { return 40000.0 + i; });
    EXPECT_TRUE(history.Trim());
    SettleWrites();
    EXPECT_EQ(Query("SELECT count(*) FROM downloads"), "10001");
    EXPECT_EQ(Query("SELECT min(datetime) FROM downloads"), "41999.0");
    EXPECT_EQ(Query("PRAGMA freelist_count"), "0");
}

// With one time for all rows none is older than the cut-off, so nothing is deleted, yet Trim still
// answers true and compacts.
TEST_F(DownloadHistoryTest, RowsSharingTheCutOffTimeAllStayButTheFileIsCompacted) {
    Fill(12000, [](int) { return 41000.25; });
    ASSERT_NE(Query("PRAGMA freelist_count"), "0");
    EXPECT_TRUE(history.Trim());
    SettleWrites();
    EXPECT_EQ(Query("SELECT count(*) FROM downloads"), "12000");
    EXPECT_EQ(Query("PRAGMA freelist_count"), "0");
}

TEST(DownloadHistoryClosedTest, WithoutAConnectionEveryOperationAnswersFalse) {
    TDownloadHistory history;
    TDownloadHistory::Record record{L"http://x", 1};
    EXPECT_FALSE(history.CreateTable());
    EXPECT_FALSE(history.Trim());
    EXPECT_FALSE(history.Add(record));
    EXPECT_FALSE(history.Find(&record));
    EXPECT_FALSE(history.Remove(L"http://x"));
    EXPECT_FALSE(history.Close());

    // A history that failed without a connection can still be opened, and after Close it refuses
    // again.
    ScratchFolder folder;
    ASSERT_TRUE(history.Open(platform::Utf8ToWide(folder / "Downloads.db")));
    EXPECT_TRUE(history.Close());
    EXPECT_FALSE(history.Add(record));
}

}  // namespace
