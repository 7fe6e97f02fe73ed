#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// The settings store's flushes, on a thread of their own, so that no writer waits for the disk.
// A writer renames its file into place as the pending file ("registry.txt.pending", PendingFile)
// without a flush and hands it over; the flusher flushes it, then, under the store's lock and only
// while it is still the pending file, renames it to "registry.txt" and flushes the folder. So
// "registry.txt" only ever becomes a file whose bytes are on the disk. The writer's file holds its
// lock (WriteUnsyncedOnto) until the flusher is done with it, so that while its writer runs, no
// other program takes it up; a pending file without the lock was left by a writer that ended
// first, and the program that finds it hands it over in the same way.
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

    // Hands over `fd`, the file just renamed onto the pending file of `storeFile`; the flusher drops
    // its lock and closes it. Called under the store's lock, so that the files come in the order
    // they were renamed. A file handed over before and not yet taken up is dropped: the new one took
    // its place.
    void Flush(const std::string& storeFile, int fd);
    // The same for a pending file whose writer ended before it was put in place. Its own turn, not
    // the written file's: either may be the newer, and only the one still pending is put in place.
    void Finish(const std::string& storeFile, int fd);

    // Waits until each file handed over so far is on the disk as "registry.txt", or was dropped
    // for a newer one, or could not be flushed (traced; it stays the pending file).
    void Wait();

private:
    struct Handed {
        std::string storeFile;
        int fd = -1;
    };

    // Puts the file into `slot`, dropping the one it held.
    void Hand(Handed& slot, const std::string& storeFile, int fd);
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    // Handed over, not taken up yet.
    Handed written_;
    Handed left_;
    long long handed_ = 0;
    long long done_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // started with the first file
};

}  // namespace platform::registry
