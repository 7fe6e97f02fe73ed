/*
 * Keeps the reserved recordings in one SQLite table, liverec. Reads prepare a statement on the
 * connection and answer directly, while changes are described as a function plus a fixed failure
 * message and queued on the connection's writer. What such a function needs has to be captured by
 * value, as it runs later. Open comes first: it checks that the file can be read and asks for the
 * table ahead of later writes.
 */
#include "app/schedule/LiveScheduleDB.h"

#include <sqlite3.h>

#include "app/schedule/SqliteStatement.h"

namespace {

// ReadRow picks these columns by position, so a change of order here has to be made there too. No
// WHERE is included, which lets SelectById append its own.
constexpr const wchar_t* kColumns =
    L"SELECT id, title, url, datetime, retire_minutes, retry_interval_minutes, format_name FROM liverec";

TLiveScheduleDBRow ReadRow(TSqliteStatement& s) {
    TLiveScheduleDBRow row;
    row.id = s.ColumnInt64(0);
    row.title = s.ColumnText(1);
    row.url = s.ColumnUtf8(2);
    row.datetime = s.ColumnDouble(3);
    row.retire_minutes = s.ColumnInt(4);
    row.retry_interval_minutes = s.ColumnInt(5);
    row.format_name = s.ColumnText(6);
    return row;
}

}  // namespace

bool TLiveScheduleDB::Open(const std::wstring& path) {
    if (!mSqlite.Open(path)) throw ELiveScheduleDBError("スケジュールデータベースを開けません。");
    // What the table's statement would meet first, preparing: a file that cannot be read.
    if (!mSqlite.Readable()) {
        // Closed before raising, so that a failed Open leaves no connection behind.
        mSqlite.Close();
        throw ELiveScheduleDBError("予約録画データベースの初期化に失敗しました。(Prepare)");
    }
    // This only queues the creation; its failure goes to the write-error handler and is not raised
    // by Open.
    CreateTable();
    return true;
}

void TLiveScheduleDB::Close() { mSqlite.Close(); }

void TLiveScheduleDB::Write(TDatabaseWrite write, TWriteDone done) {
    mSqlite.Write(std::move(write.run), ReportWrite<ELiveScheduleDBError>(write.message, std::move(done), errors_));
}

void TLiveScheduleDB::WriteInTurn(std::vector<TDatabaseWrite> writes, TWriteDone done) {
    WriteInTurnOn<ELiveScheduleDBError>(mSqlite, std::move(writes), std::move(done), errors_);
}

void TLiveScheduleDB::CreateTable() {
    // A file that has it asks nothing of the writer, which may be unable to write it.
    if (mSqlite.HasTable("liverec")) return;
    // IF NOT EXISTS still matters after the check above, as the other program may create the table
    // before this write runs.
    Write({[](sqlite3* db) {
               return TSqliteStatement(db,
                                       L"CREATE TABLE IF NOT EXISTS liverec (id INTEGER PRIMARY KEY,title TEXT NOT "
                                       L"NULL,url TEXT NOT NULL,datetime REAL NOT NULL,retire_minutes INTEGER NOT "
                                       L"NULL,retry_interval_minutes INTEGER NOT NULL,format_name TEXT NOT NULL)")
                   .StepToEnd();
           },
           "予約録画データベースの初期化に失敗しました。(Step)"});
}

void TLiveScheduleDB::SelectAll(std::vector<TLiveScheduleDBRow>* array_ptr) {
    SelectRows(mSqlite, kColumns, *array_ptr, ReadRow);
}

bool TLiveScheduleDB::SelectById(std::int64_t id, TLiveScheduleDBRow* row_ptr) {
    return SelectRowById(mSqlite, std::wstring(kColumns) + L" WHERE id = ?", id, *row_ptr, ReadRow);
}

void TLiveScheduleDB::Add(const TLiveScheduleDBRow& row, TWriteDone done) {
    // The row is copied into the function, as the caller's may be gone when the writer runs it.
    // The INSERT leaves out the id, so SQLite assigns it.
    Write({[row](sqlite3* db) {
               TSqliteStatement s(db,
                                  L"INSERT INTO liverec (title, url, datetime, retire_minutes, retry_interval_minutes, "
                                  L"format_name) VALUES (?, ?, ?, ?, ?, ?)");
               // Parameters count from 1, unlike the result columns in ReadRow, which count from
               // 0.
               s.BindText(1, row.title);
               s.BindUtf8(2, row.url);
               s.BindDouble(3, row.datetime);
               s.BindInt(4, row.retire_minutes);
               s.BindInt(5, row.retry_interval_minutes);
               s.BindText(6, row.format_name);
               return s.StepToEnd();
           },
           "予約録画データの追加に失敗しました。"},
          std::move(done));
}

TDatabaseWrite TLiveScheduleDB::DeleteWrite(std::int64_t id) {
    return {[id](sqlite3* db) { return ExecuteWithId(db, L"DELETE FROM liverec WHERE id = ?", id); },
            "予約録画データの削除に失敗しました。"};
}

void TLiveScheduleDB::Delete(std::int64_t id, TWriteDone done) { Write(DeleteWrite(id), std::move(done)); }

bool TLiveScheduleDB::Exists(const TLiveScheduleDBRow& row) {
    TSqliteStatement s(mSqlite, L"SELECT id FROM liverec WHERE title = ? AND url = ? AND datetime = ?");
    s.BindText(1, row.title);
    s.BindUtf8(2, row.url);
    // Compared as a double, so a start that differs by a fraction of a second is another
    // broadcast.
    s.BindDouble(3, row.datetime);
    return s.StepRow();
}
