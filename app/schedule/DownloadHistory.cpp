#include "app/schedule/DownloadHistory.h"

#include "app/schedule/SqliteStatement.h"

namespace {

constexpr int kTrimThreshold = 12000;

}  // namespace

bool TDownloadHistory::Open(const std::wstring& path) { return mSqlite.Open(path); }

bool TDownloadHistory::CreateTable() {
    if (!mSqlite) return false;
    TSqliteStatement(mSqlite, L"CREATE TABLE IF NOT EXISTS downloads (source TEXT PRIMARY KEY, datetime REAL)").Step();
    return true;
}

bool TDownloadHistory::Trim() {
    if (!mSqlite) return false;
    {
        TSqliteStatement count(mSqlite, L"SELECT COUNT(*) FROM downloads");
        if (!count.StepRow() || count.ColumnInt64(0) < kTrimThreshold) return false;
    }
    double cutOff;
    {
        // The 10001st newest time; that row and everything as new stay.
        TSqliteStatement select(mSqlite,
                                L"SELECT (datetime) FROM downloads ORDER BY datetime DESC LIMIT 1 OFFSET 10000");
        if (!select.StepRow()) return false;
        cutOff = select.ColumnDouble(0);
    }
    TSqliteStatement remove(mSqlite, L"DELETE FROM downloads WHERE datetime < ?");
    remove.BindDouble(1, cutOff);
    if (!remove.StepToEnd()) return false;
    return TSqliteStatement(mSqlite, L"VACUUM").StepToEnd();
}

bool TDownloadHistory::Close() { return mSqlite.Close(); }

bool TDownloadHistory::Add(const Record& record) {
    if (!mSqlite) return false;
    TSqliteStatement s(mSqlite, L"INSERT INTO downloads VALUES (?, ?)");
    s.BindText(1, record.source);
    s.BindDouble(2, record.datetime);
    return s.StepToEnd();
}

bool TDownloadHistory::Find(Record* record) {
    if (!mSqlite || !record) return false;
    TSqliteStatement s(mSqlite, L"SELECT * FROM downloads WHERE source = ?");
    s.BindText(1, record->source);
    if (!s.StepRow()) return false;
    record->source = s.ColumnText(0);
    record->datetime = s.ColumnDouble(1);
    return true;
}

bool TDownloadHistory::Remove(const std::wstring& source) {
    if (!mSqlite) return false;
    TSqliteStatement s(mSqlite, L"DELETE FROM downloads WHERE source = ?");
    s.BindText(1, source);
    return s.StepToEnd();
}
