#pragma once

#include <string>

struct sqlite3;

// A second connection to a database file, as the other program holds one: for preparing many
// rows in one transaction and for holding a lock while the code under test runs.
class SqliteTestConnection {
public:
    explicit SqliteTestConnection(const std::string& path);
    ~SqliteTestConnection();
    SqliteTestConnection(const SqliteTestConnection&) = delete;
    SqliteTestConnection& operator=(const SqliteTestConnection&) = delete;

    // Runs the statements; the test fails with SQLite's message when they fail.
    void Exec(const std::string& sql);
    // The first column of the first row as text; "" when there is none. Once the writes of this
    // process have settled (SettleWrites).
    std::string QueryText(const std::string& sql);
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// What the sqlite3 command-line program prints for `sql` on the file, without the last line break,
// once the writes of this process have settled (SettleWrites).
std::string SqliteCli(const std::string& path, const std::string& sql);

// What the index of the file's write-ahead log ("-shm") holds, while a connection keeps the file
// open in the log's mode. Read by the sqlite3 program, so that no descriptor of this process opens
// the file (closing one would drop SQLite's locks on it).
struct LogIndex {
    // Moved on by one by every committed write transaction: how many commits a piece of code made.
    unsigned long commits = 0;
    unsigned long frames = 0;  // pages in the log
    unsigned long copied = 0;  // of them, those a checkpoint has copied into the file
};
LogIndex ReadLogIndex(const std::string& path);
