#pragma once

#include <string>
#include <vector>

// One drive of a test's own making, as the mount table and sysfs show it.
struct DriveRow {
    // The hardware the disk sits on: "usb", "ata", "scsi", "mmc", "nvme", "virtio", "loop" (a
    // block device without hardware), or "" for a file system on no block device at all (tmpfs,
    // FUSE).
    std::string bus;
    std::string vendor;  // written as sysfs does, with a line break after
    std::string model;
    bool removable = true;
    bool partition = true;   // mounted from the disk's first partition, else from the whole disk
    std::string mountPoint;  // a folder below the table's folder, made there
    std::string root = "/";  // the root field of the mount table
    // Made at the mount point: a name ending in "/" is a folder, any other an empty file.
    std::vector<std::string> files;
    std::string type = "vfat";            // the file-system type
    std::string serial = "0123456789AB";  // the USB device's serial number
};

// Writes a mount table ("mountinfo") and a sysfs tree ("sys") into `folder` from the rows, in
// their order, and points the drive helpers at them (platform::SetMountSourcesForTesting) until
// the object goes. The sysfs tree is laid out as the kernel lays it out, its links relative.
class DriveTableScope {
public:
    DriveTableScope(const std::string& folder, const std::vector<DriveRow>& rows);
    ~DriveTableScope();
    DriveTableScope(const DriveTableScope&) = delete;
    DriveTableScope& operator=(const DriveTableScope&) = delete;

    // The mount point of the row, without a trailing "/".
    const std::string& MountPoint(std::size_t row) const { return mountPoints_.at(row); }
    // The device number ("major:minor") the row's mount shows.
    const std::string& DeviceNumber(std::size_t row) const { return deviceNumbers_.at(row); }

private:
    std::vector<std::string> mountPoints_;
    std::vector<std::string> deviceNumbers_;
};
