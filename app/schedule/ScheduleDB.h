#pragma once

#include <cstddef>
#include <cstdint>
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

// "Schedules.db": the favourite searches and the download and transfer queues they feed. Writes
// raise EScheduleDBError with their fixed message; reads never raise (a failed or locked select
// yields fewer rows). The main program and the Scheduler each keep a connection to the file for
// their whole run, with SQLite's file locks as the only coordination: a statement that meets the
// other's lock waits out the connection's busy timeout (TSqliteConnection), then fails.
class TScheduleDB {
public:
    TScheduleDB() = default;
    TScheduleDB(const TScheduleDB&) = delete;
    TScheduleDB& operator=(const TScheduleDB&) = delete;

    // Closes any open connection, opens the file and creates the missing tables. A file SQLite
    // cannot use raises the initialisation error; never answers false.
    bool Open(const std::wstring& path);
    void Close();
    void CreateTables();

    // Selects clear the vector, then append the rows in SQLite's order (ascending id).
    void SelectSchedules(std::vector<TScheduleTableRow>* array_ptr);
    // Fills the row only when it exists.
    bool SelectSchedule(std::int64_t id, TScheduleTableRow* row_ptr);
    // Inserts with the next free id, whatever the row's id holds.
    void AddSchedule(const TScheduleTableRow& row);
    void UpdateSchedule(const TScheduleTableRow& row);
    void DeleteSchedule(std::int64_t id);

    void SelectDownloadQueue(std::vector<TDownloadTableRow>* array_ptr);
    void AddDownloadQueue(const TDownloadTableRow& row);
    void DeleteDownloadQueue(std::int64_t id);
    // Deletes the rows of these ids, in this order, in one transaction: one commit for a
    // whole list instead of one a row. When a delete fails, the ones before it are committed all
    // the same, as one transaction each would have left them, and its error is raised. `deleted`
    // says how many of the ids, from the first, have lost their rows: all of them on success; 0
    // when SQLite took the whole transaction back (a full disk) or the commit failed.
    void DeleteDownloadQueueRows(const std::vector<std::int64_t>& ids, std::size_t* deleted);

    // A batch of download-queue inserts in one transaction, so that a burst of them costs one
    // commit: the inserts from BeginBatch to CommitBatch commit together, and a program
    // killed in between loses them all and nothing else. Any other write commits an open batch
    // first, so it never shares the batch's fate; when that commit fails, the write is not made.
    // A failed commit rolls the batch back and raises the download queue's insert error.
    void BeginBatch();
    bool InBatch() const;
    void CommitBatch();

    void SelectCopyQueue(std::vector<TCopyTableRow>* array_ptr);
    // Stores the time of the call as the row's date.
    void AddCopyQueue(const TCopyTableRow& row);
    void DeleteCopyQueue(std::int64_t id);
    // As DeleteDownloadQueueRows.
    void DeleteCopyQueueRows(const std::vector<std::int64_t>& ids, std::size_t* deleted);
    void UpdateCopyQueueStatus(std::int64_t id, std::int32_t status, const std::wstring& message);

private:
    // Called first by every write but AddDownloadQueue.
    void CommitOpenBatch();
    // Commits the open transaction, or rolls it back when the commit fails; whether it committed.
    bool CommitOrRollBack();
    // The deletes of the Rows operations; `error` is the message of a failed one.
    void DeleteRows(const wchar_t* sql, const std::vector<std::int64_t>& ids, std::size_t* deleted, const char* error);

    TSqliteConnection mSqlite;
};
