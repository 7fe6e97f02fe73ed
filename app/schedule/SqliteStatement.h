#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TWalCheckpointer;

// The one connection of a database object: it opens, closes, and closes at its end, and stands
// for its sqlite3 handle wherever a statement wants one.
//
// The file keeps a write-ahead log ("-wal" and "-shm" beside it, shared by the main program and
// the Scheduler) with the synchronous level NORMAL: a commit appends to the log and flushes
// nothing, so the thread that commits never waits for the disk. A commit survives a kill of the
// program; a power cut may lose the last ones but never damages the file. The log is copied back
// into the file by a TWalCheckpointer of the connection's own once it has grown; the connection
// never does it itself. Closing the last connection to the file copies the rest and removes the
// log. On a network file system, whose locks and shared memory do not reach another host, or
// when SQLite refuses the log, the file keeps the rollback journal with every commit flushed,
// and the debug trace says why.
class TSqliteConnection {
public:
    TSqliteConnection();
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    // Closes an open connection, then opens the file through SQLite's UTF-16 call, so a new
    // database gets the UTF-16 text encoding. Like SQLite itself, gives a handle also when the
    // file cannot be opened (its statements then fail); false only when SQLite could not allocate
    // one. A statement that finds the file locked by another connection waits up to 5 s for it.
    bool Open(const std::wstring& path);
    // For tests that hold a lock throughout: the wait of the connections opened afterwards; 0
    // restores 5 s.
    static void SetBusyTimeoutForTesting(int milliseconds);
    // Closes an open connection and forgets it; whether SQLite closed it.
    bool Close();

    operator sqlite3*() const { return db_; }

private:
    // Picks the journal of the open file (see the class) and says why when it is not the log.
    void ChooseJournal(const std::string& path);

    sqlite3* db_ = nullptr;
    std::unique_ptr<TWalCheckpointer> checkpointer_;  // while the file keeps the log
};

// One statement of the databases, run as they all run theirs: prepared from its UTF-16 text,
// bound, stepped, finalized. Texts go to SQLite as UTF-16 (or, for the URL columns, UTF-8)
// buffers cut at their first NUL, held by the statement until it is finalized, so SQLite reads
// them without copying.
class TSqliteStatement {
public:
    // A statement that fails to prepare stays empty: its step answers an error.
    TSqliteStatement(sqlite3* db, const std::wstring& sql);
    ~TSqliteStatement();
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    bool Prepared() const { return stmt_ != nullptr; }

    void BindText(int index, const std::wstring& text);
    void BindUtf8(int index, const std::string& text);
    void BindInt(int index, int value);
    void BindInt64(int index, std::int64_t value);
    void BindDouble(int index, double value);

    // SQLite's answer; SQLITE_ERROR for a statement that did not prepare.
    int Step();
    // Makes a statement that was stepped ready to run again, with its bindings kept.
    void Reset();
    // Whether the step gave a row.
    bool StepRow();
    // Steps and finalizes; whether the statement ran to its end (a write that completed).
    bool StepToEnd();
    void Finalize();

    // The columns of the current row; a NULL text reads as "".
    std::wstring ColumnText(int index);
    std::string ColumnUtf8(int index);
    int ColumnInt(int index);
    std::int64_t ColumnInt64(int index);
    double ColumnDouble(int index);

private:
    sqlite3_stmt* stmt_ = nullptr;
    std::deque<std::u16string> texts_;  // a deque keeps the bound buffers where they are
    std::deque<std::string> utf8Texts_;
};

// Clears `rows`, then appends one record per row that `read` makes of the statement, for as long
// as its steps give rows: a failed or locked select ends the list early.
template <class Row, class Read>
void SelectRows(sqlite3* db, const std::wstring& sql, std::vector<Row>& rows, Read read) {
    rows.clear();
    TSqliteStatement s(db, sql);
    while (s.StepRow()) rows.push_back(read(s));
}

// Fills `row` from the first row of the statement with `id` bound to its parameter; whether there
// was one (otherwise `row` is left as it was).
template <class Row, class Read>
bool SelectRowById(sqlite3* db, const std::wstring& sql, std::int64_t id, Row& row, Read read) {
    TSqliteStatement s(db, sql);
    s.BindInt64(1, id);
    if (!s.StepRow()) return false;
    row = read(s);
    return true;
}

// Runs a write that takes one id; whether it ran to its end (also when no row matched).
bool ExecuteWithId(sqlite3* db, const std::wstring& sql, std::int64_t id);
