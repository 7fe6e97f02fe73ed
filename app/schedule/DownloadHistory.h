#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/schedule/SqliteStatement.h"
#include "platform/vcl/DateTime.h"

// "Downloads.db": the source addresses of the videos already downloaded, so that a video is not
// fetched twice. Nothing here raises. Writes are made in order on the connection's writer and
// return at once; the answers and lookups count the writes still on their way as made, so a source
// just added is found at once. A write that fails is only traced, as nothing waits for it; the
// lookups then answer from the file again. Every answer is false while no connection is open.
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
    // cut-off time) and compacts the file: true when the cut was queued, false when the table has
    // fewer rows or cannot be counted.
    bool Trim();
    // Makes the writes that came, then closes the connection.
    bool Close();
    // False, writing nothing, for a source already present: its first time stays.
    bool Add(const Record& record);
    // Reads the stored record back into `record` when its source is present.
    bool Find(Record* record);
    // True also when the source was not stored.
    bool Remove(const std::wstring& source);

    // Returns once the writes made before have run.
    void WaitForWrites() { mSqlite.WaitForWrites(); }

private:
    // What the queued writes of a source will leave in the file.
    struct Pending {
        std::optional<TDateTime> stored;  // none: removed
        int writes = 0;                   // queued and not yet answered
    };
    // Queues a write of `source` that leaves `stored`, traced as `what` when it fails.
    bool Write(const std::wstring& source, std::optional<TDateTime> stored, TSqliteWriter::Write write,
               const char* what);
    // The source's time, the queued writes counted; none when it is not present.
    std::optional<TDateTime> Lookup(const std::wstring& source);

    TSqliteConnection mSqlite;
    std::map<std::wstring, Pending> pending_;
    bool tableOnItsWay_ = false;  // its creation queued and not yet answered
};
