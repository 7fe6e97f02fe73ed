#include "app/schedule/SqliteStatement.h"

#include <sqlite3.h>
#include <unistd.h>

#include <set>

#include "platform/debug/DebugTrace.h"
#include "platform/fs/NetworkFileSystem.h"
#include "platform/text/Encoding.h"
#include "platform/text/NulTerminated.h"
#include "platform/text/PathText.h"
#include "platform/thread/MainThread.h"

namespace {

// The main program and the Scheduler write the same files: a statement that meets the other's
// write waits this long for it to end before it fails.
constexpr int kBusyTimeoutMs = 5000;
int busyTimeoutMs = kBusyTimeoutMs;

std::u16string Utf16UpToNul(const std::wstring& text) { return platform::WideToUtf16(platform::UpToFirstNul(text)); }

// A read of the file's schema: whether the file can be read at all. A lock held longer than the
// wait says nothing of that.
bool Readable(sqlite3* db) {
    const int result = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED;
}

// The names of the file's tables; none when they cannot be read.
std::set<std::string> TableNames(sqlite3* db) {
    std::set<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) names.insert(name);
        }
    }
    sqlite3_finalize(stmt);
    return names;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The file's name for a "file:" URI: only the characters that SQLite's URIs give a meaning to
// are escaped.
std::string UriPath(const std::string& path) {
    std::string escaped;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789ABCDEF";
            escaped += '%';
            escaped += kHex[static_cast<unsigned char>(c) >> 4];
            escaped += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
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
    const std::string file = platform::WideToUtf8(platform::UpToFirstNul(path));
    const bool log = KeepsLog(file);
    // Its reads must not come to wait for the disk as a write would.
    sqlite3_exec(db_, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    if (!::Readable(db_)) ReadAsItStands(file);
    // Read before the writer sets up: a file of the rollback journal is held a moment by its switch
    // to the log.
    readable_ = ::Readable(db_);
    tables_ = TableNames(db_);
    writer_ = std::make_unique<TSqliteWriter>(file, busyTimeoutMs, log);
    open_ = std::make_shared<bool>(true);
    // Once the turn that opened it has ended, with the reads the program starts with, unless a
    // write came first.
    platform::QueueOnMainThread(WhileOpen([this] { writer_->Start(); }));
    return true;
}

bool TSqliteConnection::KeepsLog(const std::string& path) {
    const std::string folder = platform::PathFolder(path);
    const std::string network = platform::NetworkFileSystemOf(folder.empty() ? "." : folder);
    if (network.empty()) return true;
    // The log's shared memory and locks do not reach another host. A file that kept the log from
    // a run on a local disk leaves it here, while no other connection of this program is open.
    sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    platform::DebugTrace(path +
                         ": the rollback journal, every commit flushed: its folder lies on a network file "
                         "system (" +
                         network + ")");
    return false;
}

void TSqliteConnection::ReadAsItStands(const std::string& path) {
    const int code = sqlite3_errcode(db_);
    // A file in the log whose folder cannot take the log's files; with its log beside it, the file
    // alone would show rows that are gone.
    if ((code != SQLITE_READONLY && code != SQLITE_CANTOPEN) || Exists(path + "-wal")) return;
    const std::string why = sqlite3_errmsg(db_);
    sqlite3* unchangeable = nullptr;
    const std::string uri = "file:" + UriPath(path) + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &unchangeable, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK ||
        !::Readable(unchangeable)) {
        sqlite3_close(unchangeable);
        return;
    }
    sqlite3_close(db_);
    db_ = unchangeable;
    platform::DebugTrace(path + ": read as it stands, every write fails: the log cannot be opened (" + why + ")");
}

bool TSqliteConnection::Readable() const { return db_ && readable_; }

bool TSqliteConnection::HasTable(const char* name) const { return db_ && tables_.count(name) > 0; }

void TSqliteConnection::SetBusyTimeoutForTesting(int milliseconds) {
    busyTimeoutMs = milliseconds > 0 ? milliseconds : kBusyTimeoutMs;
}

bool TSqliteConnection::Close() {
    if (!db_) return false;
    // The reads' connection first, so that the writer's may be the file's last and end the log.
    const bool closed = sqlite3_close(db_) == SQLITE_OK;
    db_ = nullptr;
    writer_.reset();
    // What the last writes queued for the main thread finds the object closed, maybe gone.
    open_.reset();
    return closed;
}

bool TSqliteConnection::Write(TSqliteWriter::Write write, TSqliteWriter::Then then) {
    if (!writer_) {
        // Fails at once, as a statement without a connection would.
        if (then) then(false);
        return false;
    }
    writer_->Post(std::move(write), then ? TSqliteWriter::Then(WhileOpen(std::move(then))) : nullptr);
    return true;
}

void TSqliteConnection::AfterWrites(std::function<void()> then) {
    if (writer_) {
        writer_->AfterWrites(WhileOpen(std::move(then)));
    } else {
        then();
    }
}

void TSqliteConnection::WaitForWrites() {
    if (writer_) writer_->WaitForWrites();
}
