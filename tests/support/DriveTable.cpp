/*
 * Builds a small sysfs tree and a mount table on disk for made-up drives. For each row with a bus,
 * MakeHardware creates the device folders and settles the disk's names and numbers,
 * MakeBlockDevice puts the disk below them, and the number it answers goes into the row's mount
 * line. The row's index is worked into the names and numbers, which keeps rows of the same bus
 * apart. The mount table is written and the platform pointed at both only after the last row is
 * done.
 */
#include "tests/support/DriveTable.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/fs/MountPoints.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing folders above the file first, so callers can write files in whatever order
// suits them.
void WriteFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    WriteTextFile(file, content);
}

// A relative link, as sysfs has them.
void Link(const fs::path& link, const fs::path& target) {
    fs::create_directories(link.parent_path());
    // The path is worked out from the text alone, so the target need not exist yet: from
    // sys/dev/block to sys/devices/virtual/block/loop0 it gives ../../devices/virtual/block/loop0.
    // create_symlink throws when the link is already there, so a link can be made only once.
    fs::create_symlink(target.lexically_relative(link.parent_path()), link);
}

// A device folder belonging to `subsystem` ("bus/usb", "class/mmc_host"; none when empty).
fs::path Device(const fs::path& sys, const fs::path& folder, const std::string& subsystem) {
    fs::create_directories(folder);
    if (!subsystem.empty()) {
        // Made before the link so that the link does not dangle; a subsystem that several devices
        // share is simply found again.
        fs::create_directories(sys / subsystem);
        Link(folder / "subsystem", sys / subsystem);
    }
    return folder;
}

// The mount table writes " ", tab, newline and "\" as "\" and three octal digits.
std::string Escaped(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            // A space is 32, which gives the digits 0, 4 and 0 and so "\040"; a backslash is 92,
            // which gives "\134".
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    return out;
}

// What MakeHardware settles about a row and MakeBlockDevice turns into files. The numbers are
// those of the whole disk; its partition takes the next minor.
struct BlockDevice {
    fs::path hardware;  // empty for a block device without one
    std::string disk;
    std::string partition;
    unsigned major = 0;
    unsigned minor = 0;
};

// The hardware of one row, from its controller on the PCI bus down to the device the disk names.
BlockDevice MakeHardware(const fs::path& sys, const DriveRow& row, std::size_t index) {
    // SCSI hosts and the mmc, nvme, virtio and loop names count from 0, USB buses and ATA ports
    // from 1.
    const std::string n = std::to_string(index), host = std::to_string(index + 1);
    char pci[32];
    // Each row gets a bus number of its own in hexadecimal: row 0 sits at 0000:01:00.0, row 9 at
    // 0000:0a:00.0.
    std::snprintf(pci, sizeof pci, "0000:%02zx:00.0", index + 1);
    const fs::path controller = Device(sys, sys / "devices/pci0000:00" / pci, "bus/pci");
    // Row 0 gives "a" and row 2 "c", hence sda and sdc; the result is a letter for the first 26
    // rows.
    const std::string letter(1, static_cast<char>('a' + index));
    BlockDevice device;
    // These three end in the same SCSI folders. USB and ATA only put their own levels between the
    // controller and the SCSI host, while "scsi" hangs the host straight below the controller.
    if (row.bus == "usb" || row.bus == "ata" || row.bus == "scsi") {
        fs::path parent = controller;
        if (row.bus == "usb") {
            const fs::path hub = Device(sys, controller / ("usb" + host), "bus/usb");
            // For row 0 the whole chain is usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0. The serial
            // number belongs to the USB device (1-1), not to the interface below it.
            const fs::path usbDevice = Device(sys, hub / (host + "-1"), "bus/usb");
            WriteFile(usbDevice / "serial", row.serial + "\n");
            parent = Device(sys, usbDevice / (host + "-1:1.0"), "bus/usb");
        } else if (row.bus == "ata") {
            // The port gets no subsystem link; the DEVTYPE line is what tells it from a plain
            // folder.
            parent = Device(sys, controller / ("ata" + host), "");
            WriteFile(parent / "uevent", "DEVTYPE=ata_port\n");
        }
        const fs::path scsiHost = Device(sys, parent / ("host" + n), "bus/scsi");
        const fs::path target = Device(sys, scsiHost / ("target" + n + ":0:0"), "bus/scsi");
        device.hardware = Device(sys, target / (n + ":0:0:0"), "bus/scsi");
        WriteFile(device.hardware / "type", "0\n");
        WriteFile(device.hardware / "rev", "1.00\n");
        device.disk = "sd" + letter;
        device.partition = device.disk + "1";
        device.major = 8;
        // Steps of 16 leave room for the partition: row 2 is sdc with 8:32, and its partition sdc1
        // has 8:33.
        device.minor = static_cast<unsigned>(16 * index);
    } else if (row.bus == "mmc") {
        const fs::path mmcHost = Device(sys, controller / "mmc_host" / ("mmc" + n), "class/mmc_host");
        device.hardware = Device(sys, mmcHost / ("mmc" + n + ":0001"), "bus/mmc");
        device.disk = "mmcblk" + n;
        device.partition = device.disk + "p1";
        device.major = 179;
        device.minor = static_cast<unsigned>(8 * index);
    } else if (row.bus == "nvme") {
        device.hardware = Device(sys, controller / "nvme" / ("nvme" + n), "class/nvme");
        device.disk = "nvme" + n + "n1";
        device.partition = device.disk + "p1";
        device.major = 259;
        // Two minors a row are just enough for the disk and its one partition.
        device.minor = static_cast<unsigned>(2 * index);
    } else if (row.bus == "virtio") {
        device.hardware = Device(sys, controller / ("virtio" + n), "bus/virtio");
        device.disk = "vd" + letter;
        device.partition = device.disk + "1";
        device.major = 254;
        device.minor = static_cast<unsigned>(16 * index);
    } else if (row.bus == "loop") {
        // The hardware path stays empty here, which skips the vendor and model files below and
        // sends the disk to the virtual devices.
        device.disk = "loop" + n;
        device.partition = device.disk + "p1";
        device.major = 7;
        device.minor = static_cast<unsigned>(2 * index);
    } else {
        throw std::invalid_argument("unknown bus " + row.bus);
    }
    if (!device.hardware.empty()) {
        // An empty vendor or model leaves the file out altogether instead of writing a blank one.
        if (!row.vendor.empty()) WriteFile(device.hardware / "vendor", row.vendor + "\n");
        if (!row.model.empty()) WriteFile(device.hardware / "model", row.model + "\n");
    }
    return device;
}

// The disk (and its partition) in sysfs; answers the device number the mount shows.
std::string MakeBlockDevice(const fs::path& sys, const DriveRow& row, const BlockDevice& device) {
    const fs::path disk =
        device.hardware.empty() ? sys / "devices/virtual/block" / device.disk : device.hardware / "block" / device.disk;
    const std::string diskNumber = std::to_string(device.major) + ":" + std::to_string(device.minor);
    WriteFile(disk / "dev", diskNumber + "\n");
    WriteFile(disk / "removable", row.removable ? "1\n" : "0\n");
    WriteFile(disk / "queue/max_hw_sectors_kb", "120\n");
    WriteFile(disk / "queue/max_segments", "2048\n");
    WriteFile(disk / "queue/dma_alignment", "511\n");
    fs::create_directories(sys / "class/block");
    Link(disk / "subsystem", sys / "class/block");
    if (!device.hardware.empty()) Link(disk / "device", device.hardware);
    // This link leads from a device number in the mount table to the disk's folder, as 8:16 does
    // to the folder of sdb.
    Link(sys / "dev/block" / diskNumber, disk);
    if (!row.partition) return diskNumber;

    // The partition's folder lies inside the disk's, so its parent holds what only the whole disk
    // has: "removable", "queue" and the "device" link.
    const fs::path partition = disk / device.partition;
    const std::string partitionNumber = std::to_string(device.major) + ":" + std::to_string(device.minor + 1);
    WriteFile(partition / "partition", "1\n");
    WriteFile(partition / "dev", partitionNumber + "\n");
    Link(partition / "subsystem", sys / "class/block");
    Link(sys / "dev/block" / partitionNumber, partition);
    return partitionNumber;
}

}  // namespace

// Wants a folder without an earlier tree in it, as links that already exist make Link throw. A row
// that throws leaves the platform's sources untouched, since they are switched last.
DriveTableScope::DriveTableScope(const std::string& folder, const std::vector<DriveRow>& rows) {
    const fs::path sys = fs::path(folder) / "sys";
    // Made up front so that the folder is there even when no row has a block device.
    fs::create_directories(sys / "dev/block");
    std::string mountinfo;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DriveRow& row = rows[i];
        std::string number, source = "none";
        if (row.bus.empty()) {
            // A file system without a block device shows major 0 and a made-up minor (row 3 gets
            // 0:43), has "none" as its source and leaves no trace in sysfs.
            number = "0:" + std::to_string(40 + i);
        } else {
            const BlockDevice device = MakeHardware(sys, row, i);
            number = MakeBlockDevice(sys, row, device);
            source = "/dev/" + (row.partition ? device.partition : device.disk);
        }
        const std::string point = folder + "/" + row.mountPoint;
        fs::create_directories(point);
        for (const std::string& name : row.files) {
            if (name.ends_with("/")) fs::create_directories(point + "/" + name);
            else WriteTextFile(point + "/" + name, "");
        }
        // A USB row 0 mounted at /tmp/t/stick, the rest left at the defaults, gives "100 1 8:1 /
        // /tmp/t/stick rw,relatime shared:1 - vfat /dev/sda1 rw". Only the root and the mount
        // point are escaped, so the type must not contain a space.
        mountinfo += std::to_string(100 + i) + " 1 " + number + " " + Escaped(row.root) + " " + Escaped(point) +
                     " rw,relatime shared:1 - " + row.type + " " + source + " rw\n";
        // Both lists grow by one for each row, block device or not, so their indexes stay those of
        // the rows. The path is kept unescaped.
        mountPoints_.push_back(point);
        deviceNumbers_.push_back(number);
    }
    WriteTextFile(folder + "/mountinfo", mountinfo);
    platform::SetMountSourcesForTesting(folder + "/mountinfo", sys.string());
}

// Only the sources are reset; the files stay in the folder for its owner to remove.
DriveTableScope::~DriveTableScope() { platform::SetMountSourcesForTesting("", ""); }
