#pragma once

#include <string>

// Files that several processes of the user update (the settings store, the cookie store): a lock
// taken around read, change and write, and a write that replaces the file in one step.
namespace platform {

// An exclusive open-file-description lock on a lock file, held while the object lives. Every
// holder opens the file itself, so processes and threads exclude each other alike; the kernel
// drops the lock with the descriptor, also when the process dies.
class ExclusiveFileLock {
public:
    // Waits for the lock; the lock file is created with mode 0600 when missing.
    explicit ExclusiveFileLock(const std::string& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // The errno value of the failure when the lock is not held.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Writes `text` to a new file (mode 0600) beside `path`, syncs it and renames it over `path`, so
// that a reader sees the old content or the new one, never a part. 0, or the errno value of the
// failure; nothing is left behind then.
int ReplaceFileContent(const std::string& path, const std::string& text);

}  // namespace platform
