/*
 * Checks what the storage queries tell about a drive when asked by its device number. A
 * DriveTableScope describes invented drives in a scratch folder, and its DeviceNumber gives a
 * row's number as text, which Adapter and Device split before they call the query. Both queries
 * must answer for a disk with hardware behind it and give nothing for other numbers. The last test
 * asks the machine's real drives and demands only that the two queries agree.
 */
#include <gtest/gtest.h>

#include "platform/fs/MountPoints.h"
#include "platform/fs/StorageQuery.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScratchFolder.h"

namespace {

struct Number {
    unsigned major = 0;
    unsigned minor = 0;
};

// Splits "major:minor", so "8:17" gives 8 and 17. The colon must be there, and std::stoul throws
// when a part has no digits.
Number Parse(const std::string& number) {
    const std::size_t colon = number.find(':');
    return {static_cast<unsigned>(std::stoul(number.substr(0, colon))),
            static_cast<unsigned>(std::stoul(number.substr(colon + 1)))};
}

std::optional<platform::StorageAdapterDescriptor> Adapter(const std::string& number) {
    const Number n = Parse(number);
    return platform::QueryStorageAdapter(n.major, n.minor);
}

std::optional<platform::StorageDeviceDescriptor> Device(const std::string& number) {
    const Number n = Parse(number);
    return platform::QueryStorageDevice(n.major, n.minor);
}

TEST(StorageQueryTest, AUsbDiskAnswersWithTheFactsOfItsDiskAndItsUsbDevice) {
    ScratchFolder scratch;
    const DriveTableScope table(
        scratch.path(),
        {
            {.bus = "usb", .vendor = "Sony    ", .model = "PSP             ", .mountPoint = "partition"},
            {.bus = "usb",
             .vendor = "Sony    ",
             .model = "PSP             ",
             .partition = false,
             .mountPoint = "whole"},
            {.bus = "usb", .vendor = "Two\n", .model = "", .removable = false, .mountPoint = "fixed"},
        });
    // Row 0 is mounted from a partition and row 1 from the whole disk. Both must lead to the same
    // facts, so a partition's number has to be traced back to its disk.
    for (std::size_t row : {0, 1}) {
        const auto adapter = Adapter(table.DeviceNumber(row));
        ASSERT_TRUE(adapter) << row;
        EXPECT_EQ(adapter->busType, platform::kBusTypeUsb);
        EXPECT_EQ(adapter->maximumTransferLength, 120u * 1024);
        EXPECT_EQ(adapter->maximumPhysicalPages, 2048u);
        EXPECT_EQ(adapter->alignmentMask, 511u);
        const auto device = Device(table.DeviceNumber(row));
        ASSERT_TRUE(device) << row;
        EXPECT_EQ(device->deviceType, 0);
        EXPECT_EQ(device->deviceTypeModifier, 0);
        EXPECT_TRUE(device->removableMedia);
        // The blanks that fill up the vendor and model names are kept, not trimmed.
        EXPECT_EQ(device->vendorId, "Sony    ");
        EXPECT_EQ(device->productId, "PSP             ");
        EXPECT_EQ(device->productRevision, "1.00");
        EXPECT_EQ(device->serialNumber, "0123456789AB");
    }
    const auto fixed = Device(table.DeviceNumber(2));
    ASSERT_TRUE(fixed);
    EXPECT_FALSE(fixed->removableMedia);
    // The vendor itself ends in a line break here, so trimming all white space would wrongly give
    // "Two".
    EXPECT_EQ(fixed->vendorId, "Two\n") << "only the line break sysfs adds goes";
    EXPECT_EQ(fixed->productId, "") << "no model";
}

TEST(StorageQueryTest, TheBusIsTheFirstOfUsbMmcAtaNvmeVirtioScsiBelowTheDisk) {
    ScratchFolder scratch;
    const std::vector<std::pair<std::string, int>> cases = {
        {"usb", 7}, {"mmc", 12}, {"ata", 3}, {"nvme", 17}, {"virtio", 14}, {"scsi", 1},
    };
    std::vector<DriveRow> rows;
    // One row for each case in the same order, so that row i can be compared with case i below.
    for (const auto& [bus, code] : cases) rows.push_back({.bus = bus, .vendor = "V", .model = "M", .mountPoint = bus});
    const DriveTableScope table(scratch.path(), rows);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto adapter = Adapter(table.DeviceNumber(i));
        ASSERT_TRUE(adapter) << cases[i].first;
        EXPECT_EQ(adapter->busType, cases[i].second) << cases[i].first;
        const auto device = Device(table.DeviceNumber(i));
        ASSERT_TRUE(device) << cases[i].first;
        // Only the usb row has a serial number. For the others an empty one is a valid answer, and
        // the device is still described.
        EXPECT_EQ(device->serialNumber, i == 0 ? "0123456789AB" : "") << cases[i].first;
    }
}

TEST(StorageQueryTest, BlockDevicesWithoutHardwareAndUnknownNumbersAnswerNothing) {
    ScratchFolder scratch;
    const DriveTableScope table(scratch.path(), {{.bus = "loop", .mountPoint = "loop"}});
    // Nothing is returned at all, rather than a descriptor with empty fields, so a caller can tell
    // "no hardware" from "no serial number".
    EXPECT_FALSE(Adapter(table.DeviceNumber(0)));
    EXPECT_FALSE(Device(table.DeviceNumber(0)));
    // This number belongs to no row of the table.
    EXPECT_FALSE(platform::QueryStorageAdapter(8, 200));
    EXPECT_FALSE(platform::QueryStorageDevice(8, 200));
}

// Whatever this machine has, every drive is asked and answers or is left out.
TEST(StorageQueryLiveTest, TheSystemsDrivesAnswerOrAreLeftOut) {
    for (const platform::Drive& drive : platform::Drives()) {
        // Either query alone may come back empty, since the drives differ by machine; what would
        // be wrong is one answering while the other does not.
        const auto adapter = platform::QueryStorageAdapter(drive.major, drive.minor);
        const auto device = platform::QueryStorageDevice(drive.major, drive.minor);
        EXPECT_EQ(adapter.has_value(), device.has_value()) << drive.mountPoint;
    }
}

}  // namespace
