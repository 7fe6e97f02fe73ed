#include "app/schedule/DownloadHistory.h"

#include <sqlite3.h>

#include "app/schedule/SqliteStatement.h"
#include "platform/debug/DebugTrace.h"

namespace {

constexpr int kTrimThreshold = 12000;

}  // namespace

bool TDownloadHistory::Open(const std::wstring& path) { return mSqlite.Open(path); }

bool TDownloadHistory::Write(TSqliteWriter::Write write, const char* what) {
    return mSqlite.Write(std::move(write), [what](bool worked) {
        if (!worked) platform::DebugTrace(std::string("Downloads.db: ") + what + " failed");
    });
}

bool TDownloadHistory::CreateTable() {
    // A file that has it asks nothing of the writer, which may be unable to write it.
    if (mSqlite.HasTable("downloads")) return true;
    return Write(
        [](sqlite3* db) {
            TSqliteStatement(db, L"CREATE TABLE IF NOT EXISTS downloads (source TEXT PRIMARY KEY, datetime REAL)")
                .Step();
            return true;
        },
        "making the table");
}

bool TDownloadHistory::Trim() {
    return Write(
        [](sqlite3* db) {
            {
                TSqliteStatement count(db, L"SELECT COUNT(*) FROM downloads");
                if (!count.StepRow() || count.ColumnInt64(0) < kTrimThreshold) return true;
            }
            double cutOff;
            {
                // The 10001st newest time; that row and everything as new stay.
                TSqliteStatement select(
                    db, L"SELECT (datetime) FROM downloads ORDER BY datetime DESC LIMIT 1 OFFSET 10000");
                if (!select.StepRow()) return false;
                cutOff = select.ColumnDouble(0);
            }
            TSqliteStatement remove(db, L"DELETE FROM downloads WHERE datetime < ?");
            remove.BindDouble(1, cutOff);
            return remove.StepToEnd() && TSqliteStatement(db, L"VACUUM").StepToEnd();
        },
        "trimming");
}

bool TDownloadHistory::Close() { return mSqlite.Close(); }

bool TDownloadHistory::Add(const Record& record) {
    return Write(
        [record](sqlite3* db) {
            TSqliteStatement s(db, L"INSERT INTO downloads VALUES (?, ?)");
            s.BindText(1, record.source);
            s.BindDouble(2, record.datetime);
            // A source already present is no failure: its first time stays.
            return s.StepToEnd() || sqlite3_errcode(db) == SQLITE_CONSTRAINT;
        },
        "adding a download");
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
    return Write(
        [source](sqlite3* db) {
            TSqliteStatement s(db, L"DELETE FROM downloads WHERE source = ?");
            s.BindText(1, source);
            return s.StepToEnd();
        },
        "removing a download");
}
