#pragma once

#include <cstdint>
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

// "LiveSchedules.db": the reserved live recordings. Writes raise ELiveScheduleDBError with their
// fixed message; reads never raise. Shared with the other program through SQLite's file locks
// only, as TScheduleDB is.
class TLiveScheduleDB {
public:
    TLiveScheduleDB() = default;
    TLiveScheduleDB(const TLiveScheduleDB&) = delete;
    TLiveScheduleDB& operator=(const TLiveScheduleDB&) = delete;

    // Closes any open connection, opens the file and creates the table; never answers false.
    bool Open(const std::wstring& path);
    void Close();
    void CreateTable();

    void SelectAll(std::vector<TLiveScheduleDBRow>* array_ptr);
    bool SelectById(std::int64_t id, TLiveScheduleDBRow* row_ptr);
    void Add(const TLiveScheduleDBRow& row);
    void Delete(std::int64_t id);
    // Whether a row with the same title, URL and exactly the same start exists.
    bool Exists(const TLiveScheduleDBRow& row);

private:
    TSqliteConnection mSqlite;
};
