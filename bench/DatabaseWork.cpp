/*
 * Measures what a stretch of work costs a database with a write-ahead log, from the counters and
 * write events SyncCountingVfs keeps. The meter takes a snapshot when made, and Counted subtracts
 * it from a fresh one. Flushes and waits are those of the calling thread, so both must run on the
 * thread being measured.
 */
#include "bench/DatabaseWork.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/SyncCountingVfs.h"

namespace {

DatabaseWork SoFar(const std::string& file) {
    DatabaseWork now;
    now.mainFlushes = SyncCountingVfs::CallingThreadSyncs();
    now.mainWaits = SyncCountingVfs::CallingThreadWaits();
    now.checkpoints = SyncCountingVfs::SyncsOf(file);
    const std::string log = file + "-wal";
    const auto events = SyncCountingVfs::Events();
    // A write at offset 0 is the log's header, so each one counts as a log begun.
    now.newLogs = static_cast<int>(std::count_if(events.begin(), events.end(), [&](const SyncCountingVfs::Event& e) {
        return e.kind == SyncCountingVfs::Event::Write && e.file == log && e.offset == 0;
    }));
    return now;
}

}  // namespace

std::string DatabaseWork::Text() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "main thread: %d flushes, %d waits for a lock; the file: %d checkpoints, %d new logs", mainFlushes,
                  mainWaits, checkpoints, newLogs);
    return text;
}

// start_ is computed from file_, so the class must declare file_ first.
DatabaseWorkMeter::DatabaseWorkMeter(std::string file) : file_(std::move(file)), start_(SoFar(file_)) {}

DatabaseWork DatabaseWorkMeter::Counted() const {
    const DatabaseWork now = SoFar(file_);
    return {now.mainFlushes - start_.mainFlushes, now.mainWaits - start_.mainWaits,
            now.checkpoints - start_.checkpoints, now.newLogs - start_.newLogs};
}

int LogPages(const std::string& file, int pageBytes) {
    constexpr long long kLogHeaderBytes = 32;
    constexpr long long kPageHeaderBytes = 24;
    const std::string log = file + "-wal";
    long long pages = 0;
    for (const SyncCountingVfs::Event& event : SyncCountingVfs::Events()) {
        if (event.kind != SyncCountingVfs::Event::Write || event.file != log) continue;
        // A header write starts the count over: older pages no longer matter. With 4096-byte
        // pages, a write at 4152 gives 4120 / 4120 + 1 = 2.
        if (event.offset < kLogHeaderBytes) pages = 0;
        else pages = std::max(pages, (event.offset - kLogHeaderBytes) / (pageBytes + kPageHeaderBytes) + 1);
    }
    return static_cast<int>(pages);
}
