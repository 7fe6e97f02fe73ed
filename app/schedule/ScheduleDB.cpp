#include "app/schedule/ScheduleDB.h"

#include <sqlite3.h>

#include "app/schedule/SqliteStatement.h"
#include "platform/vcl/Assert.h"

namespace {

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
    row.url = s.ColumnUtf8(4);
    row.format_name = s.ColumnText(5);
    row.auto_copy_destination = s.ColumnText(6);
    return row;
}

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
    CreateTables();
    return true;
}

void TScheduleDB::Close() { mSqlite.Close(); }

void TScheduleDB::CreateTables() {
    CommitOpenBatch();
    const wchar_t* const statements[] = {
        L"CREATE TABLE IF NOT EXISTS schedules (id INTEGER PRIMARY KEY,name TEXT,command TEXT,format_name TEXT,"
        L"week_flag TEXT,max_count INTEGER,auto_copy_destination TEXT,start_time REAL,next_execution REAL,enabled "
        L"BOOL)",
        L"CREATE TABLE IF NOT EXISTS download_queue (id INTEGER PRIMARY KEY,title TEXT,duration TEXT,description TEXT,"
        L"url TEXT,format_name TEXT,auto_copy_destination TEXT)",
        L"CREATE TABLE IF NOT EXISTS copy_queue (id INTEGER PRIMARY KEY,file_name TEXT,destination TEXT,status INTEGER,"
        L"message TEXT,path TEXT,date REAL)",
    };
    for (const wchar_t* sql : statements) {
        TSqliteStatement s(mSqlite, sql);
        if (!s.StepToEnd()) throw EScheduleDBError("スケジュールデータの初期化に失敗しました。");
    }
}

void TScheduleDB::SelectSchedules(std::vector<TScheduleTableRow>* array_ptr) {
    VCL_ASSERT(array_ptr);
    SelectRows(mSqlite, kScheduleColumns, *array_ptr, ReadSchedule);
}

bool TScheduleDB::SelectSchedule(std::int64_t id, TScheduleTableRow* row_ptr) {
    return SelectRowById(mSqlite, std::wstring(kScheduleColumns) + L" WHERE id = ?", id, *row_ptr, ReadSchedule);
}

void TScheduleDB::AddSchedule(const TScheduleTableRow& row) {
    CommitOpenBatch();
    TSqliteStatement s(mSqlite,
                       L"INSERT INTO schedules (name,command,format_name,week_flag,max_count,auto_copy_destination,"
                       L"start_time,next_execution,enabled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    BindSchedule(s, row);
    if (!s.StepToEnd()) throw EScheduleDBError("スケジュールデータの追加に失敗しました。");
}

void TScheduleDB::UpdateSchedule(const TScheduleTableRow& row) {
    CommitOpenBatch();
    TSqliteStatement s(mSqlite,
                       L"UPDATE schedules SET name = ?,command = ?,format_name = ?,week_flag = ?,max_count = ?,"
                       L"auto_copy_destination = ?,start_time = ?,next_execution = ?,enabled = ? WHERE id = ?");
    BindSchedule(s, row);
    s.BindInt64(10, row.id);
    if (!s.StepToEnd()) throw EScheduleDBError("スケジュールデータの更新に失敗しました。");
}

void TScheduleDB::DeleteSchedule(std::int64_t id) {
    CommitOpenBatch();
    if (!ExecuteWithId(mSqlite, L"DELETE FROM schedules WHERE id = ?", id)) {
        throw EScheduleDBError("スケジュールデータの削除に失敗しました。");
    }
}

void TScheduleDB::SelectDownloadQueue(std::vector<TDownloadTableRow>* array_ptr) {
    SelectRows(mSqlite,
               L"SELECT id,title,duration,description,url,format_name,auto_copy_destination FROM download_queue",
               *array_ptr, ReadDownload);
}

void TScheduleDB::AddDownloadQueue(const TDownloadTableRow& row) {
    TSqliteStatement s(mSqlite,
                       L"INSERT INTO download_queue (title,duration,description,url,format_name,auto_copy_destination) "
                       L"VALUES (?, ?, ?, ?, ?, ?)");
    s.BindText(1, row.title);
    s.BindText(2, row.duration);
    s.BindText(3, row.description);
    s.BindUtf8(4, row.url);
    s.BindText(5, row.format_name);
    s.BindText(6, row.auto_copy_destination);
    if (!s.StepToEnd()) throw EScheduleDBError("ダウンロードキューの追加に失敗しました。");
}

void TScheduleDB::DeleteDownloadQueue(std::int64_t id) {
    CommitOpenBatch();
    if (!ExecuteWithId(mSqlite, L"DELETE FROM download_queue WHERE id = ?", id)) {
        throw EScheduleDBError("ダウンロードキューの削除に失敗しました。");
    }
}

void TScheduleDB::DeleteDownloadQueueRows(const std::vector<std::int64_t>& ids, std::size_t* deleted) {
    DeleteRows(L"DELETE FROM download_queue WHERE id = ?", ids, deleted, "ダウンロードキューの削除に失敗しました。");
}

void TScheduleDB::DeleteRows(const wchar_t* sql, const std::vector<std::int64_t>& ids, std::size_t* deleted,
                             const char* error) {
    *deleted = 0;
    if (ids.empty()) return;
    CommitOpenBatch();
    // Deferred, as a batch: the first delete waits for the other program's lock as a single one would.
    if (!TSqliteStatement(mSqlite, L"BEGIN").StepToEnd()) throw EScheduleDBError(error);
    std::size_t done = 0;
    {
        TSqliteStatement s(mSqlite, sql);
        for (; done < ids.size(); ++done) {
            s.Reset();
            s.BindInt64(1, ids[done]);
            if (s.Step() != SQLITE_DONE) break;
        }
    }
    // The deletes before a failed one stay, as they would have one transaction each. On some errors
    // (a full disk, a failed write) SQLite has rolled the whole transaction back: the commit fails.
    if (!CommitOrRollBack()) done = 0;
    *deleted = done;
    if (done < ids.size()) throw EScheduleDBError(error);
}

void TScheduleDB::BeginBatch() {
    // Deferred: the first write takes the lock, and meets the other program's as a single insert would.
    if (!TSqliteStatement(mSqlite, L"BEGIN").StepToEnd())
        throw EScheduleDBError("ダウンロードキューの追加に失敗しました。");
}

bool TScheduleDB::InBatch() const { return mSqlite && sqlite3_get_autocommit(mSqlite) == 0; }

void TScheduleDB::CommitBatch() {
    if (!CommitOrRollBack()) throw EScheduleDBError("ダウンロードキューの追加に失敗しました。");
}

bool TScheduleDB::CommitOrRollBack() {
    if (TSqliteStatement(mSqlite, L"COMMIT").StepToEnd()) return true;
    TSqliteStatement(mSqlite, L"ROLLBACK").Step();
    return false;
}

void TScheduleDB::CommitOpenBatch() {
    // A write that must outlive a lost batch (a row handed to a task, a finished download's
    // transfer, a schedule change) is not left to share its fate.
    if (InBatch()) CommitBatch();
}

void TScheduleDB::SelectCopyQueue(std::vector<TCopyTableRow>* array_ptr) {
    SelectRows(mSqlite, L"SELECT id,file_name,destination,path,status,message,date FROM copy_queue", *array_ptr,
               ReadCopy);
}

void TScheduleDB::AddCopyQueue(const TCopyTableRow& row) {
    CommitOpenBatch();
    TSqliteStatement s(
        mSqlite, L"INSERT INTO copy_queue (file_name,destination,path,status,message,date) VALUES (?, ?, ?, ?, ?, ?)");
    s.BindText(1, row.file_name);
    s.BindText(2, row.destination);
    s.BindText(3, row.path);
    s.BindInt(4, row.status);
    s.BindText(5, row.message);
    s.BindDouble(6, Now());
    if (!s.StepToEnd()) throw EScheduleDBError("転送キューの追加に失敗しました。");
}

void TScheduleDB::DeleteCopyQueue(std::int64_t id) {
    CommitOpenBatch();
    if (!ExecuteWithId(mSqlite, L"DELETE FROM copy_queue WHERE id = ?", id)) {
        throw EScheduleDBError("転送キューの削除に失敗しました。");
    }
}

void TScheduleDB::DeleteCopyQueueRows(const std::vector<std::int64_t>& ids, std::size_t* deleted) {
    DeleteRows(L"DELETE FROM copy_queue WHERE id = ?", ids, deleted, "転送キューの削除に失敗しました。");
}

void TScheduleDB::UpdateCopyQueueStatus(std::int64_t id, std::int32_t status, const std::wstring& message) {
    CommitOpenBatch();
    TSqliteStatement s(mSqlite, L"UPDATE copy_queue SET status = ?, message = ? WHERE id = ?");
    s.BindInt(1, status);
    s.BindText(2, message);
    s.BindInt64(3, id);
    if (!s.StepToEnd()) throw EScheduleDBError("転送キューの更新に失敗しました。");
}
