#include <gtest/gtest.h>

#include "platform/fs/FileTree.h"
#include "platform/fs/MountPoints.h"

namespace {

TEST(MountPointsTest, OnlyFileSystemsOnDevicesCount) {
    const char* filesystems = "nodev\tsysfs\nnodev\tproc\nnodev\ttmpfs\n\text4\n\tvfat\nnodev\tfuse\n\tfuseblk\nnodev\tnfs\n";
    const char* mounts =
        "sysfs /sys sysfs rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/vda / ext4 rw 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n"
        "/dev/sdb1 /media/user/PSP\\040CARD vfat rw 0 0\n"
        "/dev/sdc1 /media/user/NTFS fuseblk rw 0 0\n"
        "sshfs#host: /mnt/remote fuse rw 0 0\n"
        "server:/share /mnt/nfs nfs rw 0 0\n"
        "/dev/vda / ext4 rw 0 0\n";
    EXPECT_EQ(platform::ParseRealFileSystemMountPoints(mounts, filesystems),
              (std::vector<std::string>{"/", "/media/user/PSP CARD", "/media/user/NTFS"}));
}

TEST(MountPointsTest, TheLiveListHoldsNoPseudoFileSystems) {
    for (const std::string& point : platform::RealFileSystemMountPoints()) {
        EXPECT_TRUE(platform::IsFolder(point)) << point;
        EXPECT_NE(point, "/proc");
        EXPECT_NE(point, "/sys");
    }
}

}  // namespace
