/*
 * Lets a test look into a SQLite database from outside the code under test, through a connection
 * of its own or the sqlite3 program, and reports SQLite's errors as test failures. Both ways of
 * reading wait for the process's pending writes first, while Exec runs at once. ReadLogIndex goes
 * through SqliteCli and decodes the hex it prints.
 */
#include "tests/support/SqliteTestConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/ChildProgram.h"
#include "tests/support/SettledWrites.h"

SqliteTestConnection::SqliteTestConnection(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
}

SqliteTestConnection::~SqliteTestConnection() { sqlite3_close(db_); }

void SqliteTestConnection::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (error ? error : "?");
    }
    sqlite3_free(error);
}

std::string SqliteTestConnection::QueryText(const std::string& sql) {
    SettleWrites();
    sqlite3_stmt* stmt = nullptr;
    // Stays empty when the statement fails, gives no row or gives NULL.
    std::string text;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    } else if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
        text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    // Accepts the null that a failed prepare leaves, and ends a read that stopped at its first
    // row.
    sqlite3_finalize(stmt);
    return text;
}

std::string SqliteCli(const std::string& path, const std::string& sql) {
    SettleWrites();
    const ProgramResult result = RunProgram({"sqlite3", path, sql});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string output = result.output;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

namespace {

// The 4 bytes at `offset` of the hex text, in the machine's order (little-endian), as the index
// keeps them.
unsigned long NativeNumber(const std::string& hex, std::size_t offset) {
    unsigned long number = 0;
    // Goes from the last byte to the first: "01020000" at offset 0 gives 0, 0, 2, then 2 * 256 + 1
    // = 513.
    for (std::size_t byte = 4; byte-- > 0;)
        number = number * 256 + std::stoul(hex.substr((offset + byte) * 2, 2), nullptr, 16);
    return number;
}

}  // namespace

LogIndex ReadLogIndex(const std::string& path) {
    std::string quoted;
    // Doubles each apostrophe, so that the path stays one SQL literal: it's becomes it''s.
    for (const char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // The header's first copy: the commit counter at 8 and the last frame at 16; the frames
    // copied at 96.
    const std::string hex = SqliteCli(":memory:", "SELECT hex(substr(readfile('" + quoted + "-shm'), 1, 100))");
    // 100 bytes make 200 hex digits, just enough for the number at 96; a missing or shorter file
    // gives fewer.
    if (hex.size() != 200) {
        ADD_FAILURE() << path << " has no log index";
        return {};
    }
    return {NativeNumber(hex, 8), NativeNumber(hex, 16), NativeNumber(hex, 96)};
}
