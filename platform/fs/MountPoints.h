#pragma once

#include <string>
#include <vector>

// The places where file systems on drives are mounted: the Linux answer to the list of logical
// drives. A mount counts when its device is a block device the kernel lists under
// /sys/dev/block (its own device number, or, for file systems such as btrfs that show another,
// the block device it was mounted from) and it is no user-space (FUSE) file system: proc, sysfs,
// tmpfs, cgroups, network shares, sshfs and the desktop's virtual FUSE mounts are left out.
// "fuseblk" (NTFS and exFAT drives through FUSE) lives on a block device and counts.
namespace platform {

// In mount-table order, each once; only folders.
std::vector<std::string> RealFileSystemMountPoints();

// Reads the mount table from `mountinfo` (the form of /proc/self/mountinfo) and the block
// devices below `sysfsRoot` (for "/sys") instead; empty texts restore the system's.
void SetMountSourcesForTesting(const std::string& mountinfo, const std::string& sysfsRoot);

}  // namespace platform
