#pragma once

#include <string>
#include <vector>

// The drives of the machine, read from the mount table (/proc/self/mountinfo) and sysfs: the
// Linux answer to the list of logical drives. A mount counts when its device is a block device
// the kernel lists under /sys/dev/block (its own device number, or, for file systems such as
// btrfs that show another, the block device it was mounted from) and it is no user-space (FUSE)
// file system: proc, sysfs, tmpfs, cgroups, network shares, sshfs and the desktop's virtual FUSE
// mounts are left out. "fuseblk" (NTFS and exFAT drives through FUSE) lives on a block device and
// counts.
namespace platform {

struct Drive {
    std::string mountPoint;  // a folder, as the mount table names it ("/" for the root)
    unsigned major = 0;      // the block device the file system lives on
    unsigned minor = 0;
    std::string type;  // the file-system type the mount table names ("vfat", "ext4", "fuseblk")
};

// The file systems mounted whole (root field "/": a bind mount of a sub-folder is no drive) at a
// mount point that is a folder and valid UTF-8; where mounts are stacked, the one on top. Sorted
// by mount point, ascending bytes.
std::vector<Drive> Drives();

// Reads the mount table from `mountinfo` (the form of /proc/self/mountinfo) and the block
// devices below `sysfsRoot` (for "/sys") instead; empty texts restore the system's. One switch
// for the drive list and the storage queries (platform/fs/StorageQuery.h).
void SetMountSourcesForTesting(const std::string& mountinfo, const std::string& sysfsRoot);

// The sysfs the drive helpers read: "/sys", or the test's.
std::string SysfsRoot();

}  // namespace platform
