#include "app/devices/RemovableDrives.h"

#include "platform/fs/MountPoints.h"
#include "platform/fs/StorageQuery.h"
#include "platform/text/PathText.h"

namespace {

// The file system is told by the mount table rather than asked of the folder (statfs): exFAT
// through FUSE ("fuseblk") was never counted either.
bool IsFatType(const std::string& type) { return type == "vfat" || type == "msdos" || type == "exfat"; }

bool HoldsRemovableMedia(const platform::Drive& drive) {
    const auto device = platform::QueryStorageDevice(drive.major, drive.minor);
    return device && device->removableMedia;
}

}  // namespace

std::vector<AnsiString> GetRemovableFatDrives() {
    std::vector<AnsiString> roots;
    for (const platform::Drive& drive : platform::Drives()) {
        if (drive.mountPoint == "/" || !IsFatType(drive.type) || !HoldsRemovableMedia(drive)) continue;
        roots.emplace_back(platform::WithTrailingSlash(drive.mountPoint));
    }
    return roots;
}
