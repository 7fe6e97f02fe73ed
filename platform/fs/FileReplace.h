#pragma once

#include <chrono>
#include <string>

// Files that several processes of the user update (the settings store, the cookie store): a lock
// taken around read, change and write, and a write that replaces the file in one step.
namespace platform {

// An exclusive open-file-description lock on a lock file, held while the object lives. Every
// holder opens the file itself, so processes and threads exclude each other alike; the kernel
// drops the lock with the descriptor, also when the process dies.
class ExclusiveFileLock {
public:
    // Waits for the lock, at most FileLockWait(); the lock file is created with mode 0600 when
    // missing.
    explicit ExclusiveFileLock(const std::string& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // The errno value of the failure when the lock is not held: ETIMEDOUT when another holder
    // kept it for the whole wait.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// How long an ExclusiveFileLock waits for another holder: 10 s. A holder keeps the lock only to
// read, merge and write one small file, so a longer wait means a holder that hangs.
std::chrono::milliseconds FileLockWait();
// For tests of a held lock; the programs never call it.
void SetFileLockWaitForTesting(std::chrono::milliseconds wait);

// Writes `text` to a new file "<path>.XXXXXX" (mode 0600), syncs it and renames it over `path`,
// so that a reader sees the old content or the new one, never a part. 0, or the errno value of
// the failure; nothing is left behind then. The caller holds the file's lock; the temporary files
// of writers killed before their rename, older than a minute, are removed first.
int ReplaceFileContent(const std::string& path, const std::string& text);

// The same without the sync, and renamed onto `target`: a reader of `target` sees the old content
// or the new one, never a part, but after a power cut the new file may be empty or hold zeros until
// it has been synced. The new file, open for reading and writing, so that the caller can sync it
// later; or -1 with errno set, nothing left behind. From before its rename the file holds a read
// lock of its description (OfdLock.h), until the caller drops it or closes the last descriptor
// (the kernel drops it when the process dies): OthersHoldOfdLock tells a reader whether the file's
// writer still holds it.
int WriteUnsyncedOnto(const std::string& path, const std::string& target, const std::string& text);

}  // namespace platform
