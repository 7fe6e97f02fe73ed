#include "tests/support/SqliteTestConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/ChildProgram.h"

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
    sqlite3_stmt* stmt = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    } else if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
        text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return text;
}

std::string SqliteCli(const std::string& path, const std::string& sql) {
    const ProgramResult result = RunProgram({"sqlite3", path, sql});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string output = result.output;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

unsigned long FileChangeCounter(const std::string& path) {
    std::string quoted;
    for (const char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // Four big-endian bytes at offset 24.
    const std::string hex = SqliteCli(path, "SELECT hex(substr(readfile('" + quoted + "'), 25, 4))");
    return std::stoul(hex, nullptr, 16);
}
