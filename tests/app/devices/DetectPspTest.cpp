/*
 * Puts TDetectPsp before made-up drives and checks which mount point it answers. Each case of the
 * main table describes drives, DriveTableScope sets them up under a new scratch folder, and both
 * searches must give the expected row's mount point with a slash after it, or an empty string. A
 * second test asks about the layout of one plain folder, with no drive table. The last runs the
 * same searches on the machine's own drives.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/devices/DetectPsp.h"
#include "platform/text/Encoding.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScratchFolder.h"

namespace {

// A slash at the end makes a folder in a row's file list, a name without one a file. Both entries
// are needed: the table below refuses a stick that has just one of them.
const std::vector<std::string> kStick = {"PSP/", "MEMSTICK.IND"};

// Vendor and model are padded with blanks to 8 and 16 characters, the widths of SCSI inquiry data,
// so the match has to cope with the padding.
DriveRow Psp(const std::string& mountPoint) {
    return {.bus = "usb", .vendor = "Sony    ", .model = "PSP             ", .mountPoint = mountPoint, .files = kStick};
}

// Has the same layout as Psp() by default, so that only vendor and model tell the two apart.
DriveRow Stick(const std::string& mountPoint, std::vector<std::string> files = kStick) {
    return {.bus = "usb", .vendor = "Generic ", .model = "Card Reader     ", .mountPoint = mountPoint, .files = files};
}

// The row is taken by value, so the caller's row keeps its bus.
DriveRow On(const std::string& bus, DriveRow row) {
    row.bus = bus;
    return row;
}

struct Case {
    const char* name;
    std::vector<DriveRow> rows;
    int psp;    // the row FindPspDrive answers, -1 for none
    int stick;  // the row FindMemoryStickDrive answers, -1 for none
};

TEST(DetectPspTest, FindsPspsAndMemorySticksAmongTheDrives) {
    DriveRow fixedStick = Stick("fixed");
    fixedStick.removable = false;
    DriveRow wholeDisk = Psp("whole");
    wholeDisk.partition = false;
    // Only the vendor's case differs: the drive is no longer taken for a PSP, but its layout still
    // makes it a memory stick, hence -1 and 0 below.
    DriveRow capitals = Psp("capitals");
    capitals.vendor = "SONY    ";
    DriveRow longer = Psp("longer");
    longer.model = "PSP Go          ";
    DriveRow bound = Stick("bound");
    bound.root = "/PSP";
    DriveRow fuse = Stick("fuse");
    fuse.type = "fuse.sshfs";
    DriveRow tmpfs = Stick("tmpfs");
    tmpfs.bus = "";
    tmpfs.type = "tmpfs";
    const Case cases[] = {
        {"no drive at all", {}, -1, -1},
        {"no qualifying mount", {On("ata", Stick("disk", {})), On("", Stick("tmp"))}, -1, -1},
        {"a PSP on USB", {Psp("psp")}, 0, 0},
        {"a PSP on a whole disk", {wholeDisk}, 0, 0},
        {"vendor in capitals", {capitals}, -1, 0},
        {"more after PSP", {longer}, -1, 0},
        {"a PSP on ATA", {On("ata", Psp("ata"))}, -1, -1},
        {"a PSP on SCSI", {On("scsi", Psp("scsi"))}, -1, -1},
        {"a PSP on an SD slot", {On("mmc", Psp("mmc"))}, -1, -1},
        {"a fixed USB drive with the layout", {fixedStick}, -1, -1},
        {"PSP folder without index", {Stick("stick", {"PSP/"})}, -1, -1},
        {"index without PSP folder", {Stick("stick", {"MEMSTICK.IND"})}, -1, -1},
        {"MEMSTICK.IND", {Stick("stick", {"PSP/", "MEMSTICK.IND"})}, -1, 0},
        {"MSTK_PRO.IND", {Stick("stick", {"PSP/", "MSTK_PRO.IND"})}, -1, 0},
        {"MEMSTICK.IND as a folder", {Stick("stick", {"PSP/", "MEMSTICK.IND/"})}, -1, 0},
        {"two of each: the lower mount point", {Stick("z-stick"), Psp("y-psp"), Stick("b-stick"), Psp("c-psp")}, 3, 2},
        {"a disk without hardware", {On("loop", Psp("loop"))}, -1, -1},
        {"a blank in the mount point", {Psp("PSP DRIVE")}, 0, 0},
        {"a bound sub-folder, FUSE on USB, tmpfs", {bound, fuse, tmpfs}, -1, -1},
        {"a PSP and a stick", {Stick("a-stick"), Psp("b-psp")}, 1, 0},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's mount points out of the next.
        ScratchFolder scratch;
        const DriveTableScope table(scratch.path(), c.rows);
        // Turns a row's index into the expected answer. With two of each, row 3 is c-psp, which
        // sorts before y-psp, and row 2 is b-stick, the lowest of all four; a PSP counts as a
        // memory stick too.
        const auto root = [&](int row) {
            return row < 0 ? std::wstring() : platform::Utf8ToWide(table.MountPoint(row) + "/");
        };
        TDetectPsp detect;
        EXPECT_EQ(detect.FindPspDrive(), root(c.psp)) << c.name;
        EXPECT_EQ(detect.FindMemoryStickDrive(), root(c.stick)) << c.name;
    }
}

TEST(DetectPspTest, AMemoryStickRootIsALayoutUnderAnyFolder) {
    ScratchFolder scratch;
    WriteTextFile(scratch / "MSTK_PRO.IND", "");
    TDetectPsp detect;
    // The index file alone is not enough. The same object must say yes once the folder exists, so
    // an earlier answer may not be kept.
    EXPECT_FALSE(detect.IsMemoryStickRoot(platform::Utf8ToWide(scratch / "")));
    std::filesystem::create_directory(scratch / "PSP");
    EXPECT_TRUE(detect.IsMemoryStickRoot(platform::Utf8ToWide(scratch / "")));
}

// The scan of this machine ends; a CI machine has neither.
TEST(DetectPspLiveTest, TheScanOfThisMachineEnds) {
    TDetectPsp detect;
    const std::wstring psp = detect.FindPspDrive(), stick = detect.FindMemoryStickDrive();
    // Elsewhere a real PSP or stick may be plugged in, so nothing is asked of the answers there;
    // that both calls return is the check.
    if (std::getenv("CI")) {
        EXPECT_EQ(psp, L"");
        EXPECT_EQ(stick, L"");
    }
}

}  // namespace
