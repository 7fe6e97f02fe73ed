#pragma once

#include <string>

#include "app/schedule/SqliteStatement.h"
#include "platform/vcl/DateTime.h"

// "Downloads.db": the source addresses of the videos already downloaded, so that a video is not
// fetched twice. Nothing here raises: every operation answers whether it worked, and every one
// but Open answers false while no connection is open.
class TDownloadHistory {
public:
    struct Record {
        std::wstring source;
        TDateTime datetime;  // local, when the download was recorded
    };

    TDownloadHistory() = default;
    TDownloadHistory(const TDownloadHistory&) = delete;
    TDownloadHistory& operator=(const TDownloadHistory&) = delete;

    // Closes an open connection, then opens the file; true when SQLite handed out a connection.
    bool Open(const std::wstring& path);
    bool CreateTable();
    // From 12000 rows on, cuts the table back to its 10001 newest (more when several share the
    // cut-off time) and compacts the file; true only when both completed.
    bool Trim();
    bool Close();
    // False for a source already present; its first time stays.
    bool Add(const Record& record);
    // Reads the stored record back into `record` when its source is present.
    bool Find(Record* record);
    // True also when the source was not stored.
    bool Remove(const std::wstring& source);

private:
    TSqliteConnection mSqlite;
};
