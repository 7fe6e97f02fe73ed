#include "app/schedule/DownloadHistory.h"

#include <sqlite3.h>

#include "app/schedule/SqliteStatement.h"
#include "platform/debug/DebugTrace.h"

namespace {

constexpr int kTrimThreshold = 12000;

void TraceFailure(const char* what) { platform::DebugTrace(std::string("Downloads.db: ") + what + " failed"); }

}  // namespace

bool TDownloadHistory::Open(const std::wstring& path) {
    pending_.clear();
    tableOnItsWay_ = false;
    return mSqlite.Open(path);
}

bool TDownloadHistory::Write(const std::wstring& source, std::optional<TDateTime> stored, TSqliteWriter::Write write,
                             const char* what) {
    // A file that could not be read at all (no database) refuses every write.
    if (!mSqlite || !mSqlite.Readable()) return false;
    Pending& pending = pending_[source];
    pending.stored = stored;
    ++pending.writes;
    // The answers come in the order the writes were queued: once the last write of the source has
    // answered, the file holds what it left (or, when it failed, what was there before).
    return mSqlite.Write(std::move(write), [this, source, what](bool worked) {
        if (!worked) TraceFailure(what);
        const auto found = pending_.find(source);
        if (found != pending_.end() && --found->second.writes == 0) pending_.erase(found);
    });
}

std::optional<TDateTime> TDownloadHistory::Lookup(const std::wstring& source) {
    if (const auto found = pending_.find(source); found != pending_.end()) return found->second.stored;
    TSqliteStatement s(mSqlite, L"SELECT * FROM downloads WHERE source = ?");
    s.BindText(1, source);
    if (!s.StepRow()) return std::nullopt;
    return TDateTime(s.ColumnDouble(1));
}

bool TDownloadHistory::CreateTable() {
    if (!mSqlite) return false;
    // A file that has it asks nothing of the writer, which may be unable to write it.
    if (mSqlite.HasTable("downloads")) return true;
    tableOnItsWay_ = true;
    return mSqlite.Write(
        [](sqlite3* db) {
            TSqliteStatement(db, L"CREATE TABLE IF NOT EXISTS downloads (source TEXT PRIMARY KEY, datetime REAL)")
                .Step();
            return true;
        },
        [this](bool) { tableOnItsWay_ = false; });
}

bool TDownloadHistory::Trim() {
    // A table still being made holds no rows; counting them would meet the writer making it.
    if (!mSqlite || tableOnItsWay_) return false;
    {
        TSqliteStatement count(mSqlite, L"SELECT COUNT(*) FROM downloads");
        if (!count.StepRow() || count.ColumnInt64(0) < kTrimThreshold) return false;
    }
    return mSqlite.Write(
        [](sqlite3* db) {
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
        [](bool worked) {
            if (!worked) TraceFailure("trimming");
        });
}

bool TDownloadHistory::Close() {
    pending_.clear();
    tableOnItsWay_ = false;
    return mSqlite.Close();
}

bool TDownloadHistory::Add(const Record& record) {
    if (!mSqlite || Lookup(record.source)) return false;
    return Write(
        record.source, record.datetime,
        [record](sqlite3* db) {
            TSqliteStatement s(db, L"INSERT INTO downloads VALUES (?, ?)");
            s.BindText(1, record.source);
            s.BindDouble(2, record.datetime);
            // Stored meanwhile by another connection: its first time stays.
            return s.StepToEnd() || sqlite3_errcode(db) == SQLITE_CONSTRAINT;
        },
        "adding a download");
}

bool TDownloadHistory::Find(Record* record) {
    if (!mSqlite || !record) return false;
    const std::optional<TDateTime> stored = Lookup(record->source);
    if (!stored) return false;
    record->datetime = *stored;
    return true;
}

bool TDownloadHistory::Remove(const std::wstring& source) {
    return Write(
        source, std::nullopt,
        [source](sqlite3* db) {
            TSqliteStatement s(db, L"DELETE FROM downloads WHERE source = ?");
            s.BindText(1, source);
            return s.StepToEnd();
        },
        "removing a download");
}
