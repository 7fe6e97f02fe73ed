/*
 * Checks which mounted drives GetRemovableFatDrives offers. Each test describes its drives as
 * rows, lets a DriveTableScope set them up below a scratch folder, and compares the result with
 * the mount points of the expected rows, each with a slash added.
 */
#include <gtest/gtest.h>

#include "app/devices/RemovableDrives.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScratchFolder.h"

namespace {

DriveRow Card(const std::string& mountPoint, const std::string& type = "vfat") {
    return {.bus = "usb", .vendor = "Generic ", .model = "Card Reader     ", .mountPoint = mountPoint, .type = type};
}

TEST(RemovableDrivesTest, RemovableDisksWithAFatFileSystemAreOfferedInMountPointOrder) {
    DriveRow fixed = Card("fixed");
    fixed.removable = false;
    DriveRow sd = Card("sd", "msdos");
    sd.bus = "mmc";
    DriveRow loop = Card("loop");
    loop.bus = "loop";
    ScratchFolder scratch;
    const DriveTableScope table(scratch.path(), {Card("z-card"), Card("ext4", "ext4"), Card("a-exfat", "exfat"),
                                                 Card("fuse-exfat", "fuseblk"), fixed, sd, loop, Card("m-vfat")});
    const auto root = [&](std::size_t row) { return AnsiString(table.MountPoint(row) + "/"); };
    // Rows 2, 7, 5 and 0 are a-exfat, m-vfat, sd and z-card, sorted by path. The ext4 and fuseblk
    // rows fail on their type, fixed on its removable flag and loop on its bus.
    EXPECT_EQ(GetRemovableFatDrives(), (std::vector<AnsiString>{root(2), root(7), root(5), root(0)}));
}

TEST(RemovableDrivesTest, TheRootFolderIsNeverOffered) {
    ScratchFolder scratch;
    const DriveTableScope table(scratch.path(), {Card("card")});
    // The same drive mounted on "/" as well.
    WriteTextFile(scratch / "mountinfo", ReadTextFile(scratch / "mountinfo") + "200 1 " + table.DeviceNumber(0) +
                                             " / / rw - vfat /dev/sda1 rw\n");
    EXPECT_EQ(GetRemovableFatDrives(), std::vector<AnsiString>{AnsiString(table.MountPoint(0) + "/")});
}

}  // namespace
