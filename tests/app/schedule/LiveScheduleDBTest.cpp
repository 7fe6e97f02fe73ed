/*
 * Checks the reservations table through TLiveScheduleDB on a real SQLite file: round trips,
 * lookups, deletions, and behaviour while another connection holds the file. Add and Delete return
 * no result here; their failures arrive as messages at the error handler. The tests therefore call
 * Written() after their writes, to compare those messages, and mostly before reading rows back. No
 * test creates the table, because opening the database is enough.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "app/schedule/LiveScheduleDB.h"
#include "platform/text/Encoding.h"
#include "tests/support/BriefSqliteLockWait.h"
#include "tests/support/DatabaseWrites.h"
#include "tests/support/RollbackJournal.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SqliteTestConnection.h"

namespace {

class LiveScheduleDBTest : public testing::Test {
protected:
    void SetUp() override {
        // The handler is set before Open, so it is in place before the first write.
        db.SetWriteErrorHandler(errors.Handler());
        db.Open(platform::Utf8ToWide(path));
    }
    std::vector<std::string> Written() { return ::Written(errors); }
    using Messages = std::vector<std::string>;

    // The short lock wait comes first so that it is in force when db opens, and errors is declared
    // before db so that it outlives the database that reports to it.
    BriefSqliteLockWait briefLockWait;
    ScratchFolder folder;
    std::string path = folder / "LiveSchedules.db";
    WriteErrors errors;
    TLiveScheduleDB db;
};

// The id 99 is one the table would not give to a first row, so a test can tell a stored id from
// the one passed in. The start has a long fraction, which shows up any rounding on the way through
// the file.
TLiveScheduleDBRow Reservation() {
    TLiveScheduleDBRow row;
    row.id = 99;
    row.title = L"深夜の生放送 🎙";
    row.url = "http://live.nicovideo.jp/watch/lv1?\xE3\x81\x82";
    row.datetime = 42036.4583333333;
    row.retire_minutes = 10;
    row.retry_interval_minutes = 3;
    row.format_name = L"ダウンロードのみ";
    return row;
}

TEST_F(LiveScheduleDBTest, ReservationsRoundTripWithNewIds) {
    db.Add(Reservation());
    db.Add(Reservation());
    ASSERT_EQ(Written(), Messages());
    // The five rows already in the vector must be replaced, not added to: the size afterwards is
    // 2, not 7.
    std::vector<TLiveScheduleDBRow> rows(5);
    db.SelectAll(&rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);
    const TLiveScheduleDBRow expected = Reservation();
    EXPECT_EQ(rows[0].title, expected.title);
    EXPECT_EQ(rows[0].url, expected.url) << "the UTF-8 bytes come back as they went in";
    EXPECT_EQ(rows[0].datetime.Val, expected.datetime.Val);
    EXPECT_EQ(rows[0].retire_minutes, 10);
    EXPECT_EQ(rows[0].retry_interval_minutes, 3);
    EXPECT_EQ(rows[0].format_name, expected.format_name);

    TLiveScheduleDBRow one;
    ASSERT_TRUE(db.SelectById(2, &one));
    EXPECT_EQ(one.id, 2);
    EXPECT_EQ(one.url, expected.url);
}

TEST_F(LiveScheduleDBTest, DeletedAndMissingRows) {
    db.Add(Reservation());
    db.Delete(1);
    db.Delete(1);
    EXPECT_EQ(Written(), Messages()) << "a missing id deletes nothing and succeeds";
    // A failed lookup must leave the caller's row alone, so it is filled beforehand and compared
    // afterwards.
    TLiveScheduleDBRow untouched = Reservation();
    EXPECT_FALSE(db.SelectById(1, &untouched));
    EXPECT_EQ(untouched.id, 99);
    EXPECT_EQ(untouched.title, Reservation().title);
    std::vector<TLiveScheduleDBRow> rows(1);
    db.SelectAll(&rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(LiveScheduleDBTest, ExistsNeedsTheSameTitleUrlAndExactlyTheSameStart) {
    const TLiveScheduleDBRow stored = Reservation();
    db.Add(stored);
    ASSERT_EQ(Written(), Messages());
    EXPECT_TRUE(db.Exists(stored));

    // std::nextafter gives the closest double above or below the stored start, so these cases
    // would match if the comparison allowed even the smallest tolerance.
    const struct {
        const char* what;
        std::function<void(TLiveScheduleDBRow&)> change;
    } others[] = {
        {"one step later", [](auto& r) { r.datetime = std::nextafter(r.datetime.Val, 1e9); }},
        {"one step earlier", [](auto& r) { r.datetime = std::nextafter(r.datetime.Val, 0.0); }},
        {"a minute later", [](auto& r) { r.datetime = r.datetime + 1.0 / 1440; }},
        {"another title", [](auto& r) { r.title += L" "; }},
        {"another url", [](auto& r) { r.url += "&"; }},
    };
    for (const auto& other : others) {
        TLiveScheduleDBRow row = stored;
        other.change(row);
        EXPECT_FALSE(db.Exists(row)) << other.what;
    }
    // The id, format name and retire minutes differ here and must not keep the reservation from
    // being recognised.
    TLiveScheduleDBRow sameButId = stored;
    sameButId.id = 12345;
    sameButId.format_name = L"other";
    sameButId.retire_minutes = 0;
    EXPECT_TRUE(db.Exists(sameButId)) << "only title, url and start count";
}

// The other program's write refuses this one's writes, each with its message once its wait is
// over; its reads see the committed rows in the log, and nothing under the rollback journal (a
// network file system), whose writer locks them out.
TEST_F(LiveScheduleDBTest, WhileTheOtherProgramWritesWritesFailWithTheirMessagesAndReadsSeeTheLastCommit) {
    for (const bool rollbackJournal : {false, true}) {
        // The optional keeps the rollback journal setting to the second pass, and it is made
        // before Open so that the new file is opened under it.
        std::optional<RollbackJournal> journal;
        if (rollbackJournal) journal.emplace();
        path = folder / (rollbackJournal ? "rollback.db" : "log.db");
        db.Open(platform::Utf8ToWide(path));
        const char* name = rollbackJournal ? "rollback journal" : "log";
        db.Add(Reservation());
        ASSERT_EQ(Written(), Messages()) << name;
        SqliteTestConnection other(path);
        // This deletion is never committed. Under the log, readers still find the one committed
        // row; under the rollback journal they are locked out, and SelectAll leaves an empty list.
        other.Exec("BEGIN EXCLUSIVE; DELETE FROM liverec");
        db.Add(Reservation());
        db.Delete(1);
        // Both refused writes report, in the order they were asked for. The second pass expects no
        // messages after its first Add, so this call must also use up the ones it returns.
        EXPECT_EQ(Written(), (Messages{"予約録画データの追加に失敗しました。", "予約録画データの削除に失敗しました。"}))
            << name;
        const bool seen = !rollbackJournal;
        std::vector<TLiveScheduleDBRow> rows;
        db.SelectAll(&rows);
        EXPECT_EQ(rows.size(), seen ? 1u : 0u) << name;
        TLiveScheduleDBRow row;
        EXPECT_EQ(db.SelectById(1, &row), seen) << name;
        EXPECT_EQ(db.Exists(Reservation()), seen) << name;

        other.Exec("ROLLBACK");
        // One row remains in both modes: the refused Add stored no second one, and neither the
        // refused Delete nor the rolled-back deletion took the first.
        db.SelectAll(&rows);
        EXPECT_EQ(rows.size(), 1u) << name;
        EXPECT_TRUE(db.Exists(Reservation())) << name;
    }
}

TEST_F(LiveScheduleDBTest, ASecondOpenSwitchesToTheSecondFile) {
    db.Add(Reservation());
    // Open follows the Add with no wait between them, so a write still on its way must go to the
    // first file and not to the new one.
    EXPECT_TRUE(db.Open(platform::Utf8ToWide(folder / "Other.db")));
    ASSERT_EQ(Written(), Messages());
    std::vector<TLiveScheduleDBRow> rows;
    db.SelectAll(&rows);
    EXPECT_TRUE(rows.empty());
    // The first file is read from outside db, which by now is connected to the second.
    EXPECT_EQ(SqliteCli(path, "SELECT count(*) FROM liverec"), "1");
}

}  // namespace
