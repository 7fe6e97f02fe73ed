#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/schedule/SqliteWriter.h"
#include "platform/debug/DebugTrace.h"
#include "platform/vcl/Exception.h"

struct sqlite3;
struct sqlite3_stmt;

// What a write of the databases tells its caller, on the main thread once it has run: nullptr
// when it worked, else the error it raised.
using TWriteDone = std::function<void(const Exception* failure)>;
// Where the errors of the writes that were given no TWriteDone go.
using TWriteErrorHandler = std::function<void(const Exception&)>;

// The connection of a database object. It reads on the thread that owns it, the main thread, and
// hands every write to a TSqliteWriter, whose thread and connection make them in order: the main
// thread never waits for the disk's flush of a commit, of the log's new header or of a checkpoint,
// nor for the other program's write (see TSqliteWriter). A write is seen by the reads once it has
// run: a reader that must see the writes made before it runs through AfterWrites.
//
// A file that is in the write-ahead log while its folder cannot be written (a home restored with
// other rights, a read-only mount) cannot start a log: such a file is read as it stands, which
// holds every commit when no log lies beside it, and every write fails.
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
    // Makes the writes that came, then closes the connections; whether SQLite closed the reading one.
    bool Close();

    // The reading connection.
    operator sqlite3*() const { return db_; }
    // Whether the file could be read at all when it was opened (a file that is no database cannot).
    bool Readable() const;
    // Whether the file had the table when it was opened.
    bool HasTable(const char* name) const;

    // Queues a write for the writer and returns at once; `then` follows on the main thread. While
    // closed, `then` hears at once that it failed, and the answer is false.
    bool Write(TSqliteWriter::Write write, TSqliteWriter::Then then);
    // Runs `then` on the main thread once the writes queued before have run (at once when none
    // waits); while closed, at once.
    void AfterWrites(std::function<void()> then);
    // Returns once the writes queued before have run.
    void WaitForWrites();

private:
    // Whether the file is to keep the write-ahead log: not on a network file system, where it is
    // switched to the rollback journal before the writer comes.
    bool KeepsLog(const std::string& path);
    // Reopens a file that the reads could not open because a log cannot be made beside it.
    void ReadAsItStands(const std::string& path);
    // `call`, dropped when it comes after the connection was closed.
    template <class Call>
    auto WhileOpen(Call call) const {
        return [open = std::weak_ptr<bool>(open_), call = std::move(call)](auto... args) {
            if (!open.expired()) call(args...);
        };
    }

    sqlite3* db_ = nullptr;
    bool readable_ = false;
    std::set<std::string> tables_;
    std::unique_ptr<TSqliteWriter> writer_;
    std::shared_ptr<bool> open_;  // while open
};

// A write's answer for TSqliteWriter: `done`, or without one `handler`, hears of it, a failure as
// an `Error` with `message`.
template <class Error>
TSqliteWriter::Then ReportWrite(const char* message, TWriteDone done, const TWriteErrorHandler& handler) {
    return [message, done = std::move(done), handler](bool worked) {
        if (worked) {
            if (done) done(nullptr);
            return;
        }
        const Error error(message);
        if (done) {
            done(&error);
        } else if (handler) {
            handler(error);
        } else {
            platform::DebugTrace(std::string("a write failed: ") + message);
        }
    };
}

// A write of a database, described and not yet asked for: what it runs on the writer's connection,
// and the fixed message its failure is told with. The databases make them and ask their writers for
// them; a loop holds the one a step needs until it asks for it (WritesInTurn.h).
struct TDatabaseWrite {
    TSqliteWriter::Write run;
    const char* message;
};

// Asks `connection` for the writes in one job of its writer, so they are all asked for at once
// and made whatever ends meanwhile (the program's end makes the writes that came): one after the
// other, each its own statement, the first that fails ending them, those after it not made.
// `done`, or without one `handler`, hears once, after the last write made: a failure as an `Error`
// with the message of the write that failed. No writes: `done` hears at once.
template <class Error>
void WriteInTurnOn(TSqliteConnection& connection, std::vector<TDatabaseWrite> writes, TWriteDone done,
                   const TWriteErrorHandler& handler) {
    if (writes.empty()) {
        if (done) done(nullptr);
        return;
    }
    // The message of the write that failed: set on the writer's thread, read once its answer came.
    const auto failed = std::make_shared<const char*>(writes.front().message);
    connection.Write(
        [writes = std::move(writes), failed](sqlite3* db) {
            for (const TDatabaseWrite& write : writes) {
                if (!write.run(db)) {
                    *failed = write.message;
                    return false;
                }
            }
            return true;
        },
        [failed, done = std::move(done), handler](bool worked) { ReportWrite<Error>(*failed, done, handler)(worked); });
}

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
