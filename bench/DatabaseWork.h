#pragma once

#include <string>

// What SQLite asked of the disk during a measure (SyncCountingVfs made first): the main thread's
// flushes and its waits for another connection's lock, and the checkpoints (flushes of the file)
// and new logs (a log's header written) of one database file, by any thread.
struct DatabaseWork {
    int mainFlushes = 0;
    int mainWaits = 0;
    int checkpoints = 0;
    int newLogs = 0;

    // The counts, for a run's line.
    std::string Text() const;
};

// Counts DatabaseWork from its making on; `file` is the database as its connections name it. Made
// and asked on the main thread.
class DatabaseWorkMeter {
public:
    explicit DatabaseWorkMeter(std::string file);
    DatabaseWork Counted() const;

private:
    const std::string file_;
    const DatabaseWork start_;
};

// The pages in the file's present log, from the writes SQLite made to it (SyncCountingVfs made
// first): a log is its header, then each page after a header of its own, in order; a new log's
// header starts the count over. `pageBytes`: the file's page size.
int LogPages(const std::string& file, int pageBytes);
