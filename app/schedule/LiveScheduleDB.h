#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/schedule/SqliteStatement.h"
#include "platform/vcl/DateTime.h"
#include "platform/vcl/Exception.h"

// One reserved live recording: a row of `liverec`.
struct TLiveScheduleDBRow {
    std::int64_t id = 0;
    std::wstring title;
    std::string url;     // UTF-8
    TDateTime datetime;  // the broadcast's start in UTC
    std::int32_t retire_minutes = 0;
    std::int32_t retry_interval_minutes = 0;
    std::wstring format_name;
};

class ELiveScheduleDBError : public Exception {
public:
    using Exception::Exception;
};

// "LiveSchedules.db": the reserved live recordings. Reads never raise; writes are made in order
// on the connection's writer and return at once, and a failed one reports an ELiveScheduleDBError
// with its fixed message to its `done`, or else to the write-error handler. Shared with the other
// program through SQLite's file locks only, as TScheduleDB is.
class TLiveScheduleDB {
public:
    TLiveScheduleDB() = default;
    TLiveScheduleDB(const TLiveScheduleDB&) = delete;
    TLiveScheduleDB& operator=(const TLiveScheduleDB&) = delete;

    // Closes any open connection, opens the file and has the table made; a file that cannot be
    // read raises the initialisation error. Never answers false.
    bool Open(const std::wstring& path);
    // Makes the writes that came, then closes the connection.
    void Close();
    void CreateTable();

    // Where the errors of writes given no `done` go; unset, they are only traced.
    void SetWriteErrorHandler(TWriteErrorHandler handler) { errors_ = std::move(handler); }
    // Runs `then` on the main thread once the writes made before have run (at once when none waits).
    void AfterWrites(std::function<void()> then) { mSqlite.AfterWrites(std::move(then)); }
    // Returns once the writes made before have run.
    void WaitForWrites() { mSqlite.WaitForWrites(); }

    void SelectAll(std::vector<TLiveScheduleDBRow>* array_ptr);
    bool SelectById(std::int64_t id, TLiveScheduleDBRow* row_ptr);
    void Add(const TLiveScheduleDBRow& row, TWriteDone done = {});
    void Delete(std::int64_t id, TWriteDone done = {});
    // Whether a row with the same title, URL and exactly the same start exists.
    bool Exists(const TLiveScheduleDBRow& row);

    // Delete's write, described for Write or WriteInTurn.
    static TDatabaseWrite DeleteWrite(std::int64_t id);
    // Asks for the write, as the operation that describes it does.
    void Write(TDatabaseWrite write, TWriteDone done = {});
    // Asks for the writes at once, to be made one after the other, each its own statement: the
    // first that fails ends them, and those after it are not made. `done` hears once, after the
    // last write made, of the failure that ended them.
    void WriteInTurn(std::vector<TDatabaseWrite> writes, TWriteDone done = {});

private:
    TSqliteConnection mSqlite;
    TWriteErrorHandler errors_;
};
