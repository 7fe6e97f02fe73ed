#pragma once

#include <vector>

#include "platform/fs/MountPoints.h"

// What WM_DEVICECHANGE told a window about volumes: the kernel marks the process's mount table
// exceptional (POLLPRI) after every mount and unmount, and the drives (MountPoints.h) are read
// again to see whether a drive came or went. Mounts of no drive (tmpfs, FUSE, bind mounts of a
// sub-folder) wake the watcher but change nothing. Without an event loop of its own: the owner
// waits for the descriptor and then calls Changed.
namespace platform {

class MountTableWatcher {
public:
    // Remembers the drives as they are now.
    MountTableWatcher();
    ~MountTableWatcher();
    MountTableWatcher(const MountTableWatcher&) = delete;
    MountTableWatcher& operator=(const MountTableWatcher&) = delete;

    // The process's mount table, exceptional once per change since the last poll of it; -1 when
    // it cannot be opened (then nothing wakes the owner).
    int Descriptor() const { return fd_; }
    // Reads the drives again: true when they differ from those of the last call (or of the
    // construction), which they then replace.
    bool Changed();

private:
    const int fd_;
    std::vector<Drive> drives_;
};

}  // namespace platform
