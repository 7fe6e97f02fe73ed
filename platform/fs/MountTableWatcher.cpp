/*
 * Compares a fresh list from Drives with the remembered one; the descriptor only serves to wake
 * the owner.
 */
#include "platform/fs/MountTableWatcher.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

bool SameDrives(const std::vector<Drive>& a, const std::vector<Drive>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].mountPoint != b[i].mountPoint || a[i].major != b[i].major || a[i].minor != b[i].minor) return false;
    }
    return true;
}

}  // namespace

// Members initialise in declaration order, so the descriptor is open before the drives are read
// and a mount in between still wakes the owner.
MountTableWatcher::MountTableWatcher() : fd_(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)), drives_(Drives()) {}

MountTableWatcher::~MountTableWatcher() {
    if (fd_ >= 0) close(fd_);
}

bool MountTableWatcher::Changed() {
    std::vector<Drive> now = Drives();
    if (SameDrives(now, drives_)) return false;
    drives_ = std::move(now);
    return true;
}

}  // namespace platform
