#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/fs/FileTree.h"
#include "platform/fs/MountPoints.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// A mount table and a sysfs of the test's own.
class MountPointsTest : public testing::Test {
protected:
    void TearDown() override { platform::SetMountSourcesForTesting("", ""); }

    void UseTable(const std::string& mountinfo, const std::vector<std::string>& blockDevices) {
        fs::create_directories(scratch / "sys/dev/block");
        for (const std::string& device : blockDevices) fs::create_directory(scratch / ("sys/dev/block/" + device));
        WriteTextFile(scratch / "mountinfo", mountinfo);
        platform::SetMountSourcesForTesting(scratch / "mountinfo", scratch / "sys");
    }

    // A mount-table line for a folder of the scratch folder, made here.
    std::string Line(const std::string& device, const std::string& folder, const std::string& type,
                     const std::string& source) {
        fs::create_directories(scratch / folder);
        std::string point = scratch / folder;
        for (std::size_t at = point.find(' '); at != std::string::npos; at = point.find(' ', at)) point.replace(at, 1, "\\040");
        return "30 27 " + device + " / " + point + " rw,relatime shared:1 - " + type + " " + source + " rw\n";
    }

    ScratchFolder scratch;
};

TEST_F(MountPointsTest, OnlyFileSystemsOnBlockDevicesCount) {
    WriteTextFile(scratch / "file", "");
    const std::string table =
        "21 27 0:20 / /proc rw - proc proc rw\n"
        "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n" +
        Line("0:25", "tmp", "tmpfs", "tmpfs") +
        Line("8:17", "media/PSP CARD", "vfat", "/dev/sdb1") +
        Line("8:33", "media/NTFS", "fuseblk", "/dev/sdc1") +
        Line("0:50", "remote", "fuse.sshfs", "user@host:") +
        Line("0:51", "gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse") +
        Line("0:52", "doc", "fuse.portal", "portal") +
        Line("8:49", "odd", "fuse.odd", "/dev/sdd1") +      // FUSE, whatever its device
        Line("0:60", "nfs", "nfs", "server:/share") +
        Line("8:81", "unlisted", "ext4", "/dev/sdf1") +     // no block device of that number
        "40 27 254:0 / " + scratch / "file" + " rw - ext4 /dev/vda rw\n" +  // a bind-mounted file
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    UseTable(table, {"254:0", "8:17", "8:33", "8:49"});
    EXPECT_EQ(platform::RealFileSystemMountPoints(),
              (std::vector<std::string>{"/", scratch / "media/PSP CARD", scratch / "media/NTFS"}));
}

TEST_F(MountPointsTest, AFileSystemThatShowsADeviceNumberOfItsOwnCountsByItsDeviceFile) {
    // btrfs reports an anonymous number; the device file it was mounted from names the drive.
    if (mknod((scratch / "sdg1").c_str(), S_IFBLK | 0600, makedev(8, 97)) != 0) {
        GTEST_SKIP() << "this system lets no test make a device file";
    }
    UseTable(Line("0:70", "btrfs", "btrfs", scratch / "sdg1") + Line("0:71", "other", "btrfs", scratch / "missing"),
             {"8:97"});
    EXPECT_EQ(platform::RealFileSystemMountPoints(), std::vector<std::string>{scratch / "btrfs"});
}

TEST(MountPointsLiveTest, TheSystemListHoldsNoPseudoFileSystems) {
    for (const std::string& point : platform::RealFileSystemMountPoints()) {
        EXPECT_TRUE(platform::IsFolder(point)) << point;
        EXPECT_NE(point, "/proc");
        EXPECT_NE(point, "/sys");
    }
}

}  // namespace
