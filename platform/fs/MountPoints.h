#pragma once

#include <string>
#include <string_view>
#include <vector>

// The places where real file systems are mounted: the Linux answer to the list of logical
// drives. A file system counts as real when it lives on a block device (no "nodev" mark in
// /proc/filesystems, or "fuseblk"); proc, sysfs, tmpfs, cgroups, network and other device-less
// file systems are left out.
namespace platform {

// In mount-table order, each once; only folders.
std::vector<std::string> RealFileSystemMountPoints();

// The same from the texts of /proc/self/mounts and /proc/filesystems, without asking whether the
// mount points are folders.
std::vector<std::string> ParseRealFileSystemMountPoints(std::string_view mounts, std::string_view filesystems);

}  // namespace platform
