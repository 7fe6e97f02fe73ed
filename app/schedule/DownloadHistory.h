#pragma once

#include <string>

#include "app/schedule/SqliteStatement.h"
#include "platform/vcl/DateTime.h"

// "Downloads.db": the source addresses of the videos already downloaded, so that a video is not
// fetched twice. Nothing here raises. Reads answer whether they found; writes are made in order on
// the connection's writer and return at once, answering whether they were taken (false while no
// connection is open); a write that fails is only traced, as nothing waits for it.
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
    // cut-off time) and compacts the file.
    bool Trim();
    // Makes the writes that came, then closes the connection.
    bool Close();
    // A source already present keeps its first time.
    bool Add(const Record& record);
    // Reads the stored record back into `record` when its source is present.
    bool Find(Record* record);
    bool Remove(const std::wstring& source);

    // Returns once the writes made before have run.
    void WaitForWrites() { mSqlite.WaitForWrites(); }

private:
    // Queues a write, traced as `what` when it fails.
    bool Write(TSqliteWriter::Write write, const char* what);

    TSqliteConnection mSqlite;
};
