#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Keeps the disk busy beside a benchmark, as the program's own downloads and another program's
// writes do: each writer thread writes 4 MiB into a file of its own under `folder` and flushes it,
// over and over, until the object goes (and removes the files).
class SyncedDiskWrites {
public:
    SyncedDiskWrites(const std::string& folder, int writers);
    ~SyncedDiskWrites();
    SyncedDiskWrites(const SyncedDiskWrites&) = delete;
    SyncedDiskWrites& operator=(const SyncedDiskWrites&) = delete;

    // The flushes made so far, all writers together.
    long long Flushes() const { return flushes_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long long> flushes_{0};
    std::vector<std::string> files_;
    std::vector<std::thread> writers_;
};
