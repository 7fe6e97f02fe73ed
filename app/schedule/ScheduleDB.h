#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule/SqliteStatement.h"
#include "platform/vcl/DateTime.h"
#include "platform/vcl/Exception.h"

// One favourite search: a row of `schedules`.
struct TScheduleTableRow {
    std::int64_t id = 0;
    bool enabled = false;
    std::int32_t max_count = 0;
    std::wstring name;
    std::wstring command;  // the search parameters as command text (ScheduleCommand.h)
    std::wstring format_name;
    std::wstring week_flag;  // one character per weekday, Sunday first, "1" = runs that day
    std::wstring auto_copy_destination;
    TDateTime start_time;      // only its time of day counts
    TDateTime next_execution;  // local
};

// A video a favourite search found: a row of `download_queue`.
struct TDownloadTableRow {
    std::int64_t id = 0;
    std::wstring title;
    std::wstring duration;
    std::wstring description;
    std::wstring format_name;
    std::wstring auto_copy_destination;
    std::string url;  // UTF-8
};

// A file waiting for, or done with, the transfer to a PSP: a row of `copy_queue`.
struct TCopyTableRow {
    std::int64_t id = 0;
    std::wstring file_name;
    std::wstring destination;
    std::wstring path;
    std::int32_t status = 0;
    std::wstring message;
    TDateTime date;  // local, when the row was added
};

class EScheduleDBError : public Exception {
public:
    using Exception::Exception;
};

// "Schedules.db": the favourite searches and the download and transfer queues they feed. Reads
// never raise (a failed or locked select yields fewer rows). Writes are made in order on the
// connection's writer (TSqliteConnection) and return at once; a write that fails reports an
// EScheduleDBError with its fixed message to the `done` it was given, or else to the write-error
// handler. The main program and the Scheduler each keep a connection to the file for their whole
// run, with SQLite's file locks as the only coordination: a write that meets the other's lock
// waits out the connection's busy timeout (on the writer's thread), then fails.
class TScheduleDB {
public:
    TScheduleDB() = default;
    TScheduleDB(const TScheduleDB&) = delete;
    TScheduleDB& operator=(const TScheduleDB&) = delete;

    // Closes any open connection, opens the file and has the missing tables made. A file that
    // cannot be read raises the initialisation error; never answers false.
    bool Open(const std::wstring& path);
    // Makes the writes that came, then closes the connection; an open batch is lost.
    void Close();
    void CreateTables();

    // Where the errors of writes given no `done` go; unset, they are only traced.
    void SetWriteErrorHandler(TWriteErrorHandler handler) { errors_ = std::move(handler); }
    // Runs `then` on the main thread once the writes made before have run (at once when none waits).
    void AfterWrites(std::function<void()> then) { mSqlite.AfterWrites(std::move(then)); }
    // Returns once the writes made before have run.
    void WaitForWrites() { mSqlite.WaitForWrites(); }

    // Selects clear the vector, then append the rows in SQLite's order (ascending id).
    void SelectSchedules(std::vector<TScheduleTableRow>* array_ptr);
    // Fills the row only when it exists.
    bool SelectSchedule(std::int64_t id, TScheduleTableRow* row_ptr);
    // Inserts with the next free id, whatever the row's id holds.
    void AddSchedule(const TScheduleTableRow& row, TWriteDone done = {});
    void UpdateSchedule(const TScheduleTableRow& row, TWriteDone done = {});
    void DeleteSchedule(std::int64_t id, TWriteDone done = {});

    void SelectDownloadQueue(std::vector<TDownloadTableRow>* array_ptr);
    void AddDownloadQueue(const TDownloadTableRow& row, TWriteDone done = {});
    void DeleteDownloadQueue(std::int64_t id, TWriteDone done = {});
    // Deletes the rows of these ids, in this order, in one transaction: one commit for a whole
    // list instead of one a row. When a delete fails, the ones before it are committed all the
    // same, as one transaction each would have left them, and its error is reported; on some
    // errors (a full disk) SQLite takes the whole transaction back.
    void DeleteDownloadQueueRows(const std::vector<std::int64_t>& ids, TWriteDone done = {});

    // A batch of download-queue inserts in one transaction, so that a burst of them costs one
    // commit: the inserts from BeginBatch to CommitBatch commit together, and a program killed in
    // between loses them all and nothing else. Any other write commits an open batch first, so it
    // never shares the batch's fate. An insert of the batch that finds it gone (SQLite took it back
    // after a failed write) fails rather than commit alone; a failed commit rolls the batch back.
    // Their errors are the download queue's insert error, told to the insert's or the commit's
    // `done` or else to the batch's.
    void BeginBatch(TWriteDone done = {});
    bool InBatch() const { return batch_.has_value(); }
    void CommitBatch(TWriteDone done = {});

    void SelectCopyQueue(std::vector<TCopyTableRow>* array_ptr);
    // Stores the time of the call as the row's date.
    void AddCopyQueue(const TCopyTableRow& row, TWriteDone done = {});
    void DeleteCopyQueue(std::int64_t id, TWriteDone done = {});
    // As DeleteDownloadQueueRows.
    void DeleteCopyQueueRows(const std::vector<std::int64_t>& ids, TWriteDone done = {});
    void UpdateCopyQueueStatus(std::int64_t id, std::int32_t status, const std::wstring& message, TWriteDone done = {});

    // The writes of DeleteCopyQueue and UpdateCopyQueueStatus, described for Write or WriteInTurn.
    static TDatabaseWrite DeleteCopyQueueWrite(std::int64_t id);
    static TDatabaseWrite UpdateCopyQueueStatusWrite(std::int64_t id, std::int32_t status, const std::wstring& message);
    // Asks for the write, as the operation that describes it does.
    void Write(TDatabaseWrite write, TWriteDone done = {});
    // Asks for the writes at once, to be made one after the other, each its own statement: the
    // first that fails ends them, and those after it are not made (as a loop that a raised write
    // ended). `done` hears once, after the last write made, of the failure that ended them.
    void WriteInTurn(std::vector<TDatabaseWrite> writes, TWriteDone done = {});

private:
    // Queues a write without committing an open batch first.
    void Post(TDatabaseWrite write, TWriteDone done);
    // Called first by every write but AddDownloadQueue.
    void CommitOpenBatch();
    // The deletes of one row, and of many in one transaction (DeleteDownloadQueueRows).
    static TDatabaseWrite DeleteById(const wchar_t* sql, std::int64_t id, const char* message);
    void DeleteByIds(const wchar_t* sql, const std::vector<std::int64_t>& ids, const char* message, TWriteDone done);

    TSqliteConnection mSqlite;
    TWriteErrorHandler errors_;
    std::optional<TWriteDone> batch_;  // while a batch is open: where its errors go
};
