#pragma once

#include <string>

#include "platform/fs/FileId.h"

// Windows share modes, kept among the program's own processes and threads: an open states what
// it does (read, write) and what it lets others do; it fails while another open of the same file
// forbids what it does or does what it forbids.
//
// Each open holds shared open-file-description locks on marker bytes of a side file named after
// the file's device and inode, in the user's runtime folder (in the temp parent when the runtime
// folder cannot be had): one byte for each of "reads",
// "writes", "forbids reading", "forbids writing". The kernel drops them with the descriptor, so
// a crashed process leaves no share behind. A gate byte, held exclusively for the moment of the
// check, makes checking and taking one step. The file itself is never locked: a descriptor for
// reading cannot take the locks a check needs, and files on read-only mounts must still open.
namespace platform {

enum FileAccess : unsigned { kReadAccess = 1, kWriteAccess = 2 };
enum FileShare : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2 };

class ShareLock {
public:
    ShareLock() = default;
    ~ShareLock();
    ShareLock(ShareLock&& other) noexcept;
    ShareLock& operator=(ShareLock&& other) noexcept;

    // Takes the share of the file `id` for an open doing `access` that lets others do `share`.
    // false with errno EBUSY when another open forbids it, or with the error of the side file.
    bool Acquire(const FileId& id, unsigned access, unsigned share);

private:
    void Release();

    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
