#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// The settings store's flushes, on a thread of their own, so that no writer waits for the disk.
// A writer renames its file into place as the pending file ("registry.txt.pending", PendingFile)
// without a flush and hands it over; the flusher flushes it, then, under the store's lock and only
// while it is still the pending file, renames it to "registry.txt" and flushes the folder. So
// "registry.txt" only ever becomes a file whose bytes are on the disk.
namespace platform::registry {

// The pending file of the store file `storeFile`.
std::string PendingFile(const std::string& storeFile);

class RegistryFlusher {
public:
    RegistryFlusher() = default;
    // Waits for the flushes of the files handed over.
    ~RegistryFlusher();
    RegistryFlusher(const RegistryFlusher&) = delete;
    RegistryFlusher& operator=(const RegistryFlusher&) = delete;

    // Hands over `fd`, the file just renamed onto the pending file of `storeFile`; the flusher closes
    // it. Called under the store's lock, so that the files come in the order they were renamed. A
    // file handed over before and not yet taken up is dropped: the new one took its place.
    void Flush(const std::string& storeFile, int fd);

    // Waits until each file handed over so far is on the disk as "registry.txt", or was dropped
    // for a newer one, or could not be flushed (traced; it stays the pending file).
    void Wait();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string storeFile_;
    int fd_ = -1;  // handed over, not taken up yet
    long long handed_ = 0;
    long long done_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // started with the first file
};

}  // namespace platform::registry
