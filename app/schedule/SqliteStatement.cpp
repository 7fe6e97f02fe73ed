#include "app/schedule/SqliteStatement.h"

#include <sqlite3.h>

#include "app/schedule/WalCheckpointer.h"
#include "platform/debug/DebugTrace.h"
#include "platform/fs/NetworkFileSystem.h"
#include "platform/text/Encoding.h"
#include "platform/text/NulTerminated.h"
#include "platform/text/PathText.h"

namespace {

// The main program and the Scheduler write the same files: a statement that meets the other's
// write waits this long for it to end before it fails.
constexpr int kBusyTimeoutMs = 5000;
int busyTimeoutMs = kBusyTimeoutMs;

// The log's size, in pages, from which a commit asks for a checkpoint: SQLite's own default.
constexpr int kCheckpointPages = 1000;

std::u16string Utf16UpToNul(const std::wstring& text) { return platform::WideToUtf16(platform::UpToFirstNul(text)); }

// The first column of the statement's first row; "" when it gave none.
std::string Answer(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string answer;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (text) answer = text;
    }
    sqlite3_finalize(stmt);
    return answer;
}

// Called by SQLite after each commit to the log, on the committing thread, with the log's pages.
int AfterCommit(void* checkpointer, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) static_cast<TWalCheckpointer*>(checkpointer)->Request();
    return SQLITE_OK;
}

}  // namespace

TSqliteStatement::TSqliteStatement(sqlite3* db, const std::wstring& sql) {
    const std::u16string text = Utf16UpToNul(sql);
    if (sqlite3_prepare16_v2(db, text.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Finalize();
}

TSqliteStatement::~TSqliteStatement() { Finalize(); }

void TSqliteStatement::BindText(int index, const std::wstring& text) {
    const std::u16string& buffer = texts_.emplace_back(Utf16UpToNul(text));
    sqlite3_bind_text16(stmt_, index, buffer.c_str(), static_cast<int>(buffer.size() * sizeof(char16_t)),
                        SQLITE_STATIC);
}

void TSqliteStatement::BindUtf8(int index, const std::string& text) {
    const std::string& buffer = utf8Texts_.emplace_back(platform::UpToFirstNul(text));
    sqlite3_bind_text(stmt_, index, buffer.c_str(), static_cast<int>(buffer.size()), SQLITE_STATIC);
}

void TSqliteStatement::BindInt(int index, int value) { sqlite3_bind_int(stmt_, index, value); }

void TSqliteStatement::BindInt64(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

void TSqliteStatement::BindDouble(int index, double value) { sqlite3_bind_double(stmt_, index, value); }

int TSqliteStatement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }

void TSqliteStatement::Reset() { sqlite3_reset(stmt_); }

bool TSqliteStatement::StepRow() { return Step() == SQLITE_ROW; }

bool TSqliteStatement::StepToEnd() {
    const int result = Step();
    Finalize();
    return result == SQLITE_DONE;
}

void TSqliteStatement::Finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

std::wstring TSqliteStatement::ColumnText(int index) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, index));
    return text ? platform::Utf16ToWide(text) : std::wstring();
}

std::string TSqliteStatement::ColumnUtf8(int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return text ? std::string(text) : std::string();
}

int TSqliteStatement::ColumnInt(int index) { return sqlite3_column_int(stmt_, index); }

std::int64_t TSqliteStatement::ColumnInt64(int index) { return sqlite3_column_int64(stmt_, index); }

double TSqliteStatement::ColumnDouble(int index) { return sqlite3_column_double(stmt_, index); }

bool ExecuteWithId(sqlite3* db, const std::wstring& sql, std::int64_t id) {
    TSqliteStatement s(db, sql);
    s.BindInt64(1, id);
    return s.StepToEnd();
}

TSqliteConnection::TSqliteConnection() = default;

TSqliteConnection::~TSqliteConnection() { Close(); }

bool TSqliteConnection::Open(const std::wstring& path) {
    Close();
    sqlite3_open16(Utf16UpToNul(path).c_str(), &db_);
    if (!db_) return false;
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    ChooseJournal(platform::WideToUtf8(platform::UpToFirstNul(path)));
    return true;
}

void TSqliteConnection::ChooseJournal(const std::string& path) {
    const std::string folder = platform::PathFolder(path);
    std::string why;
    const std::string network = platform::NetworkFileSystemOf(folder.empty() ? "." : folder);
    if (!network.empty()) {
        why = "its folder lies on a network file system (" + network + ")";
    } else {
        const std::string mode = Answer(db_, "PRAGMA journal_mode=WAL");
        if (mode == "wal") {
            sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            checkpointer_ = std::make_unique<TWalCheckpointer>(path, busyTimeoutMs);
            // In place of SQLite's automatic checkpoint, which would run on the committing thread.
            sqlite3_wal_hook(db_, AfterCommit, checkpointer_.get());
            // A log that the last program's end removed starts here, with its header's flush, rather
            // than in the first commit; a failure leaves that to the first commit.
            TWalCheckpointer::StartLogOver(db_);
            return;
        }
        why = mode.empty() ? std::string("the switch to the write-ahead log failed: ") + sqlite3_errmsg(db_)
                           : "SQLite kept the journal \"" + mode + "\" for the write-ahead log";
    }
    // A file that kept the log from a run elsewhere leaves it.
    Answer(db_, "PRAGMA journal_mode=DELETE");
    sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    platform::DebugTrace(path + ": the rollback journal, every commit flushed: " + why);
}

void TSqliteConnection::SetBusyTimeoutForTesting(int milliseconds) {
    busyTimeoutMs = milliseconds > 0 ? milliseconds : kBusyTimeoutMs;
}

bool TSqliteConnection::Close() {
    if (!db_) return false;
    // Its connection goes first, so that this one may be the file's last and end the log.
    sqlite3_wal_hook(db_, nullptr, nullptr);
    checkpointer_.reset();
    const bool closed = sqlite3_close(db_) == SQLITE_OK;
    db_ = nullptr;
    return closed;
}
