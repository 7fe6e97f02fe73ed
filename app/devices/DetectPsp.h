#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One drive as the storage queries (platform/fs/StorageQuery.h) describe it. The texts are kept
// as the device reports them; only the PSP search trims them.
struct TDriveProperty {
    int BusType = 0;  // 7: USB
    std::uint32_t MaximumTransferLength = 0;
    std::uint32_t MaximumPhysicalPages = 0;
    std::uint32_t AlignmentMask = 0;
    int DeviceType = 0;
    int DeviceTypeModifier = 0;
    int RemovableMedia = 0;  // 1 removable, 0 fixed
    std::string Root;        // the drive's mount point with a trailing "/"
    std::string VendorId;
    std::string ProductId;
    std::string ProductRevision;
    std::string SerialNumber;
};

// In ascending mount-point order.
using TDrivePropertyArray = std::vector<TDriveProperty>;

// Finds the root folder of a PSP attached over USB, or of a memory stick prepared by a PSP in a
// USB card reader. The drives are examined once, when the object is made: a drive attached later
// is seen only by a new object. Nothing throws but a failed allocation.
class TDetectPsp {
public:
    TDetectPsp();

    // The root of the first USB drive whose trimmed vendor and product are "Sony" and "PSP";
    // empty when there is none.
    std::wstring FindPspDrive();
    // The root of the first removable USB drive with a memory stick's layout; empty when there is
    // none. Vendor and product are not looked at, so ask for a PSP first.
    std::wstring FindMemoryStickDrive();
    // Whether "PSP/" is a folder under the root (which ends in "/") and "MEMSTICK.IND" or
    // "MSTK_PRO.IND" exists there, as file or folder.
    bool IsMemoryStickRoot(const std::wstring& root);

private:
    void ScanDrives();

    TDrivePropertyArray Drives;
};
