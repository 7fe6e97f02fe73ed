/*
 * Keeps schedules, found downloads and file transfers in three SQLite tables. Selects run at once
 * on the calling side, while each change is packed into a function that the connection's writer
 * runs later, in the order queued. Those functions therefore capture copies of what they need and
 * never touch the object's members. `batch_` tells the calling side that a batch is open; on the
 * writer's side SQLite's autocommit state tells whether its transaction still exists. Open comes
 * before the other calls, as it gives them their connection.
 */
#include "app/schedule/ScheduleDB.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

#include "app/schedule/SqliteStatement.h"
#include "platform/vcl/Assert.h"

namespace {

// ReadSchedule reads these columns by position, so the two change together. The text ends without
// a WHERE so that SelectSchedule can append its own.
constexpr const wchar_t* kScheduleColumns =
    L"SELECT id,name,command,format_name,week_flag,max_count,auto_copy_destination,start_time,next_execution,enabled "
    L"FROM schedules";

TScheduleTableRow ReadSchedule(TSqliteStatement& s) {
    TScheduleTableRow row;
    row.id = s.ColumnInt64(0);
    row.name = s.ColumnText(1);
    row.command = s.ColumnText(2);
    row.format_name = s.ColumnText(3);
    row.week_flag = s.ColumnText(4);
    row.max_count = s.ColumnInt(5);
    row.auto_copy_destination = s.ColumnText(6);
    row.start_time = s.ColumnDouble(7);
    row.next_execution = s.ColumnDouble(8);
    row.enabled = s.ColumnInt(9) != 0;
    return row;
}

// The nine columns that insert and update share, from parameter 1.
void BindSchedule(TSqliteStatement& s, const TScheduleTableRow& row) {
    // Parameters count from 1, while the columns in ReadSchedule count from 0. The id is left out:
    // an insert lets SQLite choose it, and an update binds it after these nine.
    s.BindText(1, row.name);
    s.BindText(2, row.command);
    s.BindText(3, row.format_name);
    s.BindText(4, row.week_flag);
    s.BindInt(5, row.max_count);
    s.BindText(6, row.auto_copy_destination);
    s.BindDouble(7, row.start_time);
    s.BindDouble(8, row.next_execution);
    s.BindInt(9, row.enabled ? 1 : 0);
}

TDownloadTableRow ReadDownload(TSqliteStatement& s) {
    TDownloadTableRow row;
    row.id = s.ColumnInt64(0);
    row.title = s.ColumnText(1);
    row.duration = s.ColumnText(2);
    row.description = s.ColumnText(3);
    // The address stays UTF-8 both ways (BindUtf8 when it is added), unlike the other texts, which
    // pass through wide strings.
    row.url = s.ColumnUtf8(4);
    row.format_name = s.ColumnText(5);
    row.auto_copy_destination = s.ColumnText(6);
    return row;
}

// Commits the open transaction, or rolls it back when the commit fails; whether it committed.
bool CommitOrRollBack(sqlite3* db) {
    if (TSqliteStatement(db, L"COMMIT").StepToEnd()) return true;
    // A commit that met a lock leaves the transaction open, and the next BEGIN on this connection
    // would then fail. When SQLite has already ended the transaction, this statement merely fails
    // too, so its result is not looked at.
    TSqliteStatement(db, L"ROLLBACK").Step();
    return false;
}

// Deletes the rows of these ids in one deferred transaction, as a batch takes the other program's
// lock; the deletes before a failed one stay, as they would have one transaction each. Whether
// all went.
bool DeleteRows(sqlite3* db, const wchar_t* sql, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return true;
    // SQLite does not nest transactions, so this fails while a batch is open; DeleteByIds goes
    // through Write, which commits the batch first.
    if (!TSqliteStatement(db, L"BEGIN").StepToEnd()) return false;
    std::size_t done = 0;
    {
        // The inner block destroys the statement before the commit, so that no delete is still in
        // progress when COMMIT runs.
        TSqliteStatement s(db, sql);
        for (; done < ids.size(); ++done) {
            // A statement that has been stepped takes no new values until it is reset; before the
            // first step the reset does nothing.
            s.Reset();
            s.BindInt64(1, ids[done]);
            // An id without a row also ends in SQLITE_DONE and counts as deleted. With ids 4, 9,
            // 12 and a failure at 9, `done` stays 1: row 4 is committed, 12 is not tried, and the
            // answer is false.
            if (s.Step() != SQLITE_DONE) break;
        }
    }
    // On some errors (a full disk, a failed write) SQLite has rolled the whole transaction back: the
    // commit fails.
    return CommitOrRollBack(db) && done == ids.size();
}

// The positions follow the column list in SelectCopyQueue, not the table's own order, where path
// comes after message.
TCopyTableRow ReadCopy(TSqliteStatement& s) {
    TCopyTableRow row;
    row.id = s.ColumnInt64(0);
    row.file_name = s.ColumnText(1);
    row.destination = s.ColumnText(2);
    row.path = s.ColumnText(3);
    row.status = s.ColumnInt(4);
    row.message = s.ColumnText(5);
    row.date = s.ColumnDouble(6);
    return row;
}

}  // namespace

bool TScheduleDB::Open(const std::wstring& path) {
    if (!mSqlite.Open(path)) throw EScheduleDBError("スケジュールデータベースを開けません。");
    // What its first statement would meet: a file that is no database, or cannot be read.
    if (!mSqlite.Readable()) {
        // Closed before the throw, so that a caller who catches the error is not left with a
        // connection to an unreadable file.
        mSqlite.Close();
        throw EScheduleDBError("スケジュールデータの初期化に失敗しました。");
    }
    CreateTables();
    return true;
}

void TScheduleDB::Close() {
    // An open batch ends with the connection, lost whole as in a kill.
    batch_.reset();
    // With `batch_` already empty, a later Open does not try to commit the old batch on the new
    // connection.
    mSqlite.Close();
}

void TScheduleDB::Post(TDatabaseWrite write, TWriteDone done) {
    // ReportWrite joins the fixed message, `done` and the common handler into the one callback the
    // writer gets.
    mSqlite.Write(std::move(write.run), ReportWrite<EScheduleDBError>(write.message, std::move(done), errors_));
}

void TScheduleDB::Write(TDatabaseWrite write, TWriteDone done) {
    // The COMMIT is queued ahead of the write, and the writer keeps that order, so the write runs
    // outside the batch's transaction.
    CommitOpenBatch();
    Post(std::move(write), std::move(done));
}

void TScheduleDB::WriteInTurn(std::vector<TDatabaseWrite> writes, TWriteDone done) {
    CommitOpenBatch();
    WriteInTurnOn<EScheduleDBError>(mSqlite, std::move(writes), std::move(done), errors_);
}

void TScheduleDB::CreateTables() {
    CommitOpenBatch();
    // Static because the function posted below runs on the writer after this call may have
    // returned, and still reads the table texts.
    static const struct {
        const char* name;
        const wchar_t* sql;
    } tables[] = {
        {"schedules",
         L"CREATE TABLE IF NOT EXISTS schedules (id INTEGER PRIMARY KEY,name TEXT,command TEXT,format_name TEXT,"
         L"week_flag TEXT,max_count INTEGER,auto_copy_destination TEXT,start_time REAL,next_execution REAL,enabled "
         L"BOOL)"},
        {"download_queue",
         L"CREATE TABLE IF NOT EXISTS download_queue (id INTEGER PRIMARY KEY,title TEXT,duration TEXT,description "
         L"TEXT,url TEXT,format_name TEXT,auto_copy_destination TEXT)"},
        {"copy_queue",
         L"CREATE TABLE IF NOT EXISTS copy_queue (id INTEGER PRIMARY KEY,file_name TEXT,destination TEXT,status "
         L"INTEGER,message TEXT,path TEXT,date REAL)"},
    };
    // A file that has them asks nothing of the writer, which may be unable to write it.
    if (std::all_of(std::begin(tables), std::end(tables),
                    [this](const auto& table) { return mSqlite.HasTable(table.name); })) {
        return;
    }
    // HasTable answers from the names read when the file was opened, so a table may have been made
    // since; IF NOT EXISTS lets that pass as success. The first statement that fails stops the
    // rest, and tables already made stay.
    Post({[](sqlite3* db) {
              return std::all_of(std::begin(tables), std::end(tables),
                                 [db](const auto& table) { return TSqliteStatement(db, table.sql).StepToEnd(); });
          },
          "スケジュールデータの初期化に失敗しました。"},
         {});
}

void TScheduleDB::SelectSchedules(std::vector<TScheduleTableRow>* array_ptr) {
    VCL_ASSERT(array_ptr);
    SelectRows(mSqlite, kScheduleColumns, *array_ptr, ReadSchedule);
}

bool TScheduleDB::SelectSchedule(std::int64_t id, TScheduleTableRow* row_ptr) {
    return SelectRowById(mSqlite, std::wstring(kScheduleColumns) + L" WHERE id = ?", id, *row_ptr, ReadSchedule);
}

void TScheduleDB::AddSchedule(const TScheduleTableRow& row, TWriteDone done) {
    // The row is copied into the function, since the caller's may be gone or changed by the time
    // the writer runs it.
    Write({[row](sqlite3* db) {
               TSqliteStatement s(
                   db,
                   L"INSERT INTO schedules (name,command,format_name,week_flag,max_count,"
                   L"auto_copy_destination,start_time,next_execution,enabled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
               BindSchedule(s, row);
               return s.StepToEnd();
           },
           "スケジュールデータの追加に失敗しました。"},
          std::move(done));
}

void TScheduleDB::UpdateSchedule(const TScheduleTableRow& row, TWriteDone done) {
    Write({[row](sqlite3* db) {
               TSqliteStatement s(
                   db,
                   L"UPDATE schedules SET name = ?,command = ?,format_name = ?,week_flag = ?,max_count = ?,"
                   L"auto_copy_destination = ?,start_time = ?,next_execution = ?,enabled = ? WHERE id = ?");
               BindSchedule(s, row);
               // Parameter 10 is the id in the WHERE, right after the nine of BindSchedule. An id
               // that matches no row changes nothing and still counts as success.
               s.BindInt64(10, row.id);
               return s.StepToEnd();
           },
           "スケジュールデータの更新に失敗しました。"},
          std::move(done));
}

void TScheduleDB::DeleteSchedule(std::int64_t id, TWriteDone done) {
    Write(DeleteById(L"DELETE FROM schedules WHERE id = ?", id, "スケジュールデータの削除に失敗しました。"),
          std::move(done));
}

// Only the pointer to `sql` is captured, so the text must outlive the queued write; the callers
// here pass string literals.
TDatabaseWrite TScheduleDB::DeleteById(const wchar_t* sql, std::int64_t id, const char* message) {
    return {[sql, id](sqlite3* db) { return ExecuteWithId(db, sql, id); }, message};
}

void TScheduleDB::DeleteByIds(const wchar_t* sql, const std::vector<std::int64_t>& ids, const char* message,
                              TWriteDone done) {
    // An empty list queues nothing: `done` is not called, and an open batch stays open.
    if (ids.empty()) return;
    Write({[sql, ids](sqlite3* db) { return DeleteRows(db, sql, ids); }, message}, std::move(done));
}

void TScheduleDB::SelectDownloadQueue(std::vector<TDownloadTableRow>* array_ptr) {
    SelectRows(mSqlite,
               L"SELECT id,title,duration,description,url,format_name,auto_copy_destination FROM download_queue",
               *array_ptr, ReadDownload);
}

void TScheduleDB::AddDownloadQueue(const TDownloadTableRow& row, TWriteDone done) {
    // Taken now and captured, because by the time the writer runs the insert `batch_` may already
    // be empty or belong to a later batch.
    const bool inBatch = InBatch();
    // The insert's own `done` comes first, then the batch's; if that is empty too, the error goes
    // to the common handler.
    if (!done && inBatch) done = *batch_;
    // Post and not Write, which would commit the very batch this row is to join.
    Post({[row, inBatch](sqlite3* db) {
              // The batch it belongs to is gone: alone, it would outlive the rows found before it.
              if (inBatch && sqlite3_get_autocommit(db)) return false;
              TSqliteStatement s(db,
                                 L"INSERT INTO download_queue (title,duration,description,url,format_name,"
                                 L"auto_copy_destination) VALUES (?, ?, ?, ?, ?, ?)");
              s.BindText(1, row.title);
              s.BindText(2, row.duration);
              s.BindText(3, row.description);
              s.BindUtf8(4, row.url);
              s.BindText(5, row.format_name);
              s.BindText(6, row.auto_copy_destination);
              return s.StepToEnd();
          },
          "ダウンロードキューの追加に失敗しました。"},
         std::move(done));
}

void TScheduleDB::DeleteDownloadQueue(std::int64_t id, TWriteDone done) {
    Write(DeleteById(L"DELETE FROM download_queue WHERE id = ?", id, "ダウンロードキューの削除に失敗しました。"),
          std::move(done));
}

void TScheduleDB::DeleteDownloadQueueRows(const std::vector<std::int64_t>& ids, TWriteDone done) {
    DeleteByIds(L"DELETE FROM download_queue WHERE id = ?", ids, "ダウンロードキューの削除に失敗しました。",
                std::move(done));
}

void TScheduleDB::BeginBatch(TWriteDone done) {
    CommitOpenBatch();
    // Copied, since the BEGIN below needs `done` as well. The batch counts as open from here even
    // if BEGIN later fails on the writer; its inserts and its commit then find no transaction and
    // report failure themselves.
    batch_ = done;
    // Deferred: the first insert takes the lock, and meets the other program's as a single one would.
    Post({[](sqlite3* db) { return TSqliteStatement(db, L"BEGIN").StepToEnd(); },
          "ダウンロードキューの追加に失敗しました。"},
         std::move(done));
}

void TScheduleDB::CommitBatch(TWriteDone done) {
    // Without a batch nothing is queued and `done` is not called.
    if (!InBatch()) return;
    // Must come before the reset, which destroys the batch's `done`.
    if (!done) done = *batch_;
    batch_.reset();
    // BeginBatch, two AddDownloadQueue and a DeleteSchedule reach the writer as BEGIN, INSERT,
    // INSERT, COMMIT, DELETE. If SQLite has already rolled the batch back, this reports failure
    // without trying a COMMIT.
    Post({[](sqlite3* db) { return !sqlite3_get_autocommit(db) && CommitOrRollBack(db); },
          "ダウンロードキューの追加に失敗しました。"},
         std::move(done));
}

void TScheduleDB::CommitOpenBatch() {
    // A write that must outlive a lost batch (a row handed to a task, a finished download's
    // transfer, a schedule change) is not left to share its fate.
    CommitBatch();
}

void TScheduleDB::SelectCopyQueue(std::vector<TCopyTableRow>* array_ptr) {
    SelectRows(mSqlite, L"SELECT id,file_name,destination,path,status,message,date FROM copy_queue", *array_ptr,
               ReadCopy);
}

void TScheduleDB::AddCopyQueue(const TCopyTableRow& row, TWriteDone done) {
    // The time of the call, not of the write.
    const double date = Now();
    Write({[row, date](sqlite3* db) {
               TSqliteStatement s(
                   db,
                   L"INSERT INTO copy_queue (file_name,destination,path,status,message,date) VALUES (?, ?, ?, "
                   L"?, ?, ?)");
               s.BindText(1, row.file_name);
               s.BindText(2, row.destination);
               s.BindText(3, row.path);
               s.BindInt(4, row.status);
               s.BindText(5, row.message);
               s.BindDouble(6, date);
               return s.StepToEnd();
           },
           "転送キューの追加に失敗しました。"},
          std::move(done));
}

// Only describes the delete; nothing is queued until the result is given to Write or WriteInTurn.
TDatabaseWrite TScheduleDB::DeleteCopyQueueWrite(std::int64_t id) {
    return DeleteById(L"DELETE FROM copy_queue WHERE id = ?", id, "転送キューの削除に失敗しました。");
}

void TScheduleDB::DeleteCopyQueue(std::int64_t id, TWriteDone done) {
    Write(DeleteCopyQueueWrite(id), std::move(done));
}

void TScheduleDB::DeleteCopyQueueRows(const std::vector<std::int64_t>& ids, TWriteDone done) {
    DeleteByIds(L"DELETE FROM copy_queue WHERE id = ?", ids, "転送キューの削除に失敗しました。", std::move(done));
}

TDatabaseWrite TScheduleDB::UpdateCopyQueueStatusWrite(std::int64_t id, std::int32_t status,
                                                       const std::wstring& message) {
    return {[id, status, message](sqlite3* db) {
                // The parameters follow the statement's order, with the id last. The bound
                // `message` is the row's text; the literal below is the error reported when the
                // update fails.
                TSqliteStatement s(db, L"UPDATE copy_queue SET status = ?, message = ? WHERE id = ?");
                s.BindInt(1, status);
                s.BindText(2, message);
                s.BindInt64(3, id);
                return s.StepToEnd();
            },
            "転送キューの更新に失敗しました。"};
}

void TScheduleDB::UpdateCopyQueueStatus(std::int64_t id, std::int32_t status, const std::wstring& message,
                                        TWriteDone done) {
    // Status and message are replaced together, so an empty message wipes the one stored before.
    Write(UpdateCopyQueueStatusWrite(id, status, message), std::move(done));
}
