/*
 * Checks which lines of the mount table count as drives and in what order they are listed. The
 * fixture writes a mount table and a small sysfs tree into a scratch folder and has Drives() read
 * those instead of the system's. Line makes both a table line and the folder it names, and Point
 * gives the text that Listed produces for the same drive, so expected and actual lists can be
 * compared as strings. The live test at the end sets no sources of its own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <filesystem>

#include "platform/fs/FileTree.h"
#include "platform/fs/MountPoints.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// "mount point (major:minor)", for readable comparisons.
std::vector<std::string> Listed(const std::vector<platform::Drive>& drives) {
    std::vector<std::string> listed;
    for (const platform::Drive& drive : drives) {
        listed.push_back(drive.mountPoint + " (" + std::to_string(drive.major) + ":" + std::to_string(drive.minor) +
                         ")");
    }
    return listed;
}

// A mount table and a sysfs of the test's own.
class MountPointsTest : public testing::Test {
protected:
    // The sources are set for the whole process, so without this a later test would go on reading
    // this test's table.
    void TearDown() override { platform::SetMountSourcesForTesting("", ""); }

    // An empty folder named after the device number, such as sys/dev/block/8:17, is enough to make
    // that number a block device. A number left out of blockDevices is unknown to the lookup.
    void UseTable(const std::string& mountinfo, const std::vector<std::string>& blockDevices) {
        fs::create_directories(scratch / "sys/dev/block");
        for (const std::string& device : blockDevices) fs::create_directory(scratch / ("sys/dev/block/" + device));
        WriteTextFile(scratch / "mountinfo", mountinfo);
        platform::SetMountSourcesForTesting(scratch / "mountinfo", scratch / "sys");
    }

    // A mount-table line for a folder of the scratch folder, made here.
    std::string Line(const std::string& device, const std::string& folder, const std::string& type,
                     const std::string& source, const std::string& root = "/") {
        fs::create_directories(scratch / folder);
        std::string point;
        // The mount table separates its fields by spaces, so a space in a path is written as \040
        // and a backslash as \134: "PSP CARD" becomes "PSP\040CARD". Drives() has to turn this
        // back for the comparison with Point to hold.
        for (char c : scratch / folder) point += c == ' ' ? "\\040" : c == '\\' ? "\\134" : std::string(1, c);
        // The lone hyphen ends the optional fields, here shared:1, whose number can vary. Type and
        // source are found by counting from the hyphen, not from the start of the line.
        return "30 27 " + device + " " + root + " " + point + " rw,relatime shared:1 - " + type + " " + source +
               " rw\n";
    }

    std::string Point(const std::string& folder, const std::string& device) {
        return scratch / folder + " (" + device + ")";
    }

    ScratchFolder scratch;
};

TEST_F(MountPointsTest, OnlyFileSystemsOnBlockDevicesCount) {
    // Has to exist, as the last but one table line mounts it. Its device 254:0 is a known one, so
    // being a file is what keeps it off the list.
    WriteTextFile(scratch / "file", "");
    const std::string table =
        "21 27 0:20 / /proc rw - proc proc rw\n"
        "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n" +
        Line("0:25", "tmp", "tmpfs", "tmpfs") + Line("8:17", "media/PSP CARD", "vfat", "/dev/sdb1") +
        Line("8:33", "media/NTFS", "fuseblk", "/dev/sdc1") + Line("0:50", "remote", "fuse.sshfs", "user@host:") +
        Line("0:51", "gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse") + Line("0:52", "doc", "fuse.portal", "portal") +
        Line("8:49", "odd", "fuse.odd", "/dev/sdd1") +  // FUSE, whatever its device
        Line("0:60", "nfs", "nfs", "server:/share") +
        Line("8:81", "unlisted", "ext4", "/dev/sdf1") +                     // no block device of that number
        "40 27 254:0 / " + scratch / "file" + " rw - ext4 /dev/vda rw\n" +  // a bind-mounted file
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    // 8:81 is left out, which rules out the ext4 line that uses it. 8:49 is included, so fuse.odd
    // is refused for its type alone, while fuseblk on 8:33 counts. The root stands twice in the
    // table but once in the result.
    UseTable(table, {"254:0", "8:17", "8:33", "8:49"});
    const std::vector<platform::Drive> drives = platform::Drives();
    EXPECT_EQ(Listed(drives),
              (std::vector<std::string>{"/ (254:0)", Point("media/NTFS", "8:33"), Point("media/PSP CARD", "8:17")}));
    std::vector<std::string> types;
    for (const platform::Drive& drive : drives) types.push_back(drive.type);
    EXPECT_EQ(types, (std::vector<std::string>{"ext4", "fuseblk", "vfat"}));
}

TEST_F(MountPointsTest, DrivesAreWholeFileSystemsOnTopOfTheirPointSortedByBytes) {
    // Of two lines with the same mount point the later one lies on top. "hidden" ends as tmpfs and
    // is dropped, while "shown" ends as vfat and stays. "bound" shows /PSP rather than the root of
    // its file system, so 8:17 is listed only at "b".
    const std::string table = Line("8:17", "b", "vfat", "/dev/sdb1") + Line("8:33", "a", "vfat", "/dev/sdc1") +
                              Line("8:34", "B", "vfat", "/dev/sdc2") +
                              Line("8:35", "\xC3\xA9", "vfat", "/dev/sdc3") +       // "é" sorts after ASCII
                              Line("8:17", "bound", "vfat", "/dev/sdb1", "/PSP") +  // a sub-folder bound elsewhere
                              Line("8:49", "bad \xFF name", "vfat", "/dev/sdd1") +  // no UTF-8
                              Line("8:50", "hidden", "vfat", "/dev/sdd2") + Line("0:25", "hidden", "tmpfs", "tmpfs") +
                              Line("0:26", "shown", "tmpfs", "tmpfs") + Line("8:51", "shown", "vfat", "/dev/sdd3") +
                              Line("8:52", "sub\\dir", "vfat", "/dev/sdd4");
    UseTable(table, {"8:17", "8:33", "8:34", "8:35", "8:49", "8:50", "8:51", "8:52"});
    // Bytes decide the order: "B" is 0x42, "a" is 0x61 and the first byte of "é" is 0xC3.
    EXPECT_EQ(Listed(platform::Drives()),
              (std::vector<std::string>{Point("B", "8:34"), Point("a", "8:33"), Point("b", "8:17"),
                                        Point("shown", "8:51"), Point("sub\\dir", "8:52"), Point("\xC3\xA9", "8:35")}));
}

TEST_F(MountPointsTest, AFileSystemThatShowsADeviceNumberOfItsOwnCountsByItsDeviceFile) {
    // btrfs reports an anonymous number; the device file it was mounted from names the drive.
    if (mknod((scratch / "sdg1").c_str(), S_IFBLK | 0600, makedev(8, 97)) != 0) {
        GTEST_SKIP() << "this system lets no test make a device file";
    }
    // The first line is listed as 8:97, the number of its device file, not as the table's 0:70.
    // The second names a source that does not exist, so nothing can replace 0:71 and it is
    // dropped.
    UseTable(Line("0:70", "btrfs", "btrfs", scratch / "sdg1") + Line("0:71", "other", "btrfs", scratch / "missing"),
             {"8:97"});
    EXPECT_EQ(Listed(platform::Drives()), std::vector<std::string>{Point("btrfs", "8:97")});
}

TEST_F(MountPointsTest, LinesThatCannotBeReadArePassedOver) {
    // The last line is well formed, and finding it shows that reading went on after the three bad
    // ones.
    UseTable(
        "garbage\n"
        "30 27 8:17 / /x rw\n"                    // no separator
        "30 27 8:x / / rw - ext4 /dev/sda1 rw\n"  // no device number
        "30 27 8:17 / / rw - ext4 /dev/sda1 rw\n",
        {"8:17"});
    EXPECT_EQ(Listed(platform::Drives()), std::vector<std::string>{"/ (8:17)"});
}

TEST(MountPointsLiveTest, TheSystemListHoldsNoPseudoFileSystems) {
    // The list may be empty, as on a machine whose mounts have no block device; the loop then
    // checks nothing.
    const std::vector<platform::Drive> drives = platform::Drives();
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_TRUE(platform::IsFolder(drives[i].mountPoint)) << drives[i].mountPoint;
        EXPECT_NE(drives[i].mountPoint, "/proc");
        EXPECT_NE(drives[i].mountPoint, "/sys");
        if (i > 0) {
            // Strictly less, so this rules out a mount point listed twice as well as a wrong
            // order.
            EXPECT_LT(drives[i - 1].mountPoint, drives[i].mountPoint);
        }
    }
}

}  // namespace
